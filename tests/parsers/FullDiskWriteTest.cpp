// The Chrome-family and Safari writers on a full disk: the write fails with
// the system's reason, and the live file stays as it was.
#include "ChromeFiles.h"
#include "SafariTestFiles.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"

#include "base/Error.h"
#include "parsers/ChromeParser.h"
#include "parsers/SafariParser.h"

#include <QDir>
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
    std::vector<BookmarkNode> hub;
    for (int i = 0; i < c.bookmarks; ++i) {
        const QString host = QStringLiteral("site%1.example").arg(i);
        hub.push_back(chrome::hubNode("bookmark_bar:" + host, "Site " + QString::number(i), "https://" + host + "/",
                                      std::nullopt, i));
    }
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

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskWrite,
                         ::testing::Values(FullDiskCase{&kChrome, "NoRoom", 0, 1},
                                           FullDiskCase{&kChrome, "RoomForAPart", 1, 400},
                                           FullDiskCase{&kSafari, "NoRoom", 0, 1},
                                           FullDiskCase{&kSafari, "RoomForAPart", 1, 400}),
                         [](const auto &info) { return std::string(info.param.format->name) + info.param.room; });

} // namespace
