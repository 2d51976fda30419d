/*
 * Exercises BackupRestorer against files in a dated temporary folder. loadBackups lists a live
 * file's own backups, newest first. restoreBackup first runs a backup step that rotates the
 * numbered copies and writes today's daily copy, then puts the chosen backup's content in place of
 * the live file. The fixture builds a BrowserConfig for a live file name inside the folder and
 * gives the restorer a callback that counts passes, so each test can check whether one was asked
 * for. Refusals (a running browser, a damaged or foreign backup, a FIFO, a failed backup step)
 * must leave the live file, the backups and the pass count as they were.
 */
#include "Fifo.h"
#include "DatedFolderTest.h"
#include "sync/BackupRestorer.h"

#include "base/Clock.h"

#include "DamagedPlaces.h"
#include "FakeRunningApplications.h"
#include "FirefoxStandIn.h"
#include "FormatSamples.h"
#include "FirefoxTestProfile.h"
#include "ForeignLock.h"
#include "StandInProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <functional>

using namespace plovermantle;

namespace {

using test::kFormatSamples;
using Format = test::FormatSample;

// Fixture over a dated temporary folder: dir, path() and now() come from DatedFolderTest. Every
// helper acts on that folder, and tests that use a folder of their own point bookmarkFilePath
// there afterwards.
class BackupRestorerTest : public test::DatedFolderTest {
protected:
    // Builds a profile whose live file is liveName in the test folder. Only the Firefox bundle id
    // gets the browser name Firefox, and id joins the bundle id and the profile name with a colon.
    BrowserConfig config(const QString &liveName, const QString &bundleId = QStringLiteral("com.google.Chrome")) const
    {
        BrowserConfig c;
        c.bundleId = bundleId;
        c.browserName = bundleId == QLatin1String("org.mozilla.firefox") ? QStringLiteral("Firefox") : QStringLiteral("Browser");
        c.profileName = QStringLiteral("Default");
        c.id = c.bundleId + QStringLiteral(":Default");
        c.bookmarkFilePath = path(liveName);
        return c;
    }

