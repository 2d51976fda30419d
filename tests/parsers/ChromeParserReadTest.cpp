/*
 * Runs ChromeParser::read over Chromium-format Bookmarks files, either built with the ChromeFiles
 * helpers or copied from test data, and checks the flat node list it returns: path ids, titles,
 * addresses, parents, sibling indices and times. The fixture writes each content to one temporary
 * Bookmarks path and installs a ManualClock, which gives the time of reading when a date cannot be
 * parsed. TearDown uninstalls the clock again. Parameterized suites cover date strings and
 * malformed files; each malformed file must fail the whole read with a ChromeParser Error that
 * names the path.
 */
#include "ChromeFiles.h"
#include "Fifo.h"
#include "TestSupport.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/ChromeParser.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plovermantle;
namespace cf = plovermantle::test::chrome;

namespace {

using Shapes = std::vector<cf::Shape>;
constexpr auto folderType = BookmarkType::folder;
constexpr auto leafType = BookmarkType::leaf;

class ChromeRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setClock(&clock);
    }
    void TearDown() override { setClock(nullptr); }

    // Each call overwrites the same path, so one test can read several contents in turn.
    std::vector<BookmarkNode> read(const QByteArray &content)
    {
        test::writeFile(path, content);
        return ChromeParser(path).read();
    }

    QTemporaryDir dir;
    // dir is declared first and so is constructed first, which means filePath is taken from an
    // existing temporary directory.
    QString path = dir.filePath("Bookmarks");
    ManualClock clock;
};

TEST_F(ChromeRead, ChromiumFile)
{
    const QString live = test::copyData("chromium/Bookmarks.json", dir.path(), "Bookmarks");
    const std::vector<BookmarkNode> nodes = ChromeParser(live).read();
    // A folder id joins the root name and each folder title with colons. That id is then the
    // parentId of the folder's children.
    const QString sub = QString::fromUtf8("bookmark_bar:Dev folder:Sub ünïcødé 日本 😀");
    EXPECT_EQ(cf::shapes(nodes), (Shapes{
        {"bookmark_bar:Dev folder", "Dev folder", {}, folderType, {}, 0},
        {"bookmark_bar:Dev folder:example.com", "Example", "https://example.com/", leafType, "bookmark_bar:Dev folder", 0},
        {sub, QString::fromUtf8("Sub ünïcødé 日本 😀"), {}, folderType, "bookmark_bar:Dev folder", 1},
        {sub + ":example.org/a?b=1&c=%20#frag", "Query &amp; \"quotes\"", "https://example.org/a?b=1&c=%20#frag",
         leafType, sub, 0},
        {"bookmark_bar:localhost", "Top level", "http://localhost:8080/", leafType, {}, 1},
        {"other:empty-title.example", "", "https://empty-title.example/", leafType, {}, 0},
        {QString::fromUtf8("other:xn--bcher-kva.example/päth"), "IDN", "https://xn--bcher-kva.example/p%C3%A4th",
         leafType, {}, 1},
    }));
    // "date_modified" when present, else "date_added".
    EXPECT_EQ(nodes[0].mtime, QDateTime::fromMSecsSinceEpoch(13441732964240928 / 1000 - 11644473600000, Qt::UTC));
    // Chromium times count microseconds from 1601-01-01 UTC. Dividing by 1000 gives milliseconds,
    // and subtracting 11644473600000, the milliseconds from 1601 to 1970, gives the Unix epoch
    // value.
    EXPECT_EQ(nodes[1].mtime, QDateTime::fromMSecsSinceEpoch(13441732964228792 / 1000 - 11644473600000, Qt::UTC));
    // Reading sets no profile set id on any node.
    for (const BookmarkNode &node : nodes)
        EXPECT_FALSE(node.profileSetId);
}

