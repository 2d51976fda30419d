/*
 * Checks the record and observed-state JSON forms together with the BrowserConfig defaults.
 * encodeObservedState must write a byte-exact stored form that decodes back to an equal map.
 * encodeObservedNodes on BookmarkNodes must give the same text as converting each node with
 * BookmarkNodeRecord::from and then encoding. Decoding throws Error on any bad member and rejects
 * a whole state when one entry is bad.
 */
#include "core/Error.h"
#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/SyncModels.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(BookmarkNodeRecord, LeavesOutAbsentMembers)
{
    // Absent url, parentId and index are omitted from the text rather than written as null.
    const BookmarkNodeRecord folder{"S:bookmark_bar:News", "News", std::nullopt, BookmarkType::folder, std::nullopt, std::nullopt};
    EXPECT_EQ(encodeRecord(folder), R"({"id":"S:bookmark_bar:News","title":"News","type":"folder"})");

    const BookmarkNodeRecord leaf{"S:bookmark_bar:News:a.com", "A", QString("https://a.com"), BookmarkType::leaf,
                                  QString("S:bookmark_bar:News"), 3};
    const BookmarkNodeRecord back = decodeRecord(encodeRecord(leaf));
    EXPECT_EQ(back, leaf);
    EXPECT_EQ(decodeRecord(encodeRecord(folder)), folder);
}

TEST(BookmarkNodeRecord, DecodesNullsAsAbsentAndIgnoresOtherMembers)
{
    // Nulls for the optional members decode as absent, and the unknown "extra" array is ignored
    // rather than failing the decode.
    const BookmarkNodeRecord record = decodeRecord(
        R"({"id":"x","title":"T","type":"leaf","url":null,"parentId":null,"index":null,"extra":[1,2]})");
    EXPECT_FALSE(record.url);
    EXPECT_FALSE(record.parentId);
    EXPECT_FALSE(record.index);
}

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

// Each text lacks a required member, holds one of the wrong JSON type, names an unknown or
// capitalized type, or is not a JSON object at all.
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

TEST(ObservedState, RoundTripsAndFailsAsAWhole)
{
    ObservedState state;
    state.insert("S:bookmark_bar:News", {"S:bookmark_bar:News", "News", std::nullopt, BookmarkType::folder, std::nullopt, 0});
    state.insert("S:bookmark_bar:News:a.com", {"S:bookmark_bar:News:a.com", "Ä", QString("https://a.com"),
                                               BookmarkType::leaf, QString("S:bookmark_bar:News"), 0});
    // A two-record map must round-trip through encode and decode, and an empty map encodes to
    // exactly "{}".
    EXPECT_EQ(decodeObservedState(encodeObservedState(state)), state);
    EXPECT_EQ(encodeObservedState({}), "{}");
    EXPECT_TRUE(decodeObservedState("{}").isEmpty());

    // The second entry has no title, so the whole state throws instead of yielding only entry "a".
    EXPECT_THROW(decodeObservedState(R"({"a":{"id":"a","title":"T","type":"leaf"},"b":{"id":"b","type":"leaf"}})"), Error);
    EXPECT_THROW(decodeObservedState("[]"), Error);
}

// The stored form stays byte for byte what it has always been: members in
// the byte order of their UTF-8 names, JSON escapes for quotes, backslashes
// and control characters only, everything else as UTF-8.
TEST(ObservedState, EncodesInItsStoredForm)
{
    const QString awkward = QString::fromUtf8("q\"b\\s/\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f)
                            + QString::fromUtf8("é€😀");
    ObservedState state;
    // These keys make UTF-8 byte order and UTF-16 order disagree, since the emoji sorts before
    // U+E000 in UTF-16 but after U+FFFF in UTF-8. The encoder must follow the byte order.
    const QStringList keys = {"b", "a", "Z", QString::fromUtf8("é"), QString(QChar(0xE000)), QString(QChar(0xFFFF)),
                              QString::fromUtf8("😀"), ""};
    for (const QString &key : keys)
        state.insert(key, {key, "T", std::nullopt, BookmarkType::folder, std::nullopt, std::nullopt});
    // Overwriting "a" gives a record whose id differs from its key and whose indexes hit both
    // 32-bit limits. Overwriting "b" fills every text with empty strings.
    state.insert("a", {"other id", awkward, awkward, BookmarkType::leaf, awkward, -2147483647 - 1});
    state.insert("b", {"b", "", QString(""), BookmarkType::leaf, QString(""), 2147483647});
    // The encoding must match the data file byte for byte and then decode back to the same map.
    EXPECT_EQ(encodeObservedState(state), test::readFile(test::dataPath("observed-state-stored-form.json")));
    EXPECT_EQ(decodeObservedState(encodeObservedState(state)), state);

    QHash<QString, BookmarkNode> nodes;
    ObservedState records;
    for (const QString &key : keys) {
        // Each node's last member is its key's length, so "" gives 0 and the emoji, two UTF-16
        // units, gives 2. Only key "a" has an address.
        const BookmarkNode node{key, awkward, key == "a" ? std::optional<QString>(awkward) : std::nullopt,
                                BookmarkType::leaf, QString("p"), QDateTime(), std::nullopt, int(key.size())};
        nodes.insert(key, node);
        records.insert(key, BookmarkNodeRecord::from(node));
    }
    // Encoding the nodes directly must produce the same text as converting each with from() first.
    EXPECT_EQ(encodeObservedNodes(nodes), encodeObservedState(records));
}

TEST(BrowserConfig, StartsDisabledWithoutSetOrHistory)
{
    // A config built from its identifying texts alone is disabled and has no profile set, sync
    // time or stored state.
    const BrowserConfig config{"org.mozilla.firefox:default", "org.mozilla.firefox", "Firefox", "default", "/p"};
    EXPECT_FALSE(config.isEnabled);
    EXPECT_FALSE(config.profileSetId);
    EXPECT_FALSE(config.lastSyncTime);
    EXPECT_FALSE(config.observedStateData);
}

} // namespace
