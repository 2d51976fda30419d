// The stored form of a profile's rows: whatever a row holds comes back as it
// was, and bytes that are not such rows fail instead of giving other rows.
#include "base/Error.h"
#include "store/ObservedRowsCodec.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Builds a row holding a record whose type follows `url`. Any engaged url, even an empty one,
// makes a leaf, and no url makes a folder.
ObservedRow shown(const QString &id, const QString &title, std::optional<QString> url, std::optional<QString> parent,
                  int index)
{
    return ObservedRow{BookmarkNodeRecord{id, title, url, url ? BookmarkType::leaf : BookmarkType::folder,
                                          std::move(parent), index}};
}

TEST(ObservedRowsCodecTest, EveryRowComesBackAsItWas)
{
    // Eight characters, four of them outside ASCII, repeated forty times give a title of 320
    // characters.
    const QString longTitle = QString("Ünïcödé ").repeated(40); // its length takes two bytes
    // The keys cover edge cases: no parent, an empty title, an empty url on a leaf, an index past
    // 16 bits, a negative index, a parent id that extends the row's own id, a default row with no
    // record, and an empty key.
    const ObservedRows rows = {
        {"S:other:a.com", shown("S:other:a.com", "A", "https://a.com/", std::nullopt, 0)},
        {"S:bookmark_bar:News", shown("S:bookmark_bar:News", "", std::nullopt, std::nullopt, 3)},
        {"S:bookmark_bar:News:b.com", shown("S:bookmark_bar:News:b.com", longTitle, "", "S:bookmark_bar:News", 70000)},
        {"S:other:moved", shown("S:other:moved", "Moved", "https://m.com/", "S:bookmark_bar:News", -2)},
        {"S:other:x:dup1", shown("S:other:x:dup1", "X", "https://x.com/", "S:other:x:dup1:", 1)},
        {"S:other:lacked", ObservedRow{}},
        {"", ObservedRow{}},
    };
    // Decoding the encoded map must give back equal keys and rows. The empty map must decode to an
    // empty map, not fail.
    EXPECT_EQ(observed_rows::decode(observed_rows::encode(rows)), rows);
    EXPECT_TRUE(observed_rows::decode(observed_rows::encode(ObservedRows())).isEmpty());

    // A state kept whole: a row per node, with its own record.
    NodeMap state;
    state.insert("S:bookmark_bar:News:b.com", BookmarkNode{"S:bookmark_bar:News:b.com", longTitle, "https://b.com/",
                                                           BookmarkType::leaf, "S:bookmark_bar:News", {}, "S", 4});
    state.insert("S:other", BookmarkNode{"S:other", "Folder", std::nullopt, BookmarkType::folder, std::nullopt, {}, "S", 0});
    ObservedRows whole;
    for (const BookmarkNode &node : std::as_const(state))
        whole.insert(node.id, ObservedRow{BookmarkNodeRecord::from(node)});
    // encodeWhole takes the nodes themselves. The expected map is built as one row per node, keyed
    // by its id, from BookmarkNodeRecord::from.
    EXPECT_EQ(observed_rows::decode(observed_rows::encodeWhole(state)), whole);

    // Edits: a row, or none any more.
    const ObservedEdits edits = {
        {"S:other:a.com", shown("S:other:a.com", "A", "https://a.com/", std::nullopt, 0)},
        {"S:other:lacked", ObservedRow{}},
        {"S:other:gone", std::nullopt},
    };
    // A nullopt edit stands for a row that is gone. The same bytes must round-trip through
    // decodeEdits, yet throw when passed to decode.
    EXPECT_EQ(observed_rows::decodeEdits(observed_rows::encode(edits)), edits);
    EXPECT_THROW(observed_rows::decode(observed_rows::encode(edits)), Error) << "rows have no row that is none";
}

TEST(ObservedRowsCodecTest, BytesThatAreNotRowsFail)
{
    // A valid two-row encoding, used as the base for the cases made by cutting, extending or
    // altering it.
    const QByteArray good = observed_rows::encode(ObservedRows{
        {"S:bookmark_bar:News:b.com", shown("S:bookmark_bar:News:b.com", "B", "https://b.com/", "S:bookmark_bar:News", 1)},
         {"S:other:lacked", ObservedRow{}}});
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The first five cases either give no bytes or alter or trim the valid bytes. The rest are
    // short hand-built byte strings, each named for what is wrong with it.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"another form", QByteArray(1, '\x02') + good.mid(1)},
        {"cut short", good.left(good.size() - 1)},
        {"cut in a text", good.left(10)},
        {"more after the rows", good + '\0'},
        {"more rows than bytes", QByteArray("\x01\xFF\xFF\x03", 4)},
        {"a text longer than the rest", QByteArray("\x01\x01\x7F", 3)},
        {"an unknown flag", QByteArray("\x01\x01\x01x\x40", 5)},
        {"values of a row without a record", QByteArray("\x01\x01\x01x\x02", 5)},
        {"a parent as long as the id", QByteArray("\x01\x01\x01x\x11\x01t\x01\x00", 9)},
        {"an index beyond 32 bits", QByteArray("\x01\x01\x01x\x01\x01t\xFF\xFF\xFF\xFF\x7F", 12)},
        {"a number beyond 64 bits", QByteArray("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11)},
    };
    // Every case must throw Error rather than return any rows. The trace names the case that
    // failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(observed_rows::decode(c.bytes), Error);
    }
}

} // namespace
