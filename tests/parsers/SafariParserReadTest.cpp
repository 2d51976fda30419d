/*
 * These tests drive SafariParser::read over plist files: the fixture in XML and binary encodings,
 * named profiles, profile names in either Unicode form, entries the reader skips, title fallbacks,
 * NUL characters, malformed shapes, bad files, the nesting limit, missing files, FIFOs and very
 * long texts. Most tests save a tree built with the test::safari helpers into a temporary
 * directory, read it with a new parser, and compare describe() of the result with expected
 * records. The expected ids show the path-id scheme: a root prefix ("bookmark_bar" for the bar or
 * a named profile's folder, "other" for the menu), then folder titles, then the normalised
 * address, or the title when there is none, with ":dupN" on a repeated key.
 */
#include "Fifo.h"
#include "SafariTestFiles.h"
#include "TestSupport.h"

#include "base/Error.h"
#include "parsers/SafariParser.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test::safari;

namespace {

// Parent ids shared by the fixture's records under News and under Deep.
const QString kNews = QStringLiteral("bookmark_bar:News");
const QString kDeep = QStringLiteral("bookmark_bar:News:Deep");

// What the default profile of tests/data/safari/Bookmarks.plist holds.
std::vector<BookmarkNode> fixtureDefaultProfile()
{
    return {
        record("bookmark_bar:apple.com", "Apple", "https://www.apple.com/", 0),
        folderRecord(kNews, "News", 1),
        record("bookmark_bar:News:bbc.co.uk/news", "BBC", "http://www.bbc.co.uk/news", 0, kNews),
        folderRecord(kDeep, "Deep", 1, kNews),
        record("bookmark_bar:News:Deep:example.com/cafe", QString::fromUtf8("Caf\u00e9"), "https://example.com/cafe", 0,
               kDeep),
        record("bookmark_bar:News:example.org/uri", "From URI", "https://example.org/uri", 2, kNews),
        record("bookmark_bar:News:example.org/untitled", "", "https://example.org/untitled", 3, kNews),
        record("bookmark_bar:News:example.net/plain", "Plain title", "https://example.net/plain", 4, kNews),
        record("bookmark_bar:No address", "No address", std::nullopt, 2),
        record("other:apple.com", "Apple again", "https://apple.com", 0),
        record("other:apple.com:dup1", "Apple once more", "http://www.apple.com/", 1),
    };
}

class SafariReader : public ::testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("Bookmarks.plist")) const { return m_dir.filePath(name); }
    // Saves the tree over the default path, then reads it with a fresh parser for the given
    // profile.
    std::vector<BookmarkNode> read(const PlistNode &tree, const QString &profile = SafariParser::kDefaultProfile)
    {
        save(path(), tree);
        return SafariParser(path(), profile).read();
    }

    QTemporaryDir m_dir;
};

TEST_F(SafariReader, ReadsTheDefaultProfileOfXmlAndBinaryFiles)
{
    // The same fixture is read three ways: the copied XML, the same tree re-saved by this code's
    // own save, and, when python3 is present, a copy converted by Python.
    const QString xml = test::copyData(QStringLiteral("safari/Bookmarks.plist"), m_dir.path());
    QStringList files{xml};
    save(path("ours.plist"), PlistNode::load(xml));
    files << path("ours.plist");
    if (pythonAvailable()) {
        pythonToBinary(xml, path("python.plist"));
        files << path("python.plist");
    }
    for (const QString &file : files) {
        SafariParser parser(file, SafariParser::kDefaultProfile);
        EXPECT_EQ(parser.profileName(), SafariParser::kDefaultProfile);
        EXPECT_EQ(describe(parser.read()), describe(fixtureDefaultProfile())) << file.toStdString();
    }
}

