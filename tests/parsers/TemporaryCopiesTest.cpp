/*
 * Tests TemporaryCopies, which copies a Firefox places database and its side files into a
 * per-process folder below CopyFolder::parentPath(). The fixture gives each test a temporary home
 * and a Profile. The tests check the copies' folder and file modes and that the copies go away
 * afterwards. They also check that stale copy folders whose lock is not held are removed and that
 * FIFOs in place of the main file or log are refused. The last test checks that reads see one
 * consistent state while a Python writer keeps committing.
 */
#include "parsers/TemporaryCopies.h"

#include "Fifo.h"
#include "FirefoxTestProfile.h"
#include "TemporaryHome.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/CopyFolder.h"
#include "parsers/FirefoxParser.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    // Masking with 07777 drops the file-type bits, and a failed stat gives 0, so a missing path
    // fails the 0700 and 0600 checks instead of erroring.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Files below `folder` whose names end like a copy of a database.
QStringList copiesBelow(const QString &folder)
{
    QStringList found;
    // Hidden and System are included, and the search descends into subdirectories, so copies in
    // any process's folder are found.
    QDirIterator files(folder, {QStringLiteral("*_places.sqlite*")}, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

// home is declared before profile, so it is constructed first and destroyed last.
class TemporaryCopiesTest : public ::testing::Test {
protected:
    TemporaryHome home; // the program's data folder lies in it
    Profile profile;
};

TEST_F(TemporaryCopiesTest, AreTheUsersAloneAndGoWithTheRead)
{
    SQLite::Database firefox = profile.open();
    // With automatic checkpoints off, the inserted row stays in the -wal file, so the byte
    // comparison of the logs below checks that the log is really copied.
    firefox.exec("PRAGMA wal_autocheckpoint=0");
    firefox.exec("INSERT INTO moz_bookmarks (type, parent, position, title, dateAdded, guid) "
                 "VALUES (2, 3, 0, 'In the log', 0, 'loggedrow000')");
    // The sources are made 0644, so the 0600 expectation shows that copies do not take the
    // source's mode.
    for (const QString &suffix : TemporaryCopies::kSuffixes)
        QFile::setPermissions(profile.path + suffix, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                        | QFile::ReadOther);
    {
        // copies is scoped to this block, so the check after it shows that destroying it removes
        // every copy.
        const TemporaryCopies copies(profile.path);
        ASSERT_EQ(copies.mainError(), "");
        const QFileInfo main(copies.mainPath());
        // In a folder of this process's own, never in the shared temporary folder.
        EXPECT_EQ(main.absolutePath(), QDir(CopyFolder::parentPath()).filePath(main.dir().dirName()));
        EXPECT_TRUE(CopyFolder::parentPath().startsWith(home.path() + "/.local/share/"))
            << CopyFolder::parentPath().toStdString();
        EXPECT_EQ(modeOf(CopyFolder::parentPath()), 0700u);
        EXPECT_EQ(modeOf(main.absolutePath()), 0700u);
        for (const QString &suffix : TemporaryCopies::kSuffixes) {
            EXPECT_TRUE(QFile::exists(copies.mainPath() + suffix)) << suffix.toStdString();
            EXPECT_EQ(modeOf(copies.mainPath() + suffix), 0600u) << suffix.toStdString();
        }
        EXPECT_EQ(test::readFile(copies.mainPath() + "-wal"), test::readFile(profile.path + "-wal"));
    }
    EXPECT_EQ(copiesBelow(CopyFolder::parentPath()), QStringList());
}

TEST_F(TemporaryCopiesTest, CopiesOfEndedProcessesAreRemoved)
{
    const QDir parent(CopyFolder::parentPath());
    // killed has a .lock that nobody holds, unlocked has no .lock, and running has a .lock held by
    // an exclusive flock on the descriptor below.
    ASSERT_TRUE(parent.mkpath("killed") && parent.mkpath("unlocked") && parent.mkpath("running"));
    for (const char *folder : {"killed", "unlocked", "running"})
        test::writeFile(parent.filePath(QStringLiteral("%1/0A_places.sqlite").arg(folder)), "a copy");
    test::writeFile(parent.filePath("killed/.lock"), {});
    // A process that runs holds the lock of its folder.
    test::writeFile(parent.filePath("running/.lock"), {});
    const int running = ::open(QFile::encodeName(parent.filePath("running/.lock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    // A plain read must clean up: only the copy in the folder whose lock is still held may remain.
    EXPECT_EQ(FirefoxParser(profile.path).read().size(), 5u);
    EXPECT_EQ(copiesBelow(parent.path()), QStringList({parent.filePath("running/0A_places.sqlite")}));
    ::close(running);
}

TEST_F(TemporaryCopiesTest, NothingButRegularFilesIsRead)
{
    const QString main = QDir(home.makeFolder("fifo")).filePath("places.sqlite");
    const QString log = main + "-wal";
    const Fifo mainFifo(main);
    // The message names the FIFO, so the file type is rejected before any data is read.
    EXPECT_EQ(errorWithoutWaiting([&] { FirefoxParser(main).read(); }, {main}),
              QStringLiteral("Could not read %1: it is a FIFO, not a regular file").arg(main));

    QFile::remove(profile.path + "-wal");
    const Fifo logFifo(profile.path + "-wal");
    // For a side file, the message gives the main path first and then the side file that failed.
    EXPECT_EQ(errorWithoutWaiting([&] { FirefoxParser(profile.path).read(); }, {profile.path + "-wal"}),
              QStringLiteral("Could not read %1: %1-wal: it is a FIFO, not a regular file").arg(profile.path));
    // Removed so that only one side file is special in each case.
    QFile::remove(profile.path + "-wal");

    // The index is never needed: the log is read without it.
    QFile::remove(profile.path + "-shm");
    const Fifo indexFifo(profile.path + "-shm");
    // A FIFO as -shm must not matter, and no copy may be left behind.
    EXPECT_EQ(errorWithoutWaiting([&] { FirefoxParser(profile.path).read(); }, {profile.path + "-shm"}), "no error");
    EXPECT_EQ(copiesBelow(CopyFolder::parentPath()), QStringList());
}

// A writer that checkpoints as Firefox does: every read sees all rows that
// were committed before it began, and never a damaged database.
TEST_F(TemporaryCopiesTest, ReadsOneStateWhileFirefoxWrites)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    profile.clearBookmarks();
    // A main file that takes a while to copy.
    profile.exec("CREATE TABLE padding (data BLOB); INSERT INTO padding VALUES (zeroblob(60000000))");

    QProcess writer;
    writer.start("python3", {test::scriptPath("places_writer.py"), profile.path, "4"});
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
    // Reading starts only after the writer reports that it has started.
    ASSERT_EQ(writer.readLine().trimmed(), "started");

    const QRegularExpression written("^W(\\d+) ");
    int reads = 0;
    int busy = 0;
    int seen = 0;
    QStringList faults;
    // waitForFinished(1) also gives the writer 1 ms per pass, and the loop ends once the writer
    // exits.
    while (writer.state() == QProcess::Running && !writer.waitForFinished(1)) {
        std::vector<BookmarkNode> nodes;
        try {
            nodes = FirefoxParser(profile.path).read();
        } catch (const Error &error) {
            // Errors that say the file kept changing are counted as gave-ups, and any other error
            // is a fault.
            if (error.description().contains("kept changing"))
                ++busy;
            else
                faults << error.description();
            continue;
        }
        ++reads;
        std::vector<bool> present;
        for (const BookmarkNode &node : nodes) {
            const QRegularExpressionMatch match = written.match(node.title);
            if (!match.hasMatch())
                continue;
            const size_t n = match.captured(1).toUInt();
            present.resize(std::max(present.size(), n + 1));
            present[n] = true;
        }
        const int count = int(std::count(present.begin(), present.end(), true));
        // Committed rows must form a gapless prefix that never shrinks: for example, W0, W1 and W3
        // give present.size() 4 but a count of 3, which is a fault, as is a count below an earlier
        // read's.
        if (count != int(present.size()) || count < seen)
            faults << QStringLiteral("read %1 holds %2 of the first %3 rows; an earlier one held %4")
                          .arg(reads).arg(count).arg(present.size()).arg(seen);
        seen = std::max(seen, count);
    }
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(faults, QStringList());
    EXPECT_GT(seen, 0);
    // More reads must succeed than give up.
    EXPECT_GT(reads, busy) << reads << " reads, " << busy << " gave up";
}

} // namespace
