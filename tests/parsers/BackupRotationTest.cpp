#include "DatedFolderTest.h"
#include "FirefoxStandIn.h"
#include "FirefoxTestProfile.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/BrowserParser.h"
#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"

#include <QDir>
#include <QFile>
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

    int remaining = 0;
    for (const QString &suffix : GetParam().before) {
        const bool gone = GetParam().removed.contains(suffix);
        EXPECT_EQ(exists("Bookmarks.backup.daily." + suffix), !gone) << suffix.toStdString();
        remaining += gone ? 0 : 1;
    }
    EXPECT_TRUE(exists("Bookmarks.backup.daily.2024-03-10"));
    EXPECT_TRUE(exists("Other.backup.daily.2000-01-01"));
    EXPECT_EQ(remaining + 1, std::min<qsizetype>(7, GetParam().before.size() + 1));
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
    // Names without a date count too and sort by plain text: letters after digits.
    DailyCase{"undatedNameSortsLast",
              {"2024-03-03", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "copy"},
              {"2024-03-03"}},
    DailyCase{"emptyDateSortsFirst",
              {"", "2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09"},
              {""}}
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