// The named profile's folder reads as the bar: its entries take "bookmark_bar" ids and the menu
// contributes nothing.
TEST_F(SafariReader, ReadsTheFirstFolderOfANamedProfile)
{
    const QString file = test::copyData(QStringLiteral("safari/Bookmarks.plist"), m_dir.path());
    const std::vector<BookmarkNode> expected{
        record("bookmark_bar:wiki.example.com", "Wiki", "https://wiki.example.com/", 0),
        folderRecord("bookmark_bar:Team", "Team", 1),
        record("bookmark_bar:Team:board.example.com", "Board", "https://board.example.com/", 0, "bookmark_bar:Team"),
    };
    EXPECT_EQ(describe(SafariParser(file, "Work").read()), describe(expected));
    EXPECT_TRUE(SafariParser(file, "Holidays").read().empty());
    // Profile names match case-sensitively: "work" finds nothing, where "Work" found three
    // entries.
    EXPECT_TRUE(SafariParser(file, "work").read().empty());
}

TEST_F(SafariReader, MatchesTheProfileFolderInAnyUnicodeForm)
{
    const QString decomposed = QString::fromUtf8("Cafe\u0301");
    const QString composed = QString::fromUtf8("Caf\u00e9");
    // The folder is titled with e followed by a combining accent, and the profile is asked for
    // with the precomposed é; the folder is still found and its bookmark read.
    const auto nodes = read(root(list(folder(decomposed, "P", list(bookmark("A", "https://a.example/", "A"))))), composed);
    EXPECT_EQ(describe(nodes), describe({record("bookmark_bar:a.example", "A", "https://a.example/", 0)}));
}

// In the bar, a leaf and a folder titled as the deletion folder, a proxy, and an entry of unknown
// type (with its children) are all skipped, so "First" is at position 0. In the menu, Outer's
// proxy is skipped too, so its nested deletion folder takes 0 and "Second" takes 1.
TEST_F(SafariReader, SkippedEntriesTakeNoPosition)
{
    const auto tree = root(list(
        folder("BookmarksBar", "B",
               list(Dict()
                        .with("Title", QStringLiteral("Deleted by Plovermantle"))
                        .with("URLString", QStringLiteral("https://gone.example/"))
                        .with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf")),
                    Dict().with("Title", QStringLiteral("Proxy")).with("WebBookmarkType", QStringLiteral("WebBookmarkTypeProxy")),
                    bookmark("First", "https://first.example/", "1"),
                    Dict()
                        .with("Title", QStringLiteral("Untyped"))
                        .with("WebBookmarkType", QStringLiteral("Unknown kind"))
                        .with("Children", list(bookmark("Inner", "https://inner.example/", "I"))),
                    folder("Deleted by Plovermantle", "F", list(bookmark("Nested", "https://nested.example/", "N"))))),
        folder("BookmarksMenu", "M",
               list(folder("Outer", "O",
                           list(Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeProxy")),
                                folder("Deleted by Plovermantle", "G", list()),
                                bookmark("Second", "https://second.example/", "2")))))));
    // A type Safari does not use skips the entry; a deletion folder deeper
    // down is an ordinary folder.
    const std::vector<BookmarkNode> expected{
        record("bookmark_bar:first.example", "First", "https://first.example/", 0),
        folderRecord("other:Outer", "Outer", 0),
        folderRecord("other:Outer:Deleted by Plovermantle", "Deleted by Plovermantle", 0, "other:Outer"),
        record("other:Outer:second.example", "Second", "https://second.example/", 1, "other:Outer"),
    };
    EXPECT_EQ(describe(read(tree)), describe(expected));
}

