#include "BookmarkTitles.h"
#include "DatedFolderTest.h"
#include "Fifo.h"
#include "FirefoxStandIn.h"
#include "FirefoxTestProfile.h"
#include "FormatSamples.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/BackupRotation.h"
#include "parsers/BrowserParser.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/ParserFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

class BackupRotation : public test::DatedFolderTest {
protected:
    QString live() const { return path(QStringLiteral("Bookmarks")); }
    QByteArray content(const QString &name) const { return test::readFile(path(name)); }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    void backUp(const QByteArray &liveContent)
    {
        test::writeFile(live(), liveContent);
        BrowserParser::backupFile(live());
    }

};

TEST_F(BackupRotation, WithoutLiveFileCreatesNothing)
{
    EXPECT_NO_THROW(BrowserParser::backupFile(live()));
    EXPECT_TRUE(files().isEmpty());
}

// A live file that is a FIFO is no bookmark file: its backup fails at once
// instead of waiting for a writer that never comes.
TEST_F(BackupRotation, AFifoLiveFileFailsTheBackupWithoutWaiting)
{
    const test::Fifo fifo(live());
    const QString error = test::errorWithoutWaiting([&] { BrowserParser::backupFile(live()); }, {live()});
    EXPECT_TRUE(error.contains(QLatin1String("it is a FIFO, not a regular file"))) << error.toStdString();
}

TEST_F(BackupRotation, DailyCopyKeepsTheDaysFirstContent)
{
    backUp("first");
    EXPECT_EQ(files(), QStringList({"Bookmarks", "Bookmarks.backup.1", "Bookmarks.backup.daily.2024-03-10"}));
    EXPECT_EQ(content("Bookmarks.backup.daily.2024-03-10"), "first");
    EXPECT_EQ(content("Bookmarks.backup.1"), "first");

    backUp("second");
    EXPECT_EQ(content("Bookmarks.backup.daily.2024-03-10"), "first");
    EXPECT_EQ(content("Bookmarks.backup.1"), "second");
    EXPECT_EQ(content("Bookmarks.backup.2"), "first");
    EXPECT_FALSE(exists("Bookmarks.backup.3"));

    clock.advance(24 * 3600);
    backUp("third");
    EXPECT_EQ(content("Bookmarks.backup.daily.2024-03-11"), "third");
    EXPECT_EQ(content("Bookmarks.backup.daily.2024-03-10"), "first");
}

TEST_F(BackupRotation, ThreeRotatingCopiesHoldTheLatestStates)
{
    for (const char *state : {"v1", "v2", "v3", "v4"})
        backUp(state);
    EXPECT_EQ(content("Bookmarks.backup.1"), "v4");
    EXPECT_EQ(content("Bookmarks.backup.2"), "v3");
    EXPECT_EQ(content("Bookmarks.backup.3"), "v2");
    EXPECT_EQ(files().size(), 5); // live, three rotating, one daily
}

TEST_F(BackupRotation, OnlyFirstRotatingCopyPresent)
{
    test::writeFile(path("Bookmarks.backup.1"), "old");
    backUp("new");
    EXPECT_EQ(content("Bookmarks.backup.1"), "new");
    EXPECT_EQ(content("Bookmarks.backup.2"), "old");
    EXPECT_FALSE(exists("Bookmarks.backup.3"));
}

struct DailyCase {
    const char *name;
    QStringList before;  // daily suffixes present before the call (today's added by it)
    QStringList removed; // those gone afterwards
    friend void PrintTo(const DailyCase &c, std::ostream *os) { *os << c.name; }
};

class DailyCopies : public BackupRotation, public ::testing::WithParamInterface<DailyCase> {};