    // Writing sets the modification time to the moment of writing, so a valid time is applied
    // afterwards. The invalid default time keeps whatever time the write gave.
    void write(const QString &name, const QByteArray &content, const QDateTime &modified = {})
    {
        test::writeFile(path(name), content);
        if (modified.isValid()) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    QByteArray read(const QString &name) const { return test::readFile(path(name)); }

    // Looks the backup up by name in a fresh listing, so the item carries the id and path
    // loadBackups gives it. An unlisted name records a failure and returns an empty item, and the
    // test goes on.
    BackupItem item(const BrowserConfig &c, const QString &name) const
    {
        for (const BackupItem &listed : BackupRestorer::loadBackups(c))
            if (listed.name == name)
                return listed;
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }

    // Keeps listing order, so tests compare order as well as membership.
    static QStringList names(const std::vector<BackupItem> &items)
    {
        QStringList result;
        for (const BackupItem &i : items)
            result << i.name;
        return result;
    }

    // The name today's daily copy would carry: the live name plus .backup.daily. and the local
    // date of the fixture's now() as yyyy-MM-dd.
    QString todaysDaily(const QString &liveName) const
    {
        return liveName + QStringLiteral(".backup.daily.")
            + QLocale::system().toString(now().toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    }

    // Counts calls of the restorer's callback. The tests expect one per successful restore and
    // none for a refused or failed one.
    int passes = 0;
    // No browser runs, whatever runs beside the test.
    BackupRestorer restorer{[this] { ++passes; }, std::make_unique<test::FakeRunningApplications>()};
};

// What a file holds: for a database its tables' rows, else its bytes. With
// `bytes`, what those bytes would hold in the file's place.
QByteArray contentOf(const QString &path, const QByteArray &bytes = {})
{
    // The bytes are copied to a private file first. A database is then opened there, and never at
    // path itself, and bytes can be judged as if they stood at path.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    test::writeFile(copy, bytes.isEmpty() ? test::readFile(path) : bytes);
    // A name ending in .sqlite, or containing .sqlite. as a backup such as places.sqlite.backup.1
    // does, counts as a database. Anything else compares by its raw bytes.
    if (!path.endsWith(QLatin1String(".sqlite")) && !path.contains(QLatin1String(".sqlite.")))
        return test::readFile(copy);
    SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
    QByteArray text;
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        // Each row's columns become text ending in '|', one line per row, with tables in name
        // order. Two databases with the same rows thus give equal text whatever their page layout.
        SQLite::Statement rows(db, "SELECT * FROM \"" + tables.getColumn(0).getString() + "\"");
        while (rows.executeStep()) {
            for (int i = 0; i < rows.getColumnCount(); ++i)
                text += QByteArray::fromStdString(rows.getColumn(i).getString()) + '|';
            text += '\n';
        }
    }
    return text;
}

// A Chrome-family file told apart from others by the title of its folder.
QByteArray chromeFile(const QByteArray &folderTitle)
{
    // The shared Chromium sample with its 'Dev folder' title swapped, so after a rotation a copy's
    // bytes tell which file it came from.
    QByteArray content = test::readFile(test::dataPath(QStringLiteral("chromium/Bookmarks.json")));
    content.replace("Dev folder", folderTitle);
    return content;
}

QDateTime at(int day, int hour = 9)
{
    // Fixed UTC instants on one month's days, so listing order follows only the day and hour
    // given, not the clock.
    return QDateTime(QDate(2024, 3, day), QTime(hour, 0), Qt::UTC);
}

} // namespace

// Only the live name plus .backup. plus a suffix counts. Database companions (-journal, -wal,
// -shm) and the hidden temporary name do not. Neither do a bare .backup, another stem or a
// different letter case.
TEST_F(BackupRestorerTest, ListsOnlyTheLiveFilesOwnBackupsNewestFirst)
{
    write(QStringLiteral("Bookmarks"), "live", at(9, 12));
    write(QStringLiteral("Bookmarks.backup.daily.2024-03-05"), "d5", at(5));
    write(QStringLiteral("Bookmarks.backup.daily.2024-03-08"), "d8", at(8));
    write(QStringLiteral("Bookmarks.backup.1"), "r1", at(9));
    write(QStringLiteral("Bookmarks.backup.2"), "r2", at(7));
    write(QStringLiteral("Bookmarks.backup.3"), "r3", at(7));
    // Files of other live files, and names that only look alike.
    write(QStringLiteral("Bookmarks.bak"), "x", at(9, 13));
    write(QStringLiteral("Bookmarks.backup"), "x", at(9, 13));
    write(QStringLiteral("Bookmarks Copy.backup.1"), "x", at(9, 13));
    write(QStringLiteral("Favicons.backup.1"), "x", at(9, 13));
    write(QStringLiteral("bookmarks.backup.1"), "x", at(9, 13));
    // The link's target does not exist, yet the link is still expected in the listing.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("Bookmarks.backup.dangling"))));
    // What a database engine or an unfinished backup leaves is no backup.
    write(QStringLiteral("Bookmarks.backup.1-journal"), "x", at(9, 13));
    write(QStringLiteral("Bookmarks.backup.daily.2024-03-08-wal"), "x", at(9, 13));
    write(QStringLiteral("Bookmarks.backup.daily.2024-03-08-shm"), "x", at(9, 13));
    write(QStringLiteral(".Bookmarks.backup-a1B2c3"), "x", at(9, 13));

    // Expected order by modification time: the dangling link at now, then backup.1 at day 9 09:00,
    // then the day-8 daily copy. Next come backup.2 and backup.3, both at day 7, in name order,
    // and the day-5 daily copy comes last.
    const std::vector<BackupItem> items = BackupRestorer::loadBackups(config(QStringLiteral("Bookmarks")));
    // The dangling link has no readable time: it reads as now. Equal times keep name order.
    EXPECT_EQ(names(items), (QStringList{QStringLiteral("Bookmarks.backup.dangling"), QStringLiteral("Bookmarks.backup.1"),
                                         QStringLiteral("Bookmarks.backup.daily.2024-03-08"), QStringLiteral("Bookmarks.backup.2"),
                                         QStringLiteral("Bookmarks.backup.3"), QStringLiteral("Bookmarks.backup.daily.2024-03-05")}));
    // now() is the fixture's clock, so the link's time must equal it exactly.
    EXPECT_EQ(items[0].dateModified, now());
    EXPECT_EQ(items[1].dateModified, at(9));
    EXPECT_EQ(items[1].path, path(QStringLiteral("Bookmarks.backup.1")));
    EXPECT_FALSE(items[1].isDaily);
    EXPECT_TRUE(items[2].isDaily);
    EXPECT_NE(items[1].id, items[2].id);
    // Ids are made per listing: the same file gets a new id when listed again, so an id identifies
    // an item only within one listing.
    EXPECT_NE(BackupRestorer::loadBackups(config(QStringLiteral("Bookmarks")))[1].id, items[1].id);
}

// A -wal beside the live file is no backup, and neither is another file's backup. A live path in a
// missing folder gives an empty list, not an error.
TEST_F(BackupRestorerTest, NoBackupsOrNoFolderListNothing)
{
    write(QStringLiteral("places.sqlite"), "live");
    write(QStringLiteral("places.sqlite-wal"), "wal");
    write(QStringLiteral("favicons.sqlite.backup.1"), "other file's backup");
    EXPECT_TRUE(BackupRestorer::loadBackups(config(QStringLiteral("places.sqlite"))).empty());
    EXPECT_TRUE(BackupRestorer::loadBackups(config(QStringLiteral("missing/places.sqlite"))).empty());
}

// An earlier day's copy goes back byte for byte, and the content it replaced
// becomes the newest rotating copy, for each format's real file.
TEST_F(BackupRestorerTest, RestoringAnEarlierDailyCopyPutsExactlyItsBytesBack)
{
    // Each format sample runs in its own temporary folder, so one sample's backups never meet
    // another's. Each successful restore adds one pass.
    for (const Format &format : kFormatSamples) {
        SCOPED_TRACE(format.label);
        QTemporaryDir profile;
        const QString live = QString::fromLatin1(format.liveName);
        const QString daily = live + QStringLiteral(".backup.daily.2024-03-01");
        const QByteArray earlier = test::readFile(test::dataPath(QString::fromLatin1(format.dataName)));
        QByteArray current = earlier;
        ASSERT_TRUE(current.contains(format.title));
        // The live file differs from the daily copy only by the edited title, so equal bytes
        // afterwards show the daily copy went back.
        current.replace(format.title, format.editedTitle);
        test::writeFile(QDir(profile.path()).filePath(live), current);
        test::writeFile(QDir(profile.path()).filePath(daily), earlier);

        BrowserConfig c = config(live, QString::fromLatin1(format.bundleId));
        c.bookmarkFilePath = QDir(profile.path()).filePath(live);
        BackupItem chosen;
        for (const BackupItem &listed : BackupRestorer::loadBackups(c))
            if (listed.name == daily)
                chosen = listed;
        ASSERT_EQ(chosen.name, daily);

        const BackupRestorer::Result result = restorer.restoreBackup(c, chosen);
        EXPECT_TRUE(result.succeeded);
        EXPECT_EQ(result.alertMessage, QStringLiteral("Successfully restored %1 over live bookmarks.").arg(daily));
        EXPECT_EQ(test::readFile(c.bookmarkFilePath), earlier);
        // A database is backed up as SQLite copies it: the same content, not the same bytes.
        EXPECT_EQ(contentOf(c.bookmarkFilePath + QStringLiteral(".backup.1")), contentOf(c.bookmarkFilePath, current));
        // The chosen daily copy stays where it was, with its bytes unchanged.
        EXPECT_EQ(test::readFile(QDir(profile.path()).filePath(daily)), earlier);
        const QStringList listed = names(BackupRestorer::loadBackups(c));
        EXPECT_TRUE(listed.contains(live + QStringLiteral(".backup.1")));
        EXPECT_TRUE(listed.contains(todaysDaily(live)));
        // Three listed: the chosen earlier daily copy, the new backup.1, and today's daily copy
        // written by the backup step.
        EXPECT_EQ(listed.size(), 3);
        // Nothing but the live file and its backups: the replacement left no temporary file.
        EXPECT_EQ(QDir(profile.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
    EXPECT_EQ(passes, 3);
}

// Whichever rotating copy is chosen, what it held when chosen goes back, even
// though the backup step renames or removes it before the replacement.
TEST_F(BackupRestorerTest, RestoringARotatingCopyGivesBackWhatItHeld)
{
    // Rotation moves live to backup.1, old 1 to 2 and old 2 to 3, and old 3 is gone. Yet the
    // restored file must hold the chosen copy's content from before the rotation.
    const struct {
        const char *chosen;
        QByteArray expected;
    } cases[] = {{"Bookmarks.backup.1", "one"}, {"Bookmarks.backup.2", "two"}, {"Bookmarks.backup.3", "three"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        write(QStringLiteral("Bookmarks"), chromeFile("live"));
        write(QStringLiteral("Bookmarks.backup.1"), chromeFile("one"));
        write(QStringLiteral("Bookmarks.backup.2"), chromeFile("two"));
        write(QStringLiteral("Bookmarks.backup.3"), chromeFile("three"));
        const BrowserConfig profile = config(QStringLiteral("Bookmarks"));

        EXPECT_TRUE(restorer.restoreBackup(profile, item(profile, QString::fromLatin1(c.chosen))).succeeded);
        EXPECT_EQ(read(QStringLiteral("Bookmarks")), chromeFile(c.expected));
        // These three checks are the same for every chosen copy: the rotation does not depend on
        // which one was picked.
        EXPECT_EQ(read(QStringLiteral("Bookmarks.backup.1")), chromeFile("live"));
        EXPECT_EQ(read(QStringLiteral("Bookmarks.backup.2")), chromeFile("one"));
        EXPECT_EQ(read(QStringLiteral("Bookmarks.backup.3")), chromeFile("two"));
    }
}

// The restored database stands alone: a log or index left beside the old
// one would be read into it (and make it malformed) at Firefox's next start.
TEST_F(BackupRestorerTest, AFirefoxRestoreLeavesNoOldLogBesideTheRestoredFile)
{
    // The backup is a real places database, while the live file and its -wal and -shm are plain
    // bytes. A surviving companion would therefore show in the final listing.
    test::copyData(QStringLiteral("firefox/places.sqlite"), dir.path(), QStringLiteral("places.sqlite.backup.2"));
    write(QStringLiteral("places.sqlite"), "newer places");
    write(QStringLiteral("places.sqlite-wal"), "wal");
    write(QStringLiteral("places.sqlite-shm"), "shm");
    const BrowserConfig profile = config(QStringLiteral("places.sqlite"), QStringLiteral("org.mozilla.firefox"));

    ASSERT_TRUE(restorer.restoreBackup(profile, item(profile, QStringLiteral("places.sqlite.backup.2"))).succeeded);
    EXPECT_EQ(read(QStringLiteral("places.sqlite")), test::readFile(test::dataPath(QStringLiteral("firefox/places.sqlite"))));
    EXPECT_EQ(read(QStringLiteral("places.sqlite.backup.1")), "newer places");
    // backup.2 is absent because the old backup.2 moved to backup.3 and there was no old backup.1
    // to take its place. The live file's -wal and -shm must be gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("places.sqlite"), QStringLiteral("places.sqlite.backup.1"),
                           QStringLiteral("places.sqlite.backup.3"), todaysDaily(QStringLiteral("places.sqlite"))}));
}

TEST_F(BackupRestorerTest, AFirefoxRestoreAfterAKilledFirefoxGivesTheBackupWhole)
{
    const test::Profile places(dir.path());
    test::copyData(QStringLiteral("firefox/places.sqlite"), dir.path(), QStringLiteral("places.sqlite.backup.2"));
    {
        test::FirefoxStandIn firefox(places);
        firefox.addBookmark(test::kToolbar, 0, QStringLiteral("Only in the log"), QStringLiteral("https://log.example/"));
        firefox.kill();
    }
    // Precondition: the kill left the log behind. Without it the test could not show the log's
    // content reaching the backup.
    ASSERT_TRUE(QFile::exists(places.path + QStringLiteral("-wal")));
    const BrowserConfig profile = config(QStringLiteral("places.sqlite"), QStringLiteral("org.mozilla.firefox"));

    const BackupRestorer::Result result = restorer.restoreBackup(profile, item(profile, QStringLiteral("places.sqlite.backup.2")));
    ASSERT_TRUE(result.succeeded) << result.alertMessage.toStdString();
    EXPECT_FALSE(QFile::exists(places.path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(places.path + QStringLiteral("-shm")));
    EXPECT_EQ(read(QStringLiteral("places.sqlite")), test::readFile(test::dataPath(QStringLiteral("firefox/places.sqlite"))));
    SQLite::Database restored(places.path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(restored.execAndGet("PRAGMA integrity_check").getString(), "ok");
    // The restored database must not pick up the killed session's bookmark from a stale log.
    EXPECT_EQ(restored.execAndGet("SELECT count(*) FROM moz_bookmarks WHERE title = 'Only in the log'").getInt(), 0);
    // What the log held went into the backup taken before the restore.
    SQLite::Database backup(path(QStringLiteral("places.sqlite.backup.1")).toStdString(), SQLite::OPEN_READONLY);
    // The backup step read the live database together with its log, so the bookmark that existed
    // only in the log is in backup.1.
    EXPECT_EQ(backup.execAndGet("SELECT count(*) FROM moz_bookmarks WHERE title = 'Only in the log'").getInt(), 1);
    EXPECT_EQ(passes, 1);
}

// Firefox would go on with its own picture of the database and lose the
// restore: nothing is done, and the alert says why.
TEST_F(BackupRestorerTest, AFirefoxRestoreIsRefusedWhileFirefoxHoldsTheProfile)
{
    const test::Profile places(dir.path());
    test::copyData(QStringLiteral("firefox/places.sqlite"), dir.path(), QStringLiteral("places.sqlite.backup.2"));
    test::writeFile(places.path + QStringLiteral("-wal"), "wal");
    const QByteArray live = read(QStringLiteral("places.sqlite"));
    const BrowserConfig profile = config(QStringLiteral("places.sqlite"), QStringLiteral("org.mozilla.firefox"));
    // A lock held on .parentlock stands for a running Firefox holding the profile. It lasts until
    // the end of the test.
    const test::ForeignLock firefox(path(QStringLiteral(".parentlock")));

    const BackupRestorer::Result result = restorer.restoreBackup(profile, item(profile, QStringLiteral("places.sqlite.backup.2")));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.alertMessage.toStdString(),
              "Restore failed: Firefox is using this profile. Quit Firefox, then restore the backup again.");
    EXPECT_EQ(read(QStringLiteral("places.sqlite")), live);
    EXPECT_EQ(read(QStringLiteral("places.sqlite-wal")), "wal");
    // The refusal comes before the backup step, so no backup.1 appears and the -wal stays.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("places.sqlite.backup.1"))));
    EXPECT_EQ(passes, 0);
}

// The backup step fails when ".backup.1" can be neither moved nor removed
// (folders in the way of the rotation): the live file stays as it was and no
// pass is asked for.
TEST_F(BackupRestorerTest, AFailedBackupStepLeavesTheLiveFileAndAsksForNoPass)
{
    write(QStringLiteral("Bookmarks"), "live");
    write(QStringLiteral("Bookmarks.backup.daily.2024-03-01"), chromeFile("earlier"));
    write(QStringLiteral("Bookmarks.backup.2"), "two");
    // Each folder holds a file, so neither folder is empty. With both in the way, backup.1's place
    // cannot be cleared for the rotation.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bookmarks.backup.3/inside")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bookmarks.backup.1/inside")));
    const BrowserConfig profile = config(QStringLiteral("Bookmarks"));

    const BackupRestorer::Result result =
        restorer.restoreBackup(profile, item(profile, QStringLiteral("Bookmarks.backup.daily.2024-03-01")));
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.alertMessage.startsWith(QStringLiteral("Restore failed: Could not back up "))) << result.alertMessage.toStdString();
    EXPECT_EQ(read(QStringLiteral("Bookmarks")), "live");
    EXPECT_EQ(passes, 0);
    // The failed attempt must leave no file whose name contains .restore., hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".restore.")), QStringList{});
}

TEST_F(BackupRestorerTest, MissingLiveFileIsRestoredFromTheBackup)
{
    const QByteArray saved = test::readFile(test::dataPath(QStringLiteral("safari/binary-Bookmarks.plist")));
    write(QStringLiteral("Bookmarks.plist.backup.1"), saved);
    const BrowserConfig profile = config(QStringLiteral("Bookmarks.plist"), QStringLiteral("com.apple.Safari"));
    const BackupItem chosen = item(profile, QStringLiteral("Bookmarks.plist.backup.1"));

    EXPECT_TRUE(restorer.restoreBackup(profile, chosen).succeeded);
    EXPECT_EQ(read(QStringLiteral("Bookmarks.plist")), saved);
    EXPECT_EQ(read(QStringLiteral("Bookmarks.plist.backup.1")), saved);
    EXPECT_EQ(passes, 1);
}

// A backup that does not read as its format (cut short by a killed backup,
// damaged on disk) is never put in place of the live file: the restore is
// refused with an alert and changes nothing, not even the backups.
TEST_F(BackupRestorerTest, ADamagedBackupIsNotRestored)
{
    // Each format sample meets every damage, each in a fresh temporary folder. The last damage is
    // a valid SQLite database that lacks the format's tables.
    for (const Format &format : kFormatSamples) {
        const QByteArray whole = test::readFile(test::dataPath(QString::fromLatin1(format.dataName)));
        const struct {
            const char *label;
            std::function<void(const QString &)> spoil;
        } damages[] = {
            {"empty", [](const QString &file) { test::writeFile(file, {}); }},
            {"cut short", [&](const QString &file) { test::writeFile(file, whole.left(whole.size() / 2)); }},
            {"another file's bytes", [](const QString &file) { test::writeFile(file, QByteArray(4096, 'x')); }},
            {"a database of other tables",
             [](const QString &file) {
                 // The file is removed first, so SQLite creates a new database instead of opening
                 // the copied bytes.
                 QFile::remove(file);
                 SQLite::Database(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE t (x)");
             }},
        };
        for (const auto &damage : damages) {
            SCOPED_TRACE(std::string(format.label) + ", " + damage.label);
            QTemporaryDir profile;
            const QString live = QString::fromLatin1(format.liveName);
            QByteArray current = whole;
            current.replace(format.title, format.editedTitle);
            test::writeFile(QDir(profile.path()).filePath(live), current);
            const QString backup = live + QStringLiteral(".backup.2");
            test::copyData(QString::fromLatin1(format.dataName), profile.path(), backup);
            damage.spoil(QDir(profile.path()).filePath(backup));
            // Every entry is listed before the restore, hidden ones included. Any file the restore
            // adds, renames or removes then fails the final comparison.
            const QStringList before = QDir(profile.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

            BrowserConfig c = config(live, QString::fromLatin1(format.bundleId));
            c.bookmarkFilePath = QDir(profile.path()).filePath(live);
            const BackupRestorer::Result result = restorer.restoreBackup(c, item(c, backup));
            EXPECT_FALSE(result.succeeded);
            EXPECT_EQ(result.alertMessage,
                      QStringLiteral("Restore failed: The backup \"%1\" is damaged and cannot be restored.").arg(backup));
            EXPECT_EQ(test::readFile(c.bookmarkFilePath), current);
            EXPECT_EQ(QDir(profile.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        }
    }
    EXPECT_EQ(passes, 0);
}

// A FIFO in place of the chosen backup or of the live file holds no restore
// up: it fails at once and leaves everything as it was.
TEST_F(BackupRestorerTest, AFifoHoldsNoRestoreUp)
{
    const QString liveName = QStringLiteral("Bookmarks");
    const QString backupName = QStringLiteral("Bookmarks.backup.1");
    // Run twice: once the chosen backup is a FIFO beside a readable live file, once the live file
    // is a FIFO beside a readable backup.
    for (const bool liveIsFifo : {false, true}) {
        SCOPED_TRACE(liveIsFifo ? "live file" : "backup");
        QTemporaryDir profile;
        const QString live = QDir(profile.path()).filePath(liveName);
        const QString fifoPath = liveIsFifo ? live : QDir(profile.path()).filePath(backupName);
        test::writeFile(QDir(profile.path()).filePath(liveIsFifo ? backupName : liveName), chromeFile("other"));
        const test::Fifo fifo(fifoPath);
        BrowserConfig c = config(liveName);
        c.bookmarkFilePath = live;
        const BackupItem chosen = item(c, backupName);

        // Starts as a success, so only a result that restoreBackup actually returns can make the
        // checks below pass.
        BackupRestorer::Result result{true, {}};
        // Opening a FIFO for reading waits for a writer. The restore must end without such a wait
        // on fifoPath.
        EXPECT_TRUE(test::endsWithoutWaiting([&] { result = restorer.restoreBackup(c, chosen); }, {fifoPath}));
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(result.alertMessage.startsWith(QStringLiteral("Restore failed: "))) << result.alertMessage.toStdString();
        // QDir::System is needed for the FIFO itself to be listed. Only the two names may remain
        // afterwards.
        EXPECT_EQ(QDir(profile.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList({liveName, backupName}));
    }
    EXPECT_EQ(passes, 0);
}

// A places database can be damaged where SQLite still reads it: its quick
// check finds the fault before Firefox would meet it.
TEST_F(BackupRestorerTest, AFirefoxBackupWithADamagedIndexIsNotRestored)
{
    // The live file holds plain bytes, so the check after the refusal shows it was never replaced.
    test::writeFile(path(QStringLiteral("places.sqlite")), "live");
    const QString backup = test::copyData(QStringLiteral("firefox/places.sqlite"), dir.path(), QStringLiteral("places.sqlite.backup.1"));
    // The copy still opens as SQLite, so only a deeper check than opening it can find this damage.
    test::damageBookmarksIndex(backup);
    const BrowserConfig profile = config(QStringLiteral("places.sqlite"), QStringLiteral("org.mozilla.firefox"));

    const BackupRestorer::Result result = restorer.restoreBackup(profile, item(profile, QStringLiteral("places.sqlite.backup.1")));
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.alertMessage.contains(QLatin1String("is damaged"))) << result.alertMessage.toStdString();
    EXPECT_EQ(read(QStringLiteral("places.sqlite")), "live");
}

// Chromium keeps its bookmarks in memory and saves them over the file, so a
// restore while it runs would be lost: it is refused as Firefox's is.
TEST_F(BackupRestorerTest, AChromeFamilyRestoreIsRefusedWhileTheBrowserRuns)
{
    const QByteArray live = chromeFile("live");
    write(QStringLiteral("Bookmarks"), live);
    write(QStringLiteral("Bookmarks.backup.2"), chromeFile("two"));
    BrowserConfig profile = config(QStringLiteral("Bookmarks"), QStringLiteral("com.microsoft.edgemac"));
    profile.browserName = QStringLiteral("Microsoft Edge");
    const BackupItem chosen = item(profile, QStringLiteral("Bookmarks.backup.2"));
    const BackupRestorer restorerOfTheSystem([this] { ++passes; });
    {
        QTemporaryDir bin;
        // The process named msedge runs only while edge is in scope. After the block it has ended,
        // and the same restore succeeds.
        test::StandInProcess edge(bin.path(), QStringLiteral("msedge"));

        const BackupRestorer::Result result = restorerOfTheSystem.restoreBackup(profile, chosen);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.alertMessage.toStdString(),
                  "Restore failed: Microsoft Edge is using this profile. Quit Microsoft Edge, then restore the backup again.");
        EXPECT_EQ(read(QStringLiteral("Bookmarks")), live);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("Bookmarks.backup.1"))));
        EXPECT_EQ(passes, 0);
    }
    EXPECT_TRUE(restorerOfTheSystem.restoreBackup(profile, chosen).succeeded);
    EXPECT_EQ(read(QStringLiteral("Bookmarks")), chromeFile("two"));
}

// Nothing but a regular file listed beside the live file is ever read, and a
// refused restore changes nothing at all: not even the backup step runs.
TEST_F(BackupRestorerTest, RefusesAnythingButTheLiveFilesOwnBackups)
{
    // A file with a backup's name outside the profile folder. It is reached both through a
    // symbolic link and through a path in a hand-built item.
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("Bookmarks.backup.1"));
    test::writeFile(outside, "outside");
    write(QStringLiteral("Bookmarks"), "live");
    write(QStringLiteral("Other.backup.1"), "other");
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("Bookmarks.backup.link"))));
    // A folder matches the backup name pattern and is listed, yet restoring it is refused as no
    // longer existing.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Bookmarks.backup.folder")));
    const BrowserConfig profile = config(QStringLiteral("Bookmarks"));
    const BackupItem link = item(profile, QStringLiteral("Bookmarks.backup.link"));
    const BackupItem folder = item(profile, QStringLiteral("Bookmarks.backup.folder"));

    const struct {
        const char *label;
        BackupItem chosen;
        const char *reason;
    } cases[] = {
        {"symlink leading elsewhere", link, "is a symbolic link"},
        {"folder", folder, "no longer exists"},
        {"vanished", {QUuid::createUuid(), path(QStringLiteral("Bookmarks.backup.9")), QStringLiteral("Bookmarks.backup.9"), now(), false},
         "no longer exists"},
        {"name with a separator",
         {QUuid::createUuid(), path(QStringLiteral("Bookmarks.backup.x/../../x")), QStringLiteral("Bookmarks.backup.x/../../x"), now(), false},
         "is not a backup of Bookmarks"},
        {"another file's backup", {QUuid::createUuid(), path(QStringLiteral("Other.backup.1")), QStringLiteral("Other.backup.1"), now(), false},
         "is not a backup of Bookmarks"},
        {"path outside the folder", {QUuid::createUuid(), outside, QStringLiteral("Bookmarks.backup.1"), now(), false},
         "is not a backup of Bookmarks"},
    };
    // The hand-built items give name and path separately, so each case fails one check on its own:
    // the name form, the stem, or the path's folder.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const BackupRestorer::Result result = restorer.restoreBackup(profile, c.chosen);
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(result.alertMessage.startsWith(QStringLiteral("Restore failed: ")));
        EXPECT_TRUE(result.alertMessage.contains(QLatin1String(c.reason))) << result.alertMessage.toStdString();
        EXPECT_EQ(read(QStringLiteral("Bookmarks")), "live");
        // No backup step ran for any refused case: backup.1 never appears.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("Bookmarks.backup.1"))));
    }
    // The outside file reached through the link is still unchanged after every case.
    EXPECT_EQ(test::readFile(outside), "outside");
    EXPECT_EQ(passes, 0);
}