// A folder without Children reads like one with an empty list. A Title that is a dictionary counts
// as missing, and so does a URIDictionary that is a list, so the last leaf has an empty title and
// no address and takes the bare key "bookmark_bar:".
TEST_F(SafariReader, TitlesFallBackToTheUriDictionaryThenEmpty)
{
    const auto tree = root(list(folder(
        "BookmarksBar", "B",
        list(Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeList")).with("Children", list()),
             Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeList")),
             Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
                 .with("URIDictionary", Dict().with("title", QStringLiteral("From URI"))),
             Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
                 .with("Title", QStringLiteral("Title wins"))
                 .with("URIDictionary", Dict().with("title", QStringLiteral("Not this")))
                 .with("URLString", QStringLiteral("https://x.example/")),
             Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
                 .with("Title", Dict())
                 .with("URIDictionary", list())))));
    // The empty folders are numbered after the bookmark of their title.
    const std::vector<BookmarkNode> expected{
        folderRecord("bookmark_bar::dup1", "", 0),
        folderRecord("bookmark_bar::dup2", "", 1),
        record("bookmark_bar:From URI", "From URI", std::nullopt, 2),
        record("bookmark_bar:x.example", "Title wins", "https://x.example/", 3),
        record("bookmark_bar:", "", std::nullopt, 4),
    };
    EXPECT_EQ(describe(read(tree)), describe(expected));
}

TEST_F(SafariReader, TextsLoseTheirNulCharacters)
{
    // A text that is not plain ASCII is kept as UTF-16, U+0000 included.
    const QString nul(QChar(0));
    const QString cafe = QString::fromUtf8("caf\u00e9");
    // A hand-built binary plist, so that strings can hold U+0000, which the tree helpers are not
    // used for here.
    test::writeFile(path(), binaryList({
        dictObject({1}, {2}),                                // 0: the root
        stringObject("Children"),                            // 1
        arrayObject({3}),                                    // 2
        dictObject({4, 1}, {5, 6}),                          // 3: the bar
        stringObject("Title"),                               // 4
        stringObject("BookmarksBar"),                        // 5
        arrayObject({7}),                                    // 6
        dictObject({8, 4, 9}, {10, 11, 12}),                 // 7: a bookmark
        stringObject("WebBookmarkType"),                     // 8
        stringObject("URLString"),                           // 9
        stringObject("WebBookmarkTypeLeaf"),                 // 10
        stringObject(cafe + nul + "!"),                      // 11
        stringObject("https://x.example/" + nul + cafe),     // 12
    }));
    // Every NUL is removed from both strings, and the id is built from the cleaned address:
    // "café\0!" becomes the title "café!", and the address loses the NUL before "café".
    EXPECT_EQ(describe(SafariParser(path(), SafariParser::kDefaultProfile).read()),
              describe({record("bookmark_bar:x.example/" + cafe, cafe + "!", "https://x.example/" + cafe, 0)}));
}

struct ShapeCase {
    const char *name;
    // A function rather than a built tree, so each run builds its own PlistNode.
    std::function<PlistNode()> tree;
    std::vector<BookmarkNode> expected;
    friend void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }
};

class SafariReaderShapes : public SafariReader, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SafariReaderShapes, ReadsWhatItCan)
{
    EXPECT_EQ(describe(read(GetParam().tree())), describe(GetParam().expected));
}

// Puts children into the bar of a well-formed root, so only the children's shape varies.
PlistNode barWith(PlistNode children)
{
    return root(list(folder("BookmarksBar", "B", std::move(children))));
}