TEST_F(ChromeRead, EmptyRoots)
{
    // An empty cf::file yields no nodes. So do roots that have id, name, type and date_added but
    // no children key at all.
    EXPECT_TRUE(read(cf::file({})).empty());
    EXPECT_TRUE(read(R"({"roots": {
        "bookmark_bar": {"id": "1", "name": "", "type": "folder", "date_added": "0"},
        "other": {"id": "2", "name": "", "type": "folder", "date_added": "0"},
        "synced": {"id": "3", "name": "", "type": "folder", "date_added": "0"}}})").empty());
}

TEST_F(ChromeRead, TraversalOrderAcrossRoots)
{
    const auto nodes = read(cf::file({cf::folder("4", "F", {cf::leaf("5", "a", "https://a.example/")}),
                                      cf::leaf("6", "b", "https://b.example/")},
                                     {cf::leaf("7", "c", "https://c.example/")},
                                     {cf::leaf("8", "d", "https://d.example/")}));
    std::vector<QString> ids;
    for (const BookmarkNode &node : nodes)
        ids.push_back(node.id);
    // The order is depth-first pre-order: a folder comes before its contents, and the roots follow
    // as bookmark_bar, then other, then synced.
    EXPECT_EQ(ids, (std::vector<QString>{"bookmark_bar:F", "bookmark_bar:F:a.example", "bookmark_bar:b.example",
                                         "other:c.example", "synced:d.example"}));
}

TEST_F(ChromeRead, DeletionFolderSkippedOnlyAtTheTopAndTakesNoPosition)
{
    const QString deleted = "Deleted by Plovermantle";
    // The deletion-titled folder in the bar sits inside F, so it reads as an ordinary folder. The
    // one directly in other is dropped with everything under it.
    const auto nodes = read(cf::file(
        {cf::folder("4", "F", {cf::folder("5", deleted, {cf::leaf("6", "kept", "https://kept.example/")})})},
        {cf::folder("7", deleted, {cf::leaf("8", "gone", "https://gone.example/")}),
         cf::leaf("9", "after", "https://after.example/"), cf::leaf("10", "next", "https://next.example/")}));
    // after gets index 0 because the dropped folder takes no position among other's children.
    EXPECT_EQ(cf::shapes(nodes), (Shapes{
        {"bookmark_bar:F", "F", {}, folderType, {}, 0},
        {"bookmark_bar:F:" + deleted, deleted, {}, folderType, "bookmark_bar:F", 0},
        {"bookmark_bar:F:" + deleted + ":kept.example", "kept", "https://kept.example/", leafType,
         "bookmark_bar:F:" + deleted, 0},
        {"other:after.example", "after", "https://after.example/", leafType, {}, 0},
        {"other:next.example", "next", "https://next.example/", leafType, {}, 1},
    }));
}

TEST_F(ChromeRead, RepeatedKeysGetDupSuffixes)
{
    // The three x.example addresses differ in scheme, www prefix, letter case and trailing slash,
    // yet they share one key, so the second and third get dup suffixes. The second G becomes
    // G:dup1, and its children build on that id. Folder a's child b would repeat the id of the
    // folder titled a:b, so suffixes are decided on the whole id, not only among siblings.
    const auto nodes = read(cf::file({
        cf::folder("4", "F", {cf::leaf("5", "one", "https://x.example/"), cf::leaf("6", "two", "http://www.x.example"),
                              cf::leaf("7", "three", "https://X.example/")}),
        cf::folder("8", "G", {cf::leaf("9", "elsewhere", "https://x.example/")}),
        cf::folder("10", "G", {cf::leaf("11", "in second G", "https://y.example/")}),
        cf::folder("12", "a:b"),
        cf::folder("13", "a", {cf::folder("14", "b")}),
    }));
    std::vector<QString> ids;
    for (const BookmarkNode &node : nodes)
        ids.push_back(node.id);
    EXPECT_EQ(ids, (std::vector<QString>{
        "bookmark_bar:F", "bookmark_bar:F:x.example", "bookmark_bar:F:x.example:dup1", "bookmark_bar:F:x.example:dup2",
        "bookmark_bar:G", "bookmark_bar:G:x.example", "bookmark_bar:G:dup1", "bookmark_bar:G:dup1:y.example",
        "bookmark_bar:a:b", "bookmark_bar:a", "bookmark_bar:a:b:dup1"}));
    // nodes[7] is the child of the second G, so its parentId carries the suffix.
    EXPECT_EQ(nodes[7].parentId, "bookmark_bar:G:dup1");
}

