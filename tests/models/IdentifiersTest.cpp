/*
 * Tests how bookmark identity texts are derived. An address becomes a lowercase key without
 * scheme, www, credentials, port or trailing slashes. A hub id loses its set prefix to become a
 * path id. Path ids are built from root, folder titles and keys, with repeats numbered ":dupN" and
 * split apart again. Titles are composed canonically.
 */
#include "models/Identifiers.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Each case carries a name that PrintTo and the suite's name lambda use in place of the texts.
struct UrlCase {
    const char *name;
    QString input;
    QString key;
    friend void PrintTo(const UrlCase &c, std::ostream *os) { *os << c.name; }
};

class NormalizeUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(NormalizeUrl, GivesTheKey)
{
    EXPECT_EQ(normalizeURL(GetParam().input), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeUrl, ::testing::Values(
    UrlCase{"https", "https://example.com/path", "example.com/path"},
    UrlCase{"http", "http://example.com/path", "example.com/path"},
    UrlCase{"schemeInCapitals", "HTTPS://example.com/path", "example.com/path"},
    UrlCase{"noScheme", "example.com/path", "example.com/path"},
    UrlCase{"www", "https://www.example.com/path", "example.com/path"},
    UrlCase{"wwwInCapitals", "https://WWW.Example.COM/path", "example.com/path"},
    UrlCase{"trailingSlash", "https://example.com/path/", "example.com/path"},
    UrlCase{"twoTrailingSlashes", "https://example.com/path//", "example.com/path"},
    UrlCase{"allInCapitals", "https://EXAMPLE.com/PATH?Q=1#FRAG", "example.com/path?q=1#frag"},
    UrlCase{"blanksAndLineBreaks", "  \n https://example.com/a \t\n", "example.com/a"},
    UrlCase{"emptyQuery", "https://example.com/a?", "example.com/a"},
    UrlCase{"emptyFragment", "https://example.com/a#", "example.com/a"},
    UrlCase{"queryAndFragment", "https://example.com/a?x=1&y=2#top", "example.com/a?x=1&y=2#top"},
    UrlCase{"hostOnly", "http://www.example.com", "example.com"},
    UrlCase{"hostOnlySlash", "https://example.com/", "example.com"},
    UrlCase{"userPasswordPort", "https://user:pw@example.com:8080/a", "example.com/a"},
    UrlCase{"percentDecodedPath", "https://example.com/a%20b", "example.com/a b"},
    UrlCase{"empty", "", ""},
    UrlCase{"blanks", "   \n ", ""},
    UrlCase{"otherScheme", "ftp://files.example.com/x", "ftp//files.example.com/x"},
    UrlCase{"javascript", "javascript:alert(1)", "javascript:alert(1)"},
    UrlCase{"unparseable", "https://exa mple.com/", "https://exa mple.com/"},
    UrlCase{"wwwOnly", "https://www.", "https://www."}
), [](const auto &info) { return std::string(info.param.name); });

// The last form shows that the whole key is lowercased, path included, and that surrounding
// whitespace is dropped before comparison.
TEST(NormalizeUrl, SameKeyForTheForms)
{
    const QString key = normalizeURL("https://www.example.com/docs/");
    for (const char *form : {"http://example.com/docs", "HTTP://WWW.EXAMPLE.COM/docs", "example.com/docs/",
                             "www.example.com/docs", " https://example.com/Docs\n"})
        EXPECT_EQ(normalizeURL(form), key) << form;
}

struct StripCase {
    const char *name;
    QString input;
    QString result;
    friend void PrintTo(const StripCase &c, std::ostream *os) { *os << c.name; }
};

class StripPrefix : public ::testing::TestWithParam<StripCase> {};

// Stripping must be idempotent: a path id fed back in comes out unchanged.
TEST_P(StripPrefix, GivesThePathId)
{
    const QString stripped = stripProfileSetPrefix(GetParam().input);
    EXPECT_EQ(stripped, GetParam().result);
    EXPECT_EQ(stripProfileSetPrefix(stripped), stripped) << "stripping twice changes nothing more";
}

// A first segment that is a lowercase root name (bookmark_bar, other, synced) marks a path id that
// is kept whole. Otherwise, a second segment that is a root marks the first as a prefix to drop.
// "SET:folder:other" stays because only the second segment is tested, and "SET:Other:x" stays
// because root names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(Cases, StripPrefix, ::testing::Values(
    StripCase{"pathIdBar", "bookmark_bar:Folder:example.com", "bookmark_bar:Folder:example.com"},
    StripCase{"pathIdOther", "other:a:b:c", "other:a:b:c"},
    StripCase{"pathIdSynced", "synced:x", "synced:x"},
    StripCase{"hubId", "8C1F-AB:bookmark_bar:Folder:x.com", "bookmark_bar:Folder:x.com"},
    StripCase{"hubIdOfRootOnly", "SET:other", "other"},
    StripCase{"noColon", "plain", "plain"},
    StripCase{"empty", "", ""},
    StripCase{"rootInCapitals", "SET:Other:x", "SET:Other:x"},
    StripCase{"rootInCapitalsFirst", "Bookmark_Bar:x", "Bookmark_Bar:x"},
    StripCase{"secondNotRoot", "SET:folder:other", "SET:folder:other"}
), [](const auto &info) { return std::string(info.param.name); });

