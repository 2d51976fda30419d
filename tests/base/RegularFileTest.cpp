/*
 * Tests RegularFile: readWhole returns a file's bytes only for a regular file or a link to one,
 * names the kind of anything else, and refuses a file over the size limit from its size alone;
 * copyTo writes a copy only its user can read and refuses a path that already exists or is a link.
 * Each test runs in a fresh temporary folder.
 */
#include "Fifo.h"
#include "TestSupport.h"
#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    // What readWhole() gives: the bytes, or "error: " and the reason.
    QByteArray readWhole(const QString &file, qint64 maxSize = RegularFile::kMaxReadSize)
    {
        QString error;
        const std::optional<QByteArray> bytes = RegularFile::readWhole(file, error, maxSize);
        // Folding an error into the bytes with an "error: " prefix lets a single EXPECT_EQ check
        // either outcome.
        return bytes ? *bytes : "error: " + error.toUtf8();
    }

    QTemporaryDir dir;
};

TEST_F(RegularFileTest, ReadsRegularFilesOnly)
{
    test::writeFile(path("file"), "bytes");
    QFile::link(path("file"), path("link"));
    QDir(dir.path()).mkdir("folder");
    const test::Fifo fifo(path("fifo"));

    QByteArray fromFifo;
    // Opening a FIFO for reading normally blocks until a writer appears, so the read runs under
    // endsWithoutWaiting, which is given the FIFO's path.
    EXPECT_TRUE(test::endsWithoutWaiting([&] { fromFifo = readWhole(fifo.path()); }, {fifo.path()}));
    EXPECT_EQ(fromFifo, "error: it is a FIFO, not a regular file");
    EXPECT_EQ(readWhole("/dev/zero"), "error: it is a device, not a regular file");
    EXPECT_EQ(readWhole(path("folder")), "error: it is a folder, not a regular file");
    EXPECT_EQ(readWhole(path("missing")), "error: No such file or directory");
    EXPECT_EQ(readWhole(path("file")), "bytes");
    EXPECT_EQ(readWhole(path("link")), "bytes");
}

TEST_F(RegularFileTest, RefusesLargeFilesBeforeReadingThem)
{
    test::writeFile(path("file"), "0123456789");
    EXPECT_EQ(readWhole(path("file"), 10), "0123456789");
    // The limit is inclusive: ten bytes are read at a limit of 10 and refused at 9, with both
    // numbers in the message.
    EXPECT_EQ(readWhole(path("file"), 9), "error: the file is too large (10 bytes; files of at most 9 bytes are read)");

    // Far beyond the limit, and never read: a sparse file of no real size.
    QFile huge(path("huge"));
    // resize() extends the file without writing data, so it is kMaxReadSize + 1 = 268435457 bytes
    // long yet takes almost no disk space.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(RegularFile::kMaxReadSize + 1));
    huge.close();
    EXPECT_TRUE(readWhole(path("huge")).startsWith("error: the file is too large (268435457 bytes"));
}

TEST_F(RegularFileTest, CopiesAreTheUsersAlone)
{
    test::writeFile(path("file"), QByteArray(3 << 20, 'x'));
    QFile::setPermissions(path("file"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    RegularFile source(path("file"));
    ASSERT_TRUE(source.copyTo(path("copy"))) << source.errorString().toStdString();
    EXPECT_EQ(test::readFile(path("copy")), test::readFile(path("file")));
    // The mask 0x0777 keeps Qt's User, Group and Other bits and drops the Owner ones; the source
    // could be read by group and others, the copy only by its user.
    EXPECT_EQ(QFileInfo(path("copy")).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);

    // Never over a file that is there, nor through a link.
    test::writeFile(path("taken"), "kept");
    QFile::link(path("elsewhere"), path("dangling"));
    EXPECT_FALSE(source.copyTo(path("taken")));
    EXPECT_FALSE(source.copyTo(path("dangling")));
    EXPECT_EQ(test::readFile(path("taken")), "kept");
    EXPECT_FALSE(QFile::exists(path("elsewhere")));
}

} // namespace
