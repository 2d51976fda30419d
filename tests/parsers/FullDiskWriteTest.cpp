// The Chrome-family and Safari writers on a full disk: the write fails with
// the system's reason, the live file stays as it was, and the backups keep
// the latest states however often the write is tried again.
#include "ChromeFiles.h"
#include "SafariTestFiles.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"

#include "base/Error.h"
#include "parsers/ChromeParser.h"
#include "parsers/SafariParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

struct Format {
    const char *name;
    const char *fileName;
    std::function<void(const QString &path)> writeLiveFile;
    std::function<std::unique_ptr<BrowserParser>(const QString &path)> parser;
};

const Format kChrome{"Chrome", "Bookmarks",
                     [](const QString &path) {
                         writeFile(path, chrome::file({chrome::leaf("10", "A", "https://a.example/")}));
                     },
                     [](const QString &path) { return std::make_unique<ChromeParser>(path); }};

const Format kSafari{"Safari", "Bookmarks.plist",
                     [](const QString &path) {
                         safari::save(path, safari::root(safari::list(safari::folder(
                                                "BookmarksBar", "A0000000-0000-4000-8000-000000000001",
                                                safari::list(safari::bookmark("A", "https://a.example/",
                                                                              "A0000000-0000-4000-8000-000000000002"))))));
                     },
                     [](const QString &path) { return std::make_unique<SafariParser>(path, "Default"); }};

std::vector<BookmarkNode> manyBookmarks(int count)
{
    std::vector<BookmarkNode> hub;
    for (int i = 0; i < count; ++i) {
        const QString host = QStringLiteral("site%1.example").arg(i);
        hub.push_back(chrome::hubNode("bookmark_bar:" + host, "Site " + QString::number(i), "https://" + host + "/",
                                      std::nullopt, i));
    }
    return hub;
}

struct FullDiskCase {
    const Format *format;
    const char *room;
    // Free pages once the backups (a daily copy and ".backup.1", a page
    // each) are made.
    qint64 pagesAfterBackups;
    int bookmarks;
    friend void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.format->name << c.room; }
};

class FullDiskWrite : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskWrite, FailsWithTheSystemsReasonAndLeavesTheFileWhole)
{
    const FullDiskCase &c = GetParam();
    SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "this system refuses to mount a file system here";
    const QString path = QDir(disk.path()).filePath(c.format->fileName);
    c.format->writeLiveFile(path);
    const QByteArray before = readFile(path);
    const std::vector<BookmarkNode> hub = manyBookmarks(c.bookmarks);
    disk.fill(2 + c.pagesAfterBackups);

    try {
        c.format->parser(path)->write(hub);
        ADD_FAILURE() << "the write succeeded";
    } catch (const Error &error) {
        EXPECT_TRUE(error.description().endsWith(": No space left on device")) << error.description().toStdString();
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(QFile::exists(path + ".backup.1")) << "the write failed, not the backup";
}

void writeOlderBackups(const QString &live)
{
    writeFile(live + ".backup.1", "state 1");
    writeFile(live + ".backup.2", "state 2");
}

class FullDiskBackup : public ::testing::TestWithParam<const Format *> {};

// No room even for the backup: the write fails with the system's reason, and
// the rotating copies are those of before, not shifted for a copy that never came.
TEST_P(FullDiskBackup, FailsWithTheSystemsReasonAndKeepsTheRotatingCopies)
{
    SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "this system refuses to mount a file system here";
    const QString path = QDir(disk.path()).filePath(GetParam()->fileName);
    GetParam()->writeLiveFile(path);
    writeOlderBackups(path);
    const QByteArray before = readFile(path);
    disk.fill();

    const std::unique_ptr<BrowserParser> parser = GetParam()->parser(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            parser->write(manyBookmarks(1));
            ADD_FAILURE() << "the write succeeded";
        } catch (const Error &error) {
            EXPECT_TRUE(error.description().endsWith(": No space left on device")) << error.description().toStdString();
        }
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readFile(path + ".backup.1"), "state 1");
    EXPECT_EQ(readFile(path + ".backup.2"), "state 2");
    EXPECT_FALSE(QFile::exists(path + ".backup.3"));
}

// The backup is made, the new file can't be: a write tried again and again
// rotates the backups once, so the states before it stay.
TEST_P(FullDiskBackup, AWriteTriedAgainRotatesTheBackupsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(GetParam()->fileName);
    GetParam()->writeLiveFile(path);
    writeOlderBackups(path);
    const QByteArray before = readFile(path);
    const std::unique_ptr<BrowserParser> parser = GetParam()->parser(path);
    {
        // Room for copies of the live file, none for a file of 400 bookmarks.
        const FileSizeLimit limit(4 * before.size());
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_THROW(parser->write(manyBookmarks(400)), Error);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readFile(path + ".backup.1"), before);
    EXPECT_EQ(readFile(path + ".backup.2"), "state 1");
    EXPECT_EQ(readFile(path + ".backup.3"), "state 2");
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskBackup, ::testing::Values(&kChrome, &kSafari),
                         [](const auto &info) { return std::string(info.param->name); });

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskWrite,
                         ::testing::Values(FullDiskCase{&kChrome, "NoRoom", 0, 1},
                                           FullDiskCase{&kChrome, "RoomForAPart", 1, 400},
                                           FullDiskCase{&kSafari, "NoRoom", 0, 1},
                                           FullDiskCase{&kSafari, "RoomForAPart", 1, 400}),
                         [](const auto &info) { return std::string(info.param.format->name) + info.param.room; });

} // namespace