// addTopLevel and add return a handle used as the parent of later adds, and the flag is true for
// bookmarks and false for folders. Traced: the three "example.com" children give the plain id,
// then ":dup1" and ":dup2". The second "News" becomes "News:dup1", and its child builds on that.
// The top-level title "News:example.com" meets the nested base text and continues its count as
// ":dup3". "other" counts on its own.
TEST(PathIdBuilder, RepeatsAreCountedAcrossRootsAndDepths)
{
    PathIdBuilder ids;
    const qsizetype news = ids.addTopLevel(kBookmarkBarRoot, "News", false);
    ids.add(news, "example.com", true);
    ids.add(news, "example.com", true);
    ids.add(news, "example.com", true);
    // A second folder of the same title: its children take the suffixed base.
    const qsizetype second = ids.addTopLevel(kBookmarkBarRoot, "News", false);
    ids.add(second, "example.com", true);
    // A top-level title holding ":" meets a nested folder's base text.
    ids.addTopLevel(kBookmarkBarRoot, "News:example.com", true);
    // Other roots have their own base texts.
    ids.addTopLevel(kOtherRoot, "News", false);

    EXPECT_EQ(ids.take(), (std::vector<QString>{
        "bookmark_bar:News", "bookmark_bar:News:example.com", "bookmark_bar:News:example.com:dup1",
        "bookmark_bar:News:example.com:dup2", "bookmark_bar:News:dup1", "bookmark_bar:News:dup1:example.com",
        "bookmark_bar:News:example.com:dup3", "other:News"}));
}

// Folders without any bookmark below them, which the hub drops, are numbered
// after everything the hub keeps, so a file written from the hub reads back
// with the same ids.
TEST(PathIdBuilder, FoldersWithoutBookmarksAreNumberedLast)
{
    // Kept entries are numbered first: holding becomes "A", full becomes "A:A", and the top-level
    // bookmark becomes "A:dup1". The dropped ones follow: the empty top-level folder gets ":dup2"
    // and inner gets "A:A:dup1". take still returns ids in insertion order.
    PathIdBuilder ids;
    ids.addTopLevel(kBookmarkBarRoot, "A", false);                           // empty
    const qsizetype holding = ids.addTopLevel(kBookmarkBarRoot, "A", false);
    const qsizetype inner = ids.add(holding, "A", false);                    // holds only an empty folder
    ids.add(inner, "A", false);
    const qsizetype full = ids.add(holding, "A", false);
    ids.add(full, "x.example", true);
    ids.addTopLevel(kBookmarkBarRoot, "A", true);                            // an address-less bookmark

    EXPECT_EQ(ids.take(), (std::vector<QString>{
        "bookmark_bar:A:dup2", "bookmark_bar:A", "bookmark_bar:A:A:dup1", "bookmark_bar:A:A:dup1:A",
        "bookmark_bar:A:A", "bookmark_bar:A:A:x.example", "bookmark_bar:A:dup1"}));
}

TEST(PathIdBuilder, KeyIsTheUrlKeyOrTheTitle)
{
    // With an address, the key is the normalized URL key; without one, it is the title unchanged,
    // accents included.
    EXPECT_EQ(PathIdBuilder::keyFor(QString("https://www.Example.com/"), "Title"), "example.com");
    EXPECT_EQ(PathIdBuilder::keyFor(std::nullopt, "Título"), "Título");
}

TEST(PathIdBuilder, RepeatOfSplitsTheSuffixTheNumberingWrites)
{
    // Only ":dup" followed by one to nine digits with no leading zero splits off. Anything else,
    // such as zero, "01", ten digits, a bare ":dup" or digits without the colon, leaves the whole
    // id as base with number 0.
    const std::vector<std::tuple<QString, QString, int>> cases{
        {"S:bookmark_bar:J:dup1", "S:bookmark_bar:J", 1},
        {"bookmark_bar:J:dup12", "bookmark_bar:J", 12},
        {"bookmark_bar:J:dup123456789", "bookmark_bar:J", 123456789},
        {"bookmark_bar:J", "bookmark_bar:J", 0},
        {"bookmark_bar:J:dup0", "bookmark_bar:J:dup0", 0},
        {"bookmark_bar:J:dup01", "bookmark_bar:J:dup01", 0},
        {"bookmark_bar:J:dup1234567890", "bookmark_bar:J:dup1234567890", 0},
        {"bookmark_bar:J:dup", "bookmark_bar:J:dup", 0},
        {"bookmark_bar:Jdup1", "bookmark_bar:Jdup1", 0},
        {"bookmark_bar:site.example/page7", "bookmark_bar:site.example/page7", 0},
        {"7", "7", 0},
    };
    for (const auto &[id, base, number] : cases) {
        const PathIdBuilder::Repeat repeat = PathIdBuilder::repeatOf(id);
        EXPECT_EQ(repeat.base.toString(), base) << id.toStdString();
        EXPECT_EQ(repeat.number, number) << id.toStdString();
    }
}

TEST(Nfc, ComposesCanonicallyEquivalentTexts)
{
    // A decomposed sequence must come back as its single precomposed character.
    const QString decomposed = QString::fromUtf8("Cafe\xCC\x81");
    EXPECT_EQ(nfc(decomposed), QString::fromUtf8("Caf\xC3\xA9"));
}

} // namespace