// A wrong type at the root or among the top-level entries gives an empty read, not an error. In
// topLevelHoldsAString, even the well-formed bar beside the stray string is dropped. Inside a
// folder, a stray string costs only that folder's children: Mixed is kept, with none, and B still
// takes position 1. A non-string URLString leaves no address, so the title becomes the key. A
// leaf's Children are never read.
INSTANTIATE_TEST_SUITE_P(Cases, SafariReaderShapes, ::testing::Values(
    ShapeCase{"rootIsAnArray", [] { return list(folder("BookmarksBar", "B", list(bookmark("A", "https://a/", "A")))); }, {}},
    ShapeCase{"rootIsAString", [] { return PlistNode::text("BookmarksBar"); }, {}},
    ShapeCase{"noChildren", [] { return Dict().with("Title", QStringLiteral("")); }, {}},
    ShapeCase{"childrenIsADictionary", [] { return Dict().with("Children", barWith(list())); }, {}},
    ShapeCase{"topLevelHoldsAString",
              [] { return root(list(folder("BookmarksBar", "B", list(bookmark("A", "https://a/", "A"))), PlistNode::text("x"))); },
              {}},
    ShapeCase{"neitherBarNorMenu", [] { return root(list(folder("History", "H", list(bookmark("A", "https://a/", "A"))))); }, {}},
    ShapeCase{"folderHoldsAString",
              [] { return barWith(list(folder("Mixed", "F", list(bookmark("A", "https://a/", "A"), PlistNode::text("x"))),
                                       bookmark("B", "https://b/", "B"))); },
              {folderRecord("bookmark_bar:Mixed", "Mixed", 0), record("bookmark_bar:b", "B", "https://b/", 1)}},
    ShapeCase{"barChildrenIsAString", [] { return root(list(Dict().with("Title", QStringLiteral("BookmarksBar")).with("Children", QStringLiteral("x")))); }, {}},
    ShapeCase{"urlNotAString",
              [] { return barWith(list(Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
                                           .with("Title", QStringLiteral("T")).with("URLString", list()))); },
              {record("bookmark_bar:T", "T", std::nullopt, 0)}},
    ShapeCase{"leafChildrenNotRead",
              [] { return barWith(list(Dict().with("WebBookmarkType", QStringLiteral("WebBookmarkTypeLeaf"))
                                           .with("Title", QStringLiteral("T"))
                                           .with("Children", list(bookmark("A", "https://a/", "A"))))); },
              {record("bookmark_bar:T", "T", std::nullopt, 0)}}
), [](const auto &info) { return std::string(info.param.name); });

class SafariReaderBadFiles : public SafariReader, public ::testing::WithParamInterface<BadPlist> {};

// Only the failure is fixed here: any Error with a non-empty description passes.
TEST_P(SafariReaderBadFiles, FailWithAnError)
{
    test::writeFile(path(), GetParam().bytes());
    try {
        SafariParser(path(), SafariParser::kDefaultProfile).read();
        FAIL() << "read succeeded";
    } catch (const Error &error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SafariReaderBadFiles, ::testing::ValuesIn(badPlists()),
                         [](const auto &info) { return std::string(info.param.name); });

// Files nested exactly kMaxDepth deep, in both encodings, read without error and give no
// bookmarks.
TEST_F(SafariReader, ReadsNestingUpToTheLimit)
{
    for (const QByteArray &bytes : {nestedXml(PlistNode::kMaxDepth), nestedBinary(PlistNode::kMaxDepth)}) {
        test::writeFile(path(), bytes);
        EXPECT_TRUE(SafariParser(path(), SafariParser::kDefaultProfile).read().empty());
    }
}

TEST_F(SafariReader, MissingFileIsAnError)
{
    EXPECT_THROW(SafariParser(path("absent.plist"), SafariParser::kDefaultProfile).read(), Error);
}

TEST_F(SafariReader, AFifoFailsWithoutWaiting)
{
    const test::Fifo fifo(path());
    // errorWithoutWaiting returns the error's text, so the read must refuse the FIFO by its file
    // type instead of blocking on an open or a read.
    EXPECT_EQ(test::errorWithoutWaiting([&] { SafariParser(path(), SafariParser::kDefaultProfile).read(); }, {path()}),
              QStringLiteral("Could not read %1: it is a FIFO, not a regular file").arg(path()));
}

TEST_F(SafariReader, ReadsHugeTexts)
{
    // An 8 Mi-character title and an address over 1 Mi characters must come back unchanged, so
    // nothing in the read truncates long strings.
    const QString title = QString(8 * 1024 * 1024, QLatin1Char('t'));
    const QString url = QStringLiteral("https://long.example/") + QString(1024 * 1024, QLatin1Char('p'));
    const auto nodes = read(barWith(list(bookmark(title, url, "H"))));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].title, title);
    EXPECT_EQ(nodes[0].url, url);
}

} // namespace
