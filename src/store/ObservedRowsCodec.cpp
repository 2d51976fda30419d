/*
 * Serializes rows and edits into one blob. It starts with a form byte and the row count as a
 * base-128 number. Each row then holds its id, a flag byte and, when it has a record, the title,
 * an optional url, the parent id, and a zigzag index. The parent id is stored whole or as a prefix
 * length of the id. Writer appends everything into one buffer and encodes UTF-8 in place. Reader
 * walks the bytes, checks every length and flag against what is left, and throws Error on any
 * mismatch, so a damaged blob yields no rows at all.
 */
#include "store/ObservedRowsCodec.h"

#include "base/Error.h"
#include "base/TextPool.h"
#include "models/NodeTextSharing.h"

#include <QStringEncoder>

#include <cstring>
#include <limits>
#include <type_traits>

namespace plovermantle::observed_rows {

namespace {

// The first byte: which form follows.
constexpr char kForm = 1;

// Bits of a row's flag byte. A flag byte of 0 alone is a row with no record, and decoding rejects
// any bit outside kAllFlags.
enum Flag : quint8 {
    kHasRecord = 1, // none: the profile lacks the hub's node
    kFolder = 2,
    kHasUrl = 4,
    kHasParent = 8,
    kParentInId = 16, // the parent id is the first (length) characters of the id
    kNoRow = 32,      // an edit: the id has no row any more
    kAllFlags = 63,
};

// Bytes of an unsigned number written 7 bits a byte, low bits first.
int numberBytes(quint64 value)
{
    // For example, 300 takes two bytes: 300 ≥ 128, and then 300 >> 7 = 2 ends the loop.
    int bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

class Writer {
public:
    explicit Writer(qsizetype rows)
    {
        // Most rows take about this much: a guess that spares regrowing.
        m_bytes.reserve(rows * 120 + 16);
        // The form byte and count come first, so read() can reject a foreign blob and bound the
        // count before reading any row.
        m_bytes.append(kForm);
        number(quint64(rows));
    }

    void noRow(const QString &id)
    {
        text(id);
        m_bytes.append(char(kNoRow));
    }

    template<class Record>
    void row(const QString &id, const Record *record, int index)
    {
        text(id);
        if (!record) {
            m_bytes.append(char(0));
            return;
        }
        // Only a strict prefix counts: the parent must be shorter than the id, which the reader
        // enforces by capping the length at the id's size − 1. Sizes are in UTF-16 units.
        const bool parentInId = record->parentId && id.size() > record->parentId->size()
                                && QStringView(id).startsWith(*record->parentId);
        quint8 flags = kHasRecord;
        flags |= record->type == BookmarkType::folder ? kFolder : 0;
        flags |= record->url ? kHasUrl : 0;
        // At most one parent form is set, and none when there is no parent; read() rejects both
        // set together.
        flags |= record->parentId ? (parentInId ? kParentInId : kHasParent) : 0;
        m_bytes.append(char(flags));
        text(record->title);
        if (record->url)
            text(*record->url);
        if (parentInId)
            number(quint64(record->parentId->size()));
        else if (record->parentId)
            text(*record->parentId);
        // Zigzag: a small negative number stays short.
        number((quint32(index) << 1) ^ quint32(index >> 31));
    }

    QByteArray take() { return std::move(m_bytes); }

private:
    // Each byte carries 7 bits, low bits first, with the high bit set while more bytes follow: 300
    // is written as 0xAC 0x02.
    void number(quint64 value)
    {
        while (value >= 0x80) {
            m_bytes.append(char(value | 0x80));
            value >>= 7;
        }
        m_bytes.append(char(value));
    }

    void text(QStringView text)
    {
        // The length goes first, written in as many bytes as the longest
        // encoding could need (a number may carry empty high bytes), so the
        // text is encoded in place.
        const qsizetype most = text.size() * 3;
        // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair (two units)
        // becomes four, so `most` bounds the encoding.
        const int lengthBytes = numberBytes(quint64(most));
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + lengthBytes + most);
        char *start = m_bytes.data() + at + lengthBytes;
        const qsizetype length = m_encoder.appendToBuffer(start, text) - start;
        quint64 value = quint64(length);
        // For example, a 50-character ASCII title reserves 150 bytes and so two length bytes. The
        // length 50 is written as 0xB2 0x00: a continuation into an empty high byte, which
        // Reader::number still reads as 50.
        for (int i = 0; i < lengthBytes; ++i, value >>= 7)
            m_bytes[at + i] = char((value & 0x7F) | (i + 1 < lengthBytes ? 0x80 : 0));
        // Drops the unused reserve so the next field starts right after the text.
        m_bytes.resize(at + lengthBytes + length);
    }

    QByteArray m_bytes;
    // Stateless, so each text is encoded on its own, with nothing carried over from the previous
    // call.
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool atEnd() const { return m_at == m_end; }
    qsizetype left() const { return m_end - m_at; }

    quint8 byte()
    {
        // Running out of bytes anywhere inside a row counts as damage, not as the end of input.
        if (m_at == m_end)
            fail();
        return quint8(*m_at++);
    }

    quint64 number()
    {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const quint8 next = byte();
            // Only one bit of 64 is left at shift 63, so that byte may carry only bit 0 or a
            // continuation; any byte after it fails at shift 70.
            if (shift > 63 || (shift == 63 && (next & 0x7E)))
                fail();
            value |= quint64(next & 0x7F) << shift;
            if (!(next & 0x80))
                return value;
        }
    }

