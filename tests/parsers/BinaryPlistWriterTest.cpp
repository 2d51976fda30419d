/*
 * Each test loads a source plist with PlistNode, writes its binary encoding to a temporary file,
 * and compares python3's dump of the source with its dump of that copy. Every test is skipped when
 * python3 is missing.
 */
#include "SafariTestFiles.h"
#include "TestSupport.h"

#include "parsers/PlistNode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test::safari;

namespace {

// Our encoding of a list must read in Python as the list itself.
class BinaryPlistWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pythonAvailable())
            GTEST_SKIP() << "python3 is not installed";
    }

    // The source may be XML or binary. Only the encoded copy must report itself as binary, and its
    // root must equal the source's root, value for value.
    void expectSameInPython(const QString &source)
    {
        const QString encoded = m_dir.filePath("encoded.plist");
        test::writeFile(encoded, PlistNode::load(source).toBinary());
        const QJsonObject before = pythonDump(source);
        const QJsonObject after = pythonDump(encoded);
        EXPECT_TRUE(after.value("binary").toBool());
        EXPECT_EQ(after.value("root"), before.value("root"));
    }

    QTemporaryDir m_dir;
};

TEST_F(BinaryPlistWriterTest, KeepsEveryKindOfValue)
{
    expectSameInPython(test::dataPath("safari/scalars.plist"));
}

TEST_F(BinaryPlistWriterTest, EncodesListsOfManyObjects)
{
    // Over 65,536 objects and offsets: wider references and offsets, long counts.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>";
    for (int i = 0; i < 70000; ++i)
        xml += "<string>entry " + QByteArray::number(i) + "</string>";
    // The final 100,000-byte string makes the file large enough that the offsets also need more
    // than two bytes each.
    xml += "<string>" + QByteArray(100000, 'x') + "</string></array></plist>\n";
    const QString source = m_dir.filePath("many.plist");
    test::writeFile(source, xml);
    expectSameInPython(source);
}

} // namespace