TEST_F(ChromeRead, TypeAndAddressAreIndependent)
{
    // A url entry with no url key gets no address and is keyed by its title.
    QJsonObject urlWithoutAddress = cf::leaf("4", "no address", "");
    urlWithoutAddress.remove("url");
    QJsonObject folderWithAddress = cf::folder("5", "folder with address");
    // A folder's address is read and used for its key, while its type stays folder.
    folderWithAddress["url"] = "https://f.example/";
    QJsonObject leafWithChildren = cf::leaf("6", "parent leaf", "https://p.example/");
    leafWithChildren["children"] = QJsonArray{cf::leaf("7", "child", "https://c.example/")};
    // The leaf's child is not listed, and the three entries keep indices 0, 1 and 2.
    const auto nodes = read(cf::file({urlWithoutAddress, folderWithAddress, leafWithChildren}));
    // Chromium reads the children of a folder only.
    EXPECT_EQ(cf::shapes(nodes), (Shapes{
        {"bookmark_bar:no address", "no address", {}, leafType, {}, 0},
        {"bookmark_bar:f.example", "folder with address", "https://f.example/", folderType, {}, 1},
        {"bookmark_bar:p.example", "parent leaf", "https://p.example/", leafType, {}, 2},
    }));
}

// Roots in another order, and keys given twice (the last one counts), read
// as the same file in the order Chromium writes it.
TEST_F(ChromeRead, RootsInAnyOrderAndRepeatedKeys)
{
    // Builds one entry as raw JSON text so that keys can be repeated, which a QJsonObject cannot
    // hold. Every entry has id 9, a null url makes a folder, and more is appended before the
    // closing brace.
    const auto entry = [](const char *name, const char *url, const QByteArray &more = {}) {
        return QByteArray(R"({"id":"9","date_added":"0","type":")") + (url ? "url" : "folder") + R"(","name":")" + name
            + '"' + (url ? QByteArray(R"(,"url":")") + url + '"' : QByteArray()) + more + '}';
    };
    const auto root = [](const QByteArray &children) {
        return R"({"id":"1","date_added":"0","type":"folder","name":"r","children":[)" + children + "]}";
    };
    // F has two children arrays, and only the second one, holding kept, may count.
    const QByteArray folder = entry("F", nullptr, R"(,"children":[)" + entry("lost", "https://lost.example/") + R"(],)"
                                                     R"("children":[)" + entry("kept", "https://kept.example/") + "]");
    const QByteArray bar = root(entry("A", "https://a.example/") + ',' + folder);
    const QByteArray other = root(entry("B", "https://b.example/", R"(,"name":"B2")"));
    const QByteArray synced = root(entry("C", "https://c.example/"));
    const Shapes expected{
        {"bookmark_bar:a.example", "A", "https://a.example/", leafType, {}, 0},
        {"bookmark_bar:F", "F", {}, folderType, {}, 1},
        {"bookmark_bar:F:kept.example", "kept", "https://kept.example/", leafType, "bookmark_bar:F", 0},
        {"other:b.example", "B2", "https://b.example/", leafType, {}, 0},
        {"synced:c.example", "C", "https://c.example/", leafType, {}, 0},
    };
    const QByteArray gone = root(entry("Gone", "https://gone.example/"));
    // There are four layouts. The first is Chromium's order and the second reverses the roots. In
    // the third, other and bookmark_bar each appear first holding Gone and are replaced by a later
    // key. In the fourth, an extra array holding X is inserted before each of the bar's children
    // arrays, including F's.
    for (const QByteArray &roots :
         {"\"bookmark_bar\":" + bar + ",\"other\":" + other + ",\"synced\":" + synced,
          "\"synced\":" + synced + ",\"other\":" + other + ",\"bookmark_bar\":" + bar,
          "\"other\":" + gone + ",\"bookmark_bar\":" + gone + ",\"other\":" + other + ",\"synced\":" + synced
              + ",\"bookmark_bar\":" + bar,
          "\"bookmark_bar\":" + QByteArray(bar).replace(R"("children":[)", R"("children":[)" + entry("X", "https://x.example/") + R"(],"children":[)")
              + ",\"other\":" + other + ",\"synced\":" + synced}) {
        // The layout goes into the failure message, so a failing case shows which one it was.
        EXPECT_EQ(cf::shapes(read("{\"roots\":{" + roots + "}}")), expected) << roots.toStdString();
    }
}

