#include "parsers/PlistView.h"

#include "SafariTestFiles.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/SafariParser.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test::safari;

namespace {

// The view answers every lookup a reader makes as the parsed tree does.
void expectSame(PlistRef tree, PlistView::Ref view, const std::string &where)
{
    ASSERT_EQ(view.isNull(), tree.isNull()) << where;
    if (tree.isNull())
        return;
    EXPECT_EQ(view.isDict(), tree.isDict()) << where;
    EXPECT_EQ(view.isArray(), tree.isArray()) << where;
    EXPECT_EQ(view.text(), tree.text()) << where;
    for (const char *key : {"Children", "Title", "WebBookmarkType", "URLString", "URIDictionary", "title", "k"}) {
        expectSame(tree.item(key), view.item(key), where + "/" + key);
        EXPECT_EQ(view.item(key).isText("WebBookmarkTypeLeaf"), tree.item(key).isText("WebBookmarkTypeLeaf")) << where;
    }
    const auto treeElements = tree.dictElements();
    const auto viewElements = view.dictElements();
    ASSERT_EQ(viewElements.has_value(), treeElements.has_value()) << where;
    if (!treeElements)
        return;
    ASSERT_EQ(viewElements->size(), treeElements->size()) << where;
    for (size_t i = 0; i < treeElements->size(); ++i)
        expectSame((*treeElements)[i], (*viewElements)[i], where + "[" + std::to_string(i) + "]");
}

void expectSameAsTheTree(const QByteArray &binary)
{
    ASSERT_TRUE(PlistView::isBinary(binary));
    const PlistNode tree = PlistNode::parse(binary);
    const PlistView view(binary);
    expectSame(tree.ref(), view.root(), "root");
}

TEST(PlistView, AnswersAsTheParsedTree)
{
    expectSameAsTheTree(PlistNode::load(test::dataPath("safari/Bookmarks.plist")).toBinary());
    expectSameAsTheTree(test::readFile(test::dataPath("safari/binary-Bookmarks.plist")));
    expectSameAsTheTree(PlistNode::load(test::dataPath("safari/profiles-Bookmarks.plist")).toBinary());

    // Texts in UTF-16 with halves of pairs standing alone, a whole pair, a
    // long text, and a key given twice.
    const auto utf16 = [](std::initializer_list<char16_t> units) {
        QByteArray object(1, char(0x60 | units.size()));
        for (const char16_t unit : units)
            object.append(char(unit >> 8)).append(char(unit & 0xFF));
        return object;
    };
    expectSameAsTheTree(binaryList({dictObject({1, 2, 3, 4, 1}, {5, 6, 7, 8, 9}), stringObject("Title"), stringObject("k"),
                                    stringObject("URLString"), stringObject("Children"),
                                    utf16({0xD83D, u'A', 0xDE00}), utf16({u'B', 0xDC00, 0xD83D, 0xDE00}),
                                    stringObject("az"), arrayObject({0x0A}),
                                    stringObject(QString(40, u'x')), dictObject({1}, {2})}));
}

// A list the bar of which holds a bookmark with this title object.
QByteArray barWithTitle(const QByteArray &title)
{
    return binaryList({dictObject({1}, {2}), stringObject("Children"), arrayObject({3}), dictObject({4, 5}, {6, 7}),
                       stringObject("Title"), stringObject("Children"), stringObject("BookmarksBar"), arrayObject({8}),
                       dictObject({9, 4}, {10, 11}), stringObject("WebBookmarkType"), stringObject("WebBookmarkTypeLeaf"),
                       title});
}

TEST(PlistView, DamagedTextsFailTheRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks.plist");
    // libplist refuses the second list, and takes the first one's offset
    // table and trailer as the rest of the text.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\x5F\x10\x64" "abc", 6), "a text runs past the end of its data"},
        {QByteArray("\x53" "a\xE9z", 4), "an ASCII text holds other bytes"},
    };
    for (const auto &[title, problem] : cases) {
        test::writeFile(path, barWithTitle(title));
        try {
            SafariParser(path, SafariParser::kDefaultProfile).read();
            ADD_FAILURE() << "the read succeeded";
        } catch (const Error &error) {
            EXPECT_EQ(error.description(), "Not a usable property list: " + problem + " (" + path + ")");
        }
    }
    test::writeFile(path, barWithTitle(stringObject("fine")));
    EXPECT_EQ(SafariParser(path, SafariParser::kDefaultProfile).read().size(), 1u);
}

} // namespace