TEST_P(DailyCopies, SevenNewestRemain)
{
    for (const QString &suffix : GetParam().before)
        test::writeFile(path("Bookmarks.backup.daily." + suffix), "old");
    test::writeFile(path("Other.backup.daily.2000-01-01"), "another file's");
    backUp("now");

    for (const QString &suffix : GetParam().before)
        EXPECT_EQ(exists("Bookmarks.backup.daily." + suffix), !GetParam().removed.contains(suffix)) << suffix.toStdString();
    EXPECT_TRUE(exists("Bookmarks.backup.daily.2024-03-10"));
    EXPECT_TRUE(exists("Other.backup.daily.2000-01-01"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DailyCopies, ::testing::Values(
    DailyCase{"sevenKept", {"2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"}, {}},
    DailyCase{"eighthOldestRemoved",
              {"2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"},
              {"2024-03-03"}},
    DailyCase{"twoOldestRemoved",
              {"2023-12-31", "2024-01-01", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08",
               "2024-03-09"},
              {"2023-12-31", "2024-01-01"}},
    // The date a name stands for decides, whatever digits the locale of the
    // day wrote it in: Arabic-Indic digits sort after ASCII ones as text.
    DailyCase{"datesInOtherDigits",
              {"\u0662\u0660\u0662\u0664-\u0660\u0663-\u0660\u0662", "2024-03-03", "2024-03-04", "2024-03-05",
               "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"},
              {"\u0662\u0660\u0662\u0664-\u0660\u0663-\u0660\u0662", "2024-03-03"}},
    // Names that stand for no date are no daily copies: they neither count
    // nor go.
    DailyCase{"undatedNameNeitherCountsNorGoes",
              {"2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "copy"}, {}},
    DailyCase{"emptyDateNeitherCountsNorGoes",
              {"", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"}, {}},
    DailyCase{"impossibleDateNeitherCountsNorGoes",
              {"2024-02-30", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"}, {}},
    // What a database engine leaves beside a copy is no copy: it does not
    // count, and the backup step clears it away.
    DailyCase{"journalsDoNotCount",
              {"2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09",
               "2024-03-09-journal", "2024-03-08-wal", "2024-03-08-shm"},
              {"2024-03-09-journal", "2024-03-08-wal", "2024-03-08-shm"}}
), [](const auto &info) { return std::string(info.param.name); });

// The backup's only reported failure is the copy to ".backup.1"; a writer
// that meets it leaves the live file as it was.
void expectWriteRefused(const QString &live)
{
    const QByteArray before = test::readFile(live);
    ChromeParser parser(live);
    try {
        parser.write({});
        FAIL() << "the write went ahead without a backup";
    } catch (const Error &error) {
        EXPECT_EQ(error.domain(), "backup");
        EXPECT_TRUE(error.description().contains(live)) << error.description().toStdString();
    }
    EXPECT_EQ(test::readFile(live), before);
}

TEST_F(BackupRotation, UnwritableFolderFailsTheBackupAndTheWrite)
{
    const QString live = test::copyData("chromium/Bookmarks.json", dir.path(), "Bookmarks");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool folderWritable = QFile(path("probe")).open(QIODevice::WriteOnly);
    if (folderWritable) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "folder permissions do not bind this user (root)";
    }
    expectWriteRefused(live);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(exists("Bookmarks.backup.1"));
}

TEST_F(BackupRotation, BlockedFirstCopyFailsTheBackupAndTheWrite)
{
    // Folders in the way of every rotating name cannot be removed or
    // replaced, so the copy to ".backup.1" fails for any user.
    const QString live = test::copyData("chromium/Bookmarks.json", dir.path(), "Bookmarks");
    for (const char *name : {"Bookmarks.backup.1", "Bookmarks.backup.2", "Bookmarks.backup.3"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(name) + "/inside"));
    expectWriteRefused(live);
}

// A copy that can't be made (a full disk) moves no older copy: the three
// rotating copies still hold the three latest states.
TEST_F(BackupRotation, AFailedCopyLeavesTheRotatingCopiesAsTheyWere)
{
    test::writeFile(live(), "now");
    for (const char *n : {"1", "2", "3"})
        test::writeFile(path(QStringLiteral("Bookmarks.backup.") + n), QByteArray("state ") + n);
    const auto failingCopy = [](const QString &, QString &error) {
        error = QStringLiteral("No space left on device");
        return false;
    };
    const plovermantle::BackupRotation rotation(live(), failingCopy, [](const QString &) { return true; });

    try {
        rotation.run();
        ADD_FAILURE() << "the backup succeeded";
    } catch (const Error &error) {
        EXPECT_TRUE(error.description().endsWith(": No space left on device")) << error.description().toStdString();
    }
    for (const char *n : {"1", "2", "3"})
        EXPECT_EQ(content(QStringLiteral("Bookmarks.backup.") + n), QByteArray("state ") + n);
    EXPECT_EQ(files(), QStringList({"Bookmarks", "Bookmarks.backup.1", "Bookmarks.backup.2", "Bookmarks.backup.3"}));
}

// The backup runs while the new file is built; when both fail, the failed
// backup is still what the caller hears.
TEST_F(BackupRotation, BlockedCopyOfADamagedFileReportsTheBackup)
{
    const QString live = path("Bookmarks");
    test::writeFile(live, "{\"roots\": ");
    for (const char *name : {"Bookmarks.backup.1", "Bookmarks.backup.2", "Bookmarks.backup.3"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(name) + "/inside"));
    expectWriteRefused(live);
}

} // namespace

namespace {

int bookmarkRows(const QString &database)
{
    // A copy of its own: opening a database may touch the files beside it.
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.sqlite");
    if (!QFile::copy(database, copy))
        return -1;
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM moz_bookmarks").getInt();
}

// Firefox's recent changes live in places.sqlite-wal until it moves them
// into the database; a copy of places.sqlite alone would miss them.
TEST_F(BackupRotation, AFirefoxBackupHoldsTheDatabaseAsFirefoxSeesIt)
{
    const test::Profile places(dir.path());
    const int before = bookmarkRows(places.path);
    {
        test::FirefoxStandIn firefox(places);
        for (int i = 0; i < 5; ++i)
            firefox.addBookmark(test::kToolbar, i, QStringLiteral("In the log %1").arg(i),
                                QStringLiteral("https://log%1.example/").arg(i));
        firefox.kill();
    }
    ASSERT_TRUE(QFile::exists(places.path + "-wal"));
    ASSERT_EQ(bookmarkRows(places.path), before) << "the log was moved into the database";
    const QByteArray log = test::readFile(places.path + "-wal");

    FirefoxParser(places.path).performBackup();

    EXPECT_EQ(bookmarkRows(path("places.sqlite.backup.1")), before + 5);
    EXPECT_EQ(bookmarkRows(path("places.sqlite.backup.daily.2024-03-10")), before + 5);
    EXPECT_FALSE(QFile::exists(path("places.sqlite.backup.1-wal"))) << "a backup stands alone";
    EXPECT_EQ(test::readFile(places.path + "-wal"), log) << "backing up changed the live files";
}

// A damaged database is still backed up, byte for byte.
TEST_F(BackupRotation, ADamagedFirefoxDatabaseIsCopiedAsItIs)
{
    test::writeFile(path("places.sqlite"), "not a database");
    FirefoxParser(path("places.sqlite")).performBackup();
    EXPECT_EQ(content("places.sqlite.backup.1"), "not a database");
}

} // namespace

namespace {

using test::kFormatSamples;
using Format = test::FormatSample;

std::shared_ptr<BrowserParser> parserFor(const Format &format, const QString &live)
{
    BrowserConfig config;
    config.bundleId = QString::fromLatin1(format.bundleId);
    config.profileName = QStringLiteral("Default");
    config.bookmarkFilePath = live;
    return makeParser(config);
}

QString titles(const Format &format, const QString &path)
{
    return test::bookmarkTitles(QString::fromLatin1(format.bundleId), path);
}

class BackupOfEachFormat : public test::DatedFolderTest {
protected:
    // The format's file in a folder of its own, with one title changed.
    QString editedLive(const Format &format, const QTemporaryDir &profile) const
    {
        QByteArray content = test::readFile(test::dataPath(QString::fromLatin1(format.dataName)));
        content.replace(format.title, format.editedTitle);
        const QString live = profile.filePath(QString::fromLatin1(format.liveName));
        test::writeFile(live, content);
        return live;
    }
    static QString daily(const QString &live) { return live + QStringLiteral(".backup.daily.2024-03-10"); }
};

// Today's daily copy is taken again when it does not read as its format (a
// backup killed midway left it empty or cut short); a sound one keeps the
// day's first content.
TEST_F(BackupOfEachFormat, TodaysDailyCopyIsTakenAgainUnlessItReads)
{
    for (const Format &format : kFormatSamples) {
        const QByteArray first = test::readFile(test::dataPath(QString::fromLatin1(format.dataName)));
        const struct {
            const char *label;
            QByteArray daily;
            bool retaken;
        } cases[] = {
            {"empty", {}, true},
            {"cut short", first.left(first.size() / 2), true},
            {"another file's bytes", QByteArray(4096, 'x'), true},
            {"sound", first, false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(format.label) + ", " + c.label);
            QTemporaryDir profile;
            const QString live = editedLive(format, profile);
            test::writeFile(daily(live), c.daily);
            // What an interrupted copy of a database leaves beside it.
            test::writeFile(daily(live) + QStringLiteral("-journal"), QByteArray(512, '\0'));

            parserFor(format, live)->performBackup();

            ASSERT_FALSE(titles(format, daily(live)).isEmpty());
            if (c.retaken) {
                EXPECT_EQ(titles(format, daily(live)), titles(format, live));
            } else {
                EXPECT_EQ(test::readFile(daily(live)), c.daily);
            }
            EXPECT_FALSE(QFile::exists(daily(live) + QStringLiteral("-journal")));
        }
    }
}

// A link named like a backup is replaced by the backup, never written
// through: nothing outside the profile's folder is created or changed.
TEST_F(BackupOfEachFormat, NoBackupIsWrittenThroughALink)
{
    for (const Format &format : kFormatSamples) {
        for (const bool isDaily : {true, false}) {
            for (const bool dangling : {true, false}) {
                SCOPED_TRACE(std::string(format.label) + (isDaily ? ", today's daily" : ", first rotating copy")
                             + (dangling ? ", dangling" : ", to a file"));
                QTemporaryDir profile;
                QTemporaryDir elsewhere;
                const QString live = editedLive(format, profile);
                const QString backup = isDaily ? daily(live) : live + QStringLiteral(".backup.1");
                const QString outside = elsewhere.filePath(QStringLiteral("target"));
                if (!dangling)
                    test::writeFile(outside, "outside");
                ASSERT_TRUE(QFile::link(outside, backup));

                parserFor(format, live)->performBackup();

                EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                          dangling ? QStringList() : QStringList{QStringLiteral("target")});
                if (!dangling) {
                    EXPECT_EQ(test::readFile(outside), "outside");
                }
                for (const QString &copy : {daily(live), live + QStringLiteral(".backup.1")}) {
                    EXPECT_FALSE(QFileInfo(copy).isSymLink()) << copy.toStdString();
                    EXPECT_EQ(titles(format, copy), titles(format, live)) << copy.toStdString();
                }
            }
        }
    }
}

} // namespace
