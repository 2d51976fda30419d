#include "ChromeFiles.h"
#include "Fifo.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileFingerprint.h"
#include "parsers/ChromeParser.h"
#include "sync/ReadCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

class ReadCacheTest : public ::testing::Test {
protected:
    std::optional<FileFingerprint> fingerprint(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << dir.filePath(name);
        return FileFingerprint::of(paths, 1, 2);
    }

    // Reads through the cache, counting the reads that were not kept ones.
    std::shared_ptr<const ReadTree> read(const QString &key = "profile")
    {
        ChromeParser parser(path);
        return cache.read(key, parser, [this](std::vector<BookmarkNode> &) { ++freshReads; });
    }

    QTemporaryDir dir;
    QString path = dir.filePath("Bookmarks");
    ReadCache cache;
    int freshReads = 0;
};

TEST_F(ReadCacheTest, FingerprintsFollowTheBytesOnly)
{
    test::writeFile(dir.filePath("a"), "same bytes");
    test::writeFile(dir.filePath("b"), "same bytes");
    test::writeFile(dir.filePath("c"), "same bytez");
    test::writeFile(dir.filePath("empty"), "");
    QDir(dir.path()).mkdir("folder");

    EXPECT_EQ(fingerprint({"a"}), fingerprint({"b"}));
    EXPECT_NE(fingerprint({"a"}), fingerprint({"c"}));
    EXPECT_NE(fingerprint({"empty"}), fingerprint({"missing"}));
    EXPECT_NE(fingerprint({"a", "empty"}), fingerprint({"a", "missing"}));
    EXPECT_EQ(fingerprint({"folder"}), std::nullopt); // exists, but cannot be read
    const test::Fifo fifo(dir.filePath("fifo"));
    std::optional<FileFingerprint> ofFifo;
    EXPECT_TRUE(test::endsWithoutWaiting([&] { ofFifo = fingerprint({"fifo"}); }, {fifo.path()}));
    EXPECT_EQ(ofFifo, std::nullopt);
    EXPECT_NE(FileFingerprint::of({dir.filePath("a")}, 1, 2), FileFingerprint::of({dir.filePath("a")}, 3, 4));
}

TEST_F(ReadCacheTest, ReadsAgainOnlyWhenTheBytesChanged)
{
    const QByteArray first = chrome::file({chrome::leaf("4", "A", "https://a.example/")});
    test::writeFile(path, first);
    const auto tree = read();
    ASSERT_EQ(tree->tree.size(), 1u);
    EXPECT_EQ(read()->serial, tree->serial);
    EXPECT_EQ(freshReads, 1);

    // Same size and file time, other bytes.
    const QDateTime time = QFileInfo(path).lastModified();
    test::writeFile(path, QByteArray(first).replace("\"A\"", "\"B\""));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    const auto renamed = read();
    EXPECT_NE(renamed->serial, tree->serial);
    EXPECT_EQ(renamed->tree[0].title, "B");
    EXPECT_EQ(renamed->byId.value(renamed->tree[0].id), &renamed->tree[0]);

    // Another key is another profile; a forgotten key is read again.
    read("other");
    cache.retainOnly({"other"});
    read();
    read("other");
    EXPECT_EQ(freshReads, 4);
}

TEST_F(ReadCacheTest, AFailedReadKeepsNothing)
{
    test::writeFile(path, chrome::file({chrome::leaf("4", "A", "https://a.example/")}));
    read();
    QFile::remove(path);
    EXPECT_THROW(read(), Error);
    test::writeFile(path, "not json");
    EXPECT_THROW(read(), Error);
    test::writeFile(path, chrome::file({chrome::leaf("4", "A", "https://a.example/")}));
    read();
    EXPECT_EQ(freshReads, 2);
}

} // namespace
