/*
 * Tests how ReadCache and FileFingerprint decide whether a bookmark file must be parsed again. The
 * fixture writes files into a temporary folder and reads `path` through the cache with a
 * ChromeParser under a key, counting the reads that were not kept ones. A kept read returns a tree
 * with the same serial, and a fresh one gives a new serial. The tests cover fingerprints that
 * follow only the bytes, per-key entries and `retainOnly`, failed reads, and text shared between
 * profiles. They also check that a large, settled file is not read in full again.
 */
#include "ChromeFiles.h"
#include "Fifo.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/FileFingerprint.h"
#include "parsers/ChromeParser.h"
#include "sync/ReadCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;
namespace chrome = plovermantle::test::chrome;

namespace {

class ReadCacheTest : public ::testing::Test {
protected:
    // Tests that install a ManualClock must not leave it in place for later tests.
    void TearDown() override { setClock(nullptr); }

    std::optional<FileFingerprint> fingerprint(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << dir.filePath(name);
        // The last two arguments are part of the fingerprint: the final check in the fingerprint
        // test shows that other values give another fingerprint for the same file.
        return FileFingerprint::of(paths, 1, 2);
    }

    // Reads through the cache, counting the reads that were not kept ones.
    std::shared_ptr<const ReadTree> read(const QString &key = "profile")
    {
        ChromeParser parser(path);
        // The callback counts only the reads whose nodes are parsed anew.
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
    // Neither holds a byte: a database's log that a reader left empty is none.
    EXPECT_EQ(fingerprint({"empty"}), fingerprint({"missing"}));
    EXPECT_EQ(fingerprint({"a", "empty"}), fingerprint({"a", "missing"}));
    // Order matters: the same two files in the other order give another fingerprint.
    EXPECT_NE(fingerprint({"a", "empty"}), fingerprint({"empty", "a"}));
    EXPECT_EQ(fingerprint({"folder"}), std::nullopt); // exists, but cannot be read
    const test::Fifo fifo(dir.filePath("fifo"));
    std::optional<FileFingerprint> ofFifo;
    // A fifo with no writer must not hold the fingerprint up, and it yields no fingerprint.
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
    // Two reads of unchanged bytes make one fresh parse and return the same tree.
    EXPECT_EQ(freshReads, 1);

    // Same size and file time, other bytes.
    const QDateTime time = QFileInfo(path).lastModified();
    test::writeFile(path, QByteArray(first).replace("\"A\"", "\"B\""));
    QFile file(path);
    // Restoring the old modification time leaves size and time as they were, so only the bytes
    // tell that the file changed.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    const auto renamed = read();
    EXPECT_NE(renamed->serial, tree->serial);
    EXPECT_EQ(renamed->tree[0].title, "B");
    // The byId index points into this tree's own nodes, not into the kept tree's.
    EXPECT_EQ(renamed->byId.value(renamed->tree[0].id), &renamed->tree[0]);

    // Another key is another profile; a forgotten key is read again.
    read("other");
    cache.retainOnly({"other"});
    read();
    read("other");
    // Fresh reads are the first read, the renamed one and "other", making 3. `retainOnly` drops
    // "profile", so the next read of it makes 4, while "other" is still kept.
    EXPECT_EQ(freshReads, 4);
}

// Profiles that hold the same bookmarks hold their long texts (ids hold a
// node's whole path) once, however many of them are read.
TEST_F(ReadCacheTest, ProfilesWithTheSameBookmarksHoldTheirTextsOnce)
{
    const QByteArray bytes = chrome::file({chrome::folder("4", "Folder", {chrome::leaf("5", "A", "https://a.example/x"),
                                                                            chrome::leaf("6", "B", "https://b.example/y")})});
    test::writeFile(path, bytes);
    test::writeFile(dir.filePath("Other"), bytes);
    const auto one = read();
    ChromeParser other(dir.filePath("Other"));
    const auto two = cache.read("other", other, [](std::vector<BookmarkNode> &) {});
    ASSERT_EQ(one->tree.size(), 3u);
    ASSERT_EQ(two->tree.size(), 3u);
    for (size_t n = 0; n < one->tree.size(); ++n) {
        const BookmarkNode &a = one->tree[n];
        const BookmarkNode &b = two->tree[n];
        // `isSharedWith` checks that both strings point to one buffer, not only that they are
        // equal.
        EXPECT_TRUE(a.id.isSharedWith(b.id)) << a.id.toStdString();
        EXPECT_TRUE(a.title.isSharedWith(b.title));
        if (a.type == BookmarkType::leaf) {
            EXPECT_TRUE(a.url->isSharedWith(b.url.value()));
        }
    }
    // Both leaves name the same folder, and that parent id is held once.
    EXPECT_TRUE(one->tree[1].parentId->isSharedWith(one->tree[2].parentId.value()));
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
    // Neither throwing read counts. The last read is fresh even though its bytes match the first
    // file, because a failed read drops the kept entry; that gives 2.
    EXPECT_EQ(freshReads, 2);
}

TEST_F(ReadCacheTest, AFileUnchangedSinceItSettledIsNotReadAgain)
{
    // A large file, written well before the passes that look at it.
    QJsonArray leaves;
    for (int n = 0; n < 20'000; ++n)
        leaves.append(chrome::leaf(QString::number(n + 4), QStringLiteral("Bookmark %1").arg(n),
                                      QStringLiteral("https://site.example/%1").arg(n)));
    test::writeFile(path, chrome::file(leaves));
    const qint64 size = QFileInfo(path).size();
    // Over a megabyte, so a full read would show clearly in `bytesRead`.
    ASSERT_GT(size, 1'000'000);
    // The clock runs a minute ahead, so the file's times lie well before each pass.
    ManualClock later(QDateTime::currentDateTimeUtc().addSecs(60));
    setClock(&later);
    const auto first = read();
    ASSERT_GE(test::bytesRead(), 0);

    const qint64 before = test::bytesRead();
    EXPECT_EQ(read()->serial, first->serial);
    // The kept read touches under a tenth of the file, so a settled file is not hashed again.
    EXPECT_LT(test::bytesRead() - before, size / 10);

    // Other bytes of the same size under the old modification time: the
    // change time still tells.
    const QDateTime modified = QFileInfo(path).lastModified();
    test::writeFile(path, test::readFile(path).replace("\"Bookmark 0\"", "\"Bookmark X\""));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    // Advancing the clock keeps the rewritten file's times before the pass's now.
    later.advance(60);
    EXPECT_EQ(read()->tree[0].title, "Bookmark X");
}

} // namespace