TEST_F(ChromeRead, TextsAreNormalizedToNfc)
{
    // This is e followed by a combining acute accent: two code points that NFC composes into one.
    const QString decomposed = QString::fromUtf8("Cafe\xcc\x81");
    // The address uses the decomposed form too, so both the id and the url must show the composed
    // é.
    const auto nodes = read(cf::file({cf::folder("4", decomposed), cf::leaf("5", "x", "https://xn--caf-dma.example/" + decomposed)}));
    EXPECT_EQ(nodes[0].title, QString::fromUtf8("Café"));
    EXPECT_EQ(nodes[0].id, QString::fromUtf8("bookmark_bar:Café"));
    EXPECT_EQ(nodes[1].url, QString::fromUtf8("https://xn--caf-dma.example/Café"));
}

TEST_F(ChromeRead, TextsLoseTheirNulCharacters)
{
    const QString nul(QChar(0));
    // NUL characters at the start, middle and end are dropped from the title, from the url and
    // from the id built from them.
    const auto nodes = read(cf::file({cf::folder("4", "Fol" + nul + "der",
                                                 {cf::leaf("5", nul + "Title" + nul, "https://x.example/a" + nul + "b")})}));
    EXPECT_EQ(cf::shapes(nodes), (Shapes{
        {"bookmark_bar:Folder", "Folder", {}, folderType, {}, 0},
        {"bookmark_bar:Folder:x.example/ab", "Title", "https://x.example/ab", leafType, "bookmark_bar:Folder", 0},
    }));
}

// Chromium 156 loads such a file and shows each invalid sequence as U+FFFD:
// one for the longest start of a valid sequence, else one a byte.
TEST_F(ChromeRead, InvalidUtf8ReadsAsInChromium)
{
    // Each pair holds the raw title bytes and the title expected after reading. In the last pair,
    // the JSON escape still decodes normally next to the invalid byte.
    const std::vector<std::pair<QByteArray, QString>> titles = {
        {"Caf\xe9 latin1", u"Caf\uFFFD latin1"_qs},
        {"lone \x80 continuation", u"lone \uFFFD continuation"_qs},
        {"cut \xe6\x97 short", u"cut \uFFFD short"_qs},
        {"overlong \xc0\xaf", u"overlong \uFFFD\uFFFD"_qs},
        {"surrogate \xed\xa0\x80", u"surrogate \uFFFD\uFFFD\uFFFD"_qs},
        {"beyond \xf4\x90\x80\x80", u"beyond \uFFFD\uFFFD\uFFFD\uFFFD"_qs},
        {"at the end \xf0\x9f\x98", u"at the end \uFFFD"_qs},
        {"escaped \\u00e9 then \xff", u"escaped \u00e9 then \uFFFD"_qs},
    };
    // Placeholder titles title0, title1 and so on go in first, because a QJsonObject only holds
    // valid text. The raw bytes replace them in the serialized file afterwards.
    QJsonArray entries;
    for (size_t i = 0; i < titles.size(); ++i)
        entries.append(cf::leaf(QString::number(4 + i), QStringLiteral("title%1").arg(i), QStringLiteral("https://e%1.example/").arg(i)));
    entries.append(cf::leaf("20", "address", "https://x.example/a"));
    QByteArray file = cf::file(entries);
    for (size_t i = 0; i < titles.size(); ++i)
        file.replace(QStringLiteral("\"title%1\"").arg(i).toUtf8(), '"' + titles[i].first + '"');
    // The last entry's address and every entry's guid key also get an invalid byte. A damaged key
    // name must not stop the read.
    file.replace("https://x.example/a", "https://x.example/a\xff");
    file.replace("\"guid\"", "\"gu\xffid\"");

    const auto nodes = read(file);
    // The read gives one node per title plus the address entry, in file order.
    ASSERT_EQ(nodes.size(), titles.size() + 1);
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(nodes[i].title, titles[i].second) << i;
    EXPECT_EQ(nodes.back().url, u"https://x.example/a\uFFFD"_qs);
}