    qsizetype count(qsizetype most)
    {
        const quint64 value = number();
        // A negative bound rejects every value. This happens for the parent length of an empty id.
        if (most < 0 || value > quint64(most))
            fail();
        return qsizetype(value);
    }

    QString text()
    {
        // The length may not exceed the bytes left, so a damaged length can't read past the end.
        const qsizetype length = count(left());
        const QString text = QString::fromUtf8(m_at, length);
        m_at += length;
        return text;
    }

    int index()
    {
        const quint64 value = number();
        // A value wider than 32 bits can't come from the writer's zigzag of an int.
        if (value > std::numeric_limits<quint32>::max())
            fail();
        // This undoes the writer's zigzag: 1 gives −1, 4 gives 2 and 0 gives 0.
        return int(quint32(value >> 1) ^ (0u - quint32(value & 1)));
    }

    [[noreturn]] static void fail()
    {
        throw Error(QStringLiteral("store"), 8, QStringLiteral("A stored observed state is damaged"));
    }

private:
    const char *m_at;
    const char *m_end;
};

void write(Writer &writer, const QString &id, const ObservedRow &row)
{
    const auto &record = row.record;
    // A record with no index is written as 0, the same value stateFrom gives it.
    writer.row(id, record ? &*record : nullptr, record ? record->index.value_or(0) : 0);
}

// Reads rows, and (`Edits`) ids that have no row any more.
template<class Map>
Map read(QByteArrayView bytes)
{
    constexpr bool edits = std::is_same_v<Map, ObservedEdits>;
    Reader reader(bytes);
    if (reader.byte() != quint8(kForm))
        Reader::fail();
    // Every row takes two bytes at least.
    const qsizetype count = reader.count(reader.left() / 2);
    Map rows;
    rows.reserve(count);
    NodeTextSharing sharing;
    for (qsizetype i = 0; i < count; ++i) {
        QString id = reader.text();
        // Each id is passed through the process's TextPool before it is used as a key.
        TextPool::shared().share(id);
        const quint8 flags = reader.byte();
        if (flags & ~kAllFlags)
            Reader::fail();
        if (flags & kNoRow) {
            // kNoRow must stand alone, and only an edits blob may hold it; in a rows blob it
            // counts as damage.
            if (flags != kNoRow || !edits)
                Reader::fail();
            if constexpr (edits)
                rows.insert(std::move(id), std::nullopt);
            continue;
        }
        // Without kHasRecord the flag byte must be 0. A parent can't be given both whole and as a
        // prefix length.
        if ((!(flags & kHasRecord) && flags) || ((flags & kHasParent) && (flags & kParentInId)))
            Reader::fail();
        ObservedRow row;
        if (flags & kHasRecord) {
            BookmarkNodeRecord record;
            record.id = id;
            record.title = reader.text();
            // Fields are read in the order Writer::row wrote them: title, url, parent, then index.
            record.type = flags & kFolder ? BookmarkType::folder : BookmarkType::leaf;
            if (flags & kHasUrl)
                record.url = reader.text();
            if (flags & kParentInId)
                record.parentId = id.left(reader.count(id.size() - 1));
            else if (flags & kHasParent)
                record.parentId = reader.text();
            record.index = reader.index();
            sharing.share(record);
            row.record = std::move(record);
        }
        // A repeated id in the bytes replaces its earlier row.
        rows.insert(std::move(id), std::move(row));
    }
    // Bytes left after the counted rows mean a count or a length was wrong.
    if (!reader.atEnd())
        Reader::fail();
    return rows;
}

} // namespace

QByteArray encode(const ObservedRows &rows)
{
    Writer writer(rows.size());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        write(writer, it.key(), it.value());
    return writer.take();
}

// Writes each node itself as a record row with its own index, so the blob decodes like any rows
// blob, with a record for every id.
QByteArray encodeWhole(const NodeMap &state)
{
    Writer writer(state.size());
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        writer.row(it.key(), &it.value(), it->index);
    return writer.take();
}

// An edit without a row is written as its id plus the kNoRow flag, which only decodeEdits accepts.
QByteArray encode(const ObservedEdits &edits)
{
    Writer writer(edits.size());
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        if (it.value())
            write(writer, it.key(), *it.value());
        else
            writer.noRow(it.key());
    }
    return writer.take();
}

// A blob holding a kNoRow entry fails here, since only edits may drop a row.
ObservedRows decode(QByteArrayView bytes)
{
    return read<ObservedRows>(bytes);
}

ObservedEdits decodeEdits(QByteArrayView bytes)
{
    return read<ObservedEdits>(bytes);
}

} // namespace plovermantle::observed_rows
