/*
 * Checks the JSON form of one bookmark record and of the earlier observed-state text, which maps
 * ids to records. encodeRecord writes only the members that are present, and decodeRecord reads
 * them back to an equal record. Decoding treats null as absent and skips unknown members. A
 * missing, mistyped or malformed required member makes it throw Error. decodeObservedState is
 * compared against a stored data file, and it fails as a whole when any one entry is bad.
 */
#include "base/Error.h"
#include "models/BookmarkNodeRecord.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(BookmarkNodeRecord, LeavesOutAbsentMembers)
{
    // The aggregate order is id, title, url, type, parentId, index; the folder leaves all three
    // optional members empty, so its encoding holds only id, title and type.
    const BookmarkNodeRecord folder{"S:bookmark_bar:News", "News", std::nullopt, BookmarkType::folder, std::nullopt, std::nullopt};
    EXPECT_EQ(encodeRecord(folder), R"({"id":"S:bookmark_bar:News","title":"News","type":"folder"})");

    const BookmarkNodeRecord leaf{"S:bookmark_bar:News:a.com", "A", QString("https://a.com"), BookmarkType::leaf,
                                  QString("S:bookmark_bar:News"), 3};
    // Both a record with every member and one with none must survive encode then decode unchanged.
    const BookmarkNodeRecord back = decodeRecord(encodeRecord(leaf));
    EXPECT_EQ(back, leaf);
    EXPECT_EQ(decodeRecord(encodeRecord(folder)), folder);
}

// A null optional member decodes as absent rather than failing, and the unknown "extra" member is
// skipped.
TEST(BookmarkNodeRecord, DecodesNullsAsAbsentAndIgnoresOtherMembers)
{
    const BookmarkNodeRecord record = decodeRecord(
        R"({"id":"x","title":"T","type":"leaf","url":null,"parentId":null,"index":null,"extra":[1,2]})");
    EXPECT_FALSE(record.url);
    EXPECT_FALSE(record.parentId);
    EXPECT_FALSE(record.index);
}

// PrintTo prints only the case name, so gtest reports the case by name rather than dumping the
// struct's bytes.
struct BadRecord {
    const char *name;
    const char *json;
    friend void PrintTo(const BadRecord &c, std::ostream *os) { *os << c.name; }
};

class DecodeFails : public ::testing::TestWithParam<BadRecord> {};

TEST_P(DecodeFails, WithAnError)
{
    EXPECT_THROW(decodeRecord(GetParam().json), Error);
}

// The required members are id, title and type, each as text. Type is matched case-sensitively
// against the known lowercase names. Index must be a JSON integer, so both 1.5 and "1" fail. The
// lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeFails, ::testing::Values(
    BadRecord{"missingId", R"({"title":"T","type":"leaf"})"},
    BadRecord{"missingTitle", R"({"id":"x","type":"leaf"})"},
    BadRecord{"missingType", R"({"id":"x","title":"T"})"},
    BadRecord{"idNotText", R"({"id":5,"title":"T","type":"leaf"})"},
    BadRecord{"titleNull", R"({"id":"x","title":null,"type":"leaf"})"},
    BadRecord{"typeInCapitals", R"({"id":"x","title":"T","type":"Folder"})"},
    BadRecord{"typeUnknown", R"({"id":"x","title":"T","type":"separator"})"},
    BadRecord{"urlNotText", R"({"id":"x","title":"T","type":"leaf","url":1})"},
    BadRecord{"indexNotInteger", R"({"id":"x","title":"T","type":"leaf","index":1.5})"},
    BadRecord{"indexText", R"({"id":"x","title":"T","type":"leaf","index":"1"})"},
    BadRecord{"notAnObject", R"(["x"])"},
    BadRecord{"notJson", R"({"id":)"}
), [](const auto &info) { return std::string(info.param.name); });

// Hub stores from before observed states were rows kept each as one JSON
// text; they are read once to turn them into rows.
TEST(ObservedState, TheEarlierTextDecodesAndFailsAsAWhole)
{
    // An empty object decodes to an empty map, not an error.
    EXPECT_TRUE(decodeObservedState("{}").isEmpty());
    const ObservedState state = decodeObservedState(
        R"({"S:bookmark_bar:News":{"id":"S:bookmark_bar:News","index":0,"title":"News","type":"folder"},)"
        R"("S:bookmark_bar:News:a.com":{"id":"S:bookmark_bar:News:a.com","index":0,"parentId":"S:bookmark_bar:News",)"
        R"("title":"\u00c4","type":"leaf","url":"https://a.com"}})");
    EXPECT_EQ(state.value("S:bookmark_bar:News"),
              (BookmarkNodeRecord{"S:bookmark_bar:News", "News", std::nullopt, BookmarkType::folder, std::nullopt, 0}));
    EXPECT_EQ(state.value("S:bookmark_bar:News:a.com"),
              (BookmarkNodeRecord{"S:bookmark_bar:News:a.com", QString::fromUtf8("Ä"), QString("https://a.com"),
                                  BookmarkType::leaf, QString("S:bookmark_bar:News"), 0}));

    // Only entry "b" is bad (it has no title), yet the whole text throws, so no partial state
    // comes back.
    EXPECT_THROW(decodeObservedState(R"({"a":{"id":"a","title":"T","type":"leaf"},"b":{"id":"b","type":"leaf"}})"), Error);
    EXPECT_THROW(decodeObservedState("[]"), Error);
}

// The earlier text as it was written: members in the byte order of their
// UTF-8 names, JSON escapes for quotes, backslashes and control characters
// only, everything else as UTF-8.
TEST(ObservedState, TheEarlierStoredFormReadsBack)
{
    // Puts every kind of character the stored text treats differently into one string, including
    // one outside the Basic Multilingual Plane.
    const QString awkward = QString::fromUtf8("q\"b\\s/\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f)
                            + QString::fromUtf8("é€😀");
    ObservedState state;
    // UTF-8 byte order differs from UTF-16 order for these keys. The emoji is a surrogate pair in
    // UTF-16 and sorts before U+E000, but in UTF-8 it starts with 0xF0 and sorts after U+FFFF. "Z"
    // precedes "a", and the empty key comes first.
    const QStringList keys = {"b", "a", "Z", QString::fromUtf8("é"), QString(QChar(0xE000)), QString(QChar(0xFFFF)),
                              QString::fromUtf8("😀"), ""};
    for (const QString &key : keys)
        state.insert(key, {key, "T", std::nullopt, BookmarkType::folder, std::nullopt, std::nullopt});
    // Re-inserting "a" and "b" replaces their folder records. The id "other id" differs from its
    // key, so key and record id must be kept apart. The indexes reach the 32-bit minimum and
    // maximum.
    state.insert("a", {"other id", awkward, awkward, BookmarkType::leaf, awkward, -2147483647 - 1});
    state.insert("b", {"b", "", QString(""), BookmarkType::leaf, QString(""), 2147483647});
    EXPECT_EQ(decodeObservedState(test::readFile(test::dataPath("hub/observed-state-stored-form.json"))), state);
}

} // namespace