struct DateCase {
    const char *name;
    QString dateModified;
    QDateTime expected; // invalid: the time of reading
    friend void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }
};

// Inherits ChromeRead's temporary file and installed clock.
class WebKitDates : public ChromeRead, public ::testing::WithParamInterface<DateCase> {};

TEST_P(WebKitDates, GiveTheModificationTime)
{
    QJsonObject entry = cf::leaf("4", "x", "https://x.example/");
    // A valid date_added is present, so the failing cases show that an unparsable date_modified
    // falls back to the clock, not to date_added.
    entry["date_added"] = "13000000000000000";
    entry["date_modified"] = GetParam().dateModified;
    const auto nodes = read(cf::file({entry}));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].mtime, GetParam().expected.isValid() ? GetParam().expected : clock.now());
}

// A value parses when it has an optional leading sign and decimal digits within the signed 64-bit
// range. The largest value truncates to 9223372036854775 ms, and -1000 µs is one millisecond
// before 1601. One past the range, an empty string, a trailing letter, a leading space, two signs
// and a lone sign all give the time of reading.
INSTANTIATE_TEST_SUITE_P(Cases, WebKitDates, ::testing::Values(
    DateCase{"knownTime", "13350000000000000", QDateTime(QDate(2024, 1, 17), QTime(21, 20), Qt::UTC)},
    DateCase{"plusSign", "+13350000000000000", QDateTime(QDate(2024, 1, 17), QTime(21, 20), Qt::UTC)},
    DateCase{"zero", "0", QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC)},
    DateCase{"negative", "-1000", QDateTime(QDate(1600, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
    DateCase{"largest", "9223372036854775807", QDateTime::fromMSecsSinceEpoch(9223372036854775 - 11644473600000, Qt::UTC)},
    DateCase{"tooLarge", "9223372036854775808", {}},
    DateCase{"empty", "", {}},
    DateCase{"letter", "1335000000000000a", {}},
    DateCase{"space", " 13350000000000000", {}},
    DateCase{"twoSigns", "+-1", {}},
    DateCase{"signOnly", "-", {}}
), [](const auto &info) { return std::string(info.param.name); });

struct BadFileCase {
    const char *name;
    QByteArray content;
    const char *inDescription;
    friend void PrintTo(const BadFileCase &c, std::ostream *os) { *os << c.name; }
};

// QByteArray::replace changes every occurrence. A pattern that matches nothing is caught by the
// first assertion of FailTheRead.
QByteArray withChange(QByteArray content, const QByteArray &from, const QByteArray &to)
{
    return content.replace(from, to);
}

// Builds an array nesting levels deep; for example, nested(2) is [[]].
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// Bad files: each fails the read as a whole with an error that says why.
std::vector<BadFileCase> badFiles()
{
    // A valid file with one folder holding one bookmark, which most cases alter.
    const QByteArray good = cf::file({cf::folder("4", "F", {cf::leaf("5", "x", "https://x.example/")})});
    // The cases run from text that is not JSON to valid JSON without the expected structure. In
    // tooDeepAfterAString, the 600 brackets inside the string are text, and only the following
    // arrays count toward the depth.
    return {
        {"empty", "", "not valid JSON"},
        {"notJson", "Bookmarks", "not valid JSON"},
        {"truncated", good.left(good.size() / 2), "not valid JSON"},
        {"invalidUtf8OutsideAString", withChange(good, "\"F\"", "\xff\"F\""), "not valid JSON"},
        {"trailingGarbage", good + "}", "not valid JSON"},
        {"topLevelArray", "[]", "top level is not an object"},
        {"noRoots", R"({"version": 1})", "\"roots\" is missing"},
        {"rootsNotObject", R"({"roots": []})", "\"roots\" is not an object"},
        {"noSynced", withChange(good, "\"synced\"", "\"mobile\""), "\"synced\" is missing"},
        {"entryWithoutDateAdded", withChange(good, "\"date_added\":\"13350000000000000\",\"date_last_used\"", "\"date_last_used\""), "\"date_added\" is missing"},
        {"rootWithoutId", withChange(good, "\"id\":\"3\"", "\"idx\":\"3\""), "\"id\" is missing"},
        {"idIsNumber", withChange(good, "\"id\":\"5\"", "\"id\":5"), "\"id\" is not a string"},
        {"urlIsNumber", withChange(good, "\"url\":\"https://x.example/\"", "\"url\":7"), "\"url\" is not a string"},
        {"childrenIsObject", withChange(good, "\"children\":[]", "\"children\": {}"), "\"children\" is not an array"},
        {"entryIsString", withChange(good, "\"children\":[]", "\"children\": [\"x\"]"), "entry is not an object"},
        // The top object and 511 arrays are 512 levels: the most a file may nest.
        {"nestingAtTheLimit", "{\"x\": " + nested(511) + "}", "\"roots\" is missing"},
        {"tooDeep", "{\"x\": " + nested(512) + "}", "nests deeper than 512"},
        {"tooDeepAfterAString", "{\"x\": \"" + QByteArray(600, '[') + "\", \"y\": " + nested(600) + "}",
         "nests deeper than 512"},
    };
}

class BadFiles : public ChromeRead, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, FailTheRead)
{
    // Guards against a replacement that matched nothing and left the good file, which would read
    // without error.
    ASSERT_NE(GetParam().content, cf::file({cf::folder("4", "F", {cf::leaf("5", "x", "https://x.example/")})}))
        << "the case changes nothing";
    // A caught Error is checked for the parser's domain, the reason and the file path. An
    // exception of any other type escapes and fails the test.
    try {
        read(GetParam().content);
        FAIL() << "the read succeeded";
    } catch (const Error &error) {
        EXPECT_EQ(error.domain(), "ChromeParser");
        EXPECT_TRUE(error.description().contains(GetParam().inDescription)) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFiles, ::testing::ValuesIn(badFiles()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChromeRead, MissingFileFails)
{
    // A path that does not exist throws rather than returning no nodes.
    EXPECT_THROW(ChromeParser(dir.filePath("none")).read(), Error);
}

TEST_F(ChromeRead, AFifoFailsWithoutWaiting)
{
    // Opening a FIFO for reading blocks while it has no writer. The read must return this error
    // instead of hanging.
    const test::Fifo fifo(path);
    EXPECT_EQ(test::errorWithoutWaiting([&] { ChromeParser(path).read(); }, {path}),
              QStringLiteral("Cannot read %1: it is a FIFO, not a regular file").arg(path));
}

} // namespace
