/*
 * Builds a binary property list in two stages: text() and scalar() encode each leaf's bytes into
 * m_bytes at once, while array() and dict() list child references in m_refs, and each call records
 * an entry in m_objects whose index is its Ref. copy() and dictWith() mirror a libplist tree this
 * way, adding children before their container. finish() then lays the objects out in order with an
 * offset table and trailer, and refuses output that plistLimitProblem rejects.
 */
#include "parsers/BinaryPlistWriter.h"

#include "base/Error.h"
#include "parsers/PlistLimits.h"

#include <cstdlib>
#include <cstring>
#include <plist/plist.h>

namespace plovermantle {

namespace {

// Most significant byte first: 300 at width 2 gives 01 2C.
void appendBigEndian(QByteArray &out, uint64_t value, unsigned width)
{
    for (unsigned shift = width * 8; shift > 0; shift -= 8)
        out.append(char((value >> (shift - 8)) & 0xFF));
}

unsigned widthFor(uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// A marker with its count: in the low nibble, or as an integer object after it.
void appendMarker(QByteArray &out, uint8_t kind, uint64_t count)
{
    // A count of 15 can't sit in the low nibble, since 0xF there means the count follows as an
    // integer object.
    if (count < 15) {
        out.append(char(kind | count));
        return;
    }
    out.append(char(kind | 0xF));
    const unsigned width = widthFor(count);
    // That integer's low nibble is log2 of its width; for text, a count of 300 gives 0x5F 0x11
    // 0x01 0x2C.
    out.append(char(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
    appendBigEndian(out, count, width);
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// finish() writes m_objects in order, so a Ref is also the object's entry in the offset table.
BinaryPlistWriter::Ref BinaryPlistWriter::add(Kind kind, uint32_t begin, uint32_t length)
{
    m_objects.push_back(Object{kind, begin, length});
    return Ref(m_objects.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::text(const QString &value)
{
    // Equal strings share one object, so a key repeated across many dictionaries is stored once;
    // uniqueText() skips this sharing.
    const auto found = m_texts.constFind(value);
    if (found != m_texts.constEnd())
        return *found;
    const Ref ref = encodeText(value);
    m_texts.insert(value, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::uniqueText(const QString &value)
{
    return encodeText(value);
}

BinaryPlistWriter::Ref BinaryPlistWriter::encodeText(const QString &value)
{
    const auto begin = uint32_t(m_bytes.size());
    const bool ascii = isAscii(value);
    // ASCII takes one byte per character under kind 0x50, anything else big-endian UTF-16 under
    // 0x60, counted in UTF-16 units.
    appendMarker(m_bytes, ascii ? 0x50 : 0x60, uint64_t(value.size()));
    const qsizetype at = m_bytes.size();
    m_bytes.resize(at + value.size() * (ascii ? 1 : 2));
    char *out = m_bytes.data() + at;
    for (const QChar c : value) {
        if (!ascii)
            *out++ = char(c.unicode() >> 8);
        *out++ = char(c.unicode() & 0xFF);
    }
    // The stored bytes include the marker, so finish() copies them unchanged.
    return add(Kind::bytes, begin, uint32_t(m_bytes.size()) - begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::text(const char *latin1)
{
    return text(QString::fromLatin1(latin1));
}

BinaryPlistWriter::Ref BinaryPlistWriter::array(const std::vector<Ref> &items)
{
    const auto begin = uint32_t(m_refs.size());
    m_refs.insert(m_refs.end(), items.begin(), items.end());
    return add(Kind::array, begin, uint32_t(items.size()));
}

BinaryPlistWriter::Ref BinaryPlistWriter::dict(const Entries &entries)
{
    // All keys, then all values: the order finish() writes them in and a reader expects.
    const auto begin = uint32_t(m_refs.size());
    for (const auto &entry : entries)
        m_refs.push_back(entry.first);
    for (const auto &entry : entries)
        m_refs.push_back(entry.second);
    return add(Kind::dict, begin, uint32_t(entries.size()));
}

BinaryPlistWriter::Ref BinaryPlistWriter::copy(PlistRef node)
{
    // Each child is copied before its container is added, so every reference points to an object
    // already listed.
    switch (plist_get_node_type(node.raw())) {
    case PLIST_DICT:
        return dict(copyEntries(node, nullptr, 0));
    case PLIST_ARRAY: {
        std::vector<Ref> items;
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node.raw(), &iterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node.raw(), iterator, &item);
            if (!item)
                break;
            items.push_back(copy(PlistRef(item)));
        }
        std::free(iterator);
        return array(items);
    }
    case PLIST_STRING:
        return text(*node.text());
    default:
        return scalar(node);
    }
}

BinaryPlistWriter::Ref BinaryPlistWriter::dictWith(PlistRef dict, const char *key, Ref value)
{
    return this->dict(copyEntries(dict, key, value));
}

BinaryPlistWriter::Entries BinaryPlistWriter::copyEntries(PlistRef dict, const char *replacedKey, Ref replacement)
{
    Entries entries;
    bool replaced = false;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dict.raw(), &iterator);
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict.raw(), iterator, &key, &value);
        // A null value ends the iteration; the key that came with it is freed too.
        if (!value) {
            std::free(key);
            break;
        }
        const char *name = key ? key : "";
        const Ref keyRef = text(QString::fromUtf8(name));
        // The replaced key keeps its place and its old value is never copied; a key not found is
        // appended after the rest.
        const bool isReplaced = replacedKey && std::strcmp(name, replacedKey) == 0;
        std::free(key);
        entries.emplace_back(keyRef, isReplaced ? replacement : copy(PlistRef(value)));
        replaced = replaced || isReplaced;
    }
    std::free(iterator);
    if (replacedKey && !replaced)
        entries.emplace_back(text(replacedKey), replacement);
    return entries;
}

BinaryPlistWriter::Ref BinaryPlistWriter::scalar(PlistRef node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    // libplist writes the lone node as a whole list; only its object bytes, between the 8-byte
    // header and the offset table, are kept.
    plist_to_bin(node.raw(), &bytes, &length);
    // One object: header, the object, a one-entry offset table, the trailer.
    constexpr uint32_t kTrailer = 32;
    if (!bytes || length < 8 + kTrailer + 1) {
        plist_to_bin_free(bytes);
        throw Error(PlistNode::kErrorDomain, PlistNode::notSerialized, QStringLiteral("Could not encode a value of the property list"));
    }
    uint64_t tableOffset = 0;
    for (uint32_t i = length - 8; i < length; ++i)
        tableOffset = (tableOffset << 8) | uint8_t(bytes[i]);
    // An offset of 8 or less leaves no object bytes; one beyond length - 32 would put the table
    // inside the trailer.
    if (tableOffset <= 8 || tableOffset > length - kTrailer) {
        plist_to_bin_free(bytes);
        throw Error(PlistNode::kErrorDomain, PlistNode::notSerialized, QStringLiteral("Could not encode a value of the property list"));
    }
    const auto begin = uint32_t(m_bytes.size());
    m_bytes.append(bytes + 8, qsizetype(tableOffset - 8));
    plist_to_bin_free(bytes);
    return add(Kind::bytes, begin, uint32_t(tableOffset - 8));
}

QByteArray BinaryPlistWriter::finish(Ref root) const
{
    const uint64_t count = m_objects.size();
    // References are as wide as the object count needs: 300 objects give two-byte references.
    const unsigned refSize = widthFor(count);
    QByteArray out("bplist00");
    out.reserve(m_bytes.size() + qsizetype(m_refs.size() * refSize) + qsizetype(count * 8) + 64);
    std::vector<uint64_t> offsets;
    offsets.reserve(count);
    for (const Object &object : m_objects) {
        // Offsets are taken in the output, header included, so each points where its object lands.
        offsets.push_back(uint64_t(out.size()));
        if (object.kind == Kind::bytes) {
            out.append(m_bytes.constData() + object.begin, object.length);
            continue;
        }
        const bool isDict = object.kind == Kind::dict;
        appendMarker(out, isDict ? 0xD0 : 0xA0, object.length);
        // A dictionary's references are twice its count, as dict() stored them.
        const uint32_t refCount = isDict ? object.length * 2 : object.length;
        for (uint32_t i = 0; i < refCount; ++i)
            appendBigEndian(out, m_refs[object.begin + i], refSize);
    }
    const auto tableOffset = uint64_t(out.size());
    // Table entries are as wide as the table's own start, which exceeds every object's offset.
    const unsigned offsetSize = widthFor(tableOffset);
    for (uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // Six zero bytes, the two widths, then the count, root and table offset in 8 bytes each make
    // the 32-byte trailer that BinaryPlistLayout::of reads.
    out.append(6, '\0');
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, root, 8);
    appendBigEndian(out, tableOffset, 8);

    // What is written must read back: never write a list this program refuses.
    if (const std::optional<QString> problem = plistLimitProblem(out, PlistNode::kMaxDepth))
        throw Error(PlistNode::kErrorDomain, PlistNode::notSerialized, QStringLiteral("Could not encode the property list: %1").arg(*problem));
    return out;
}

} // namespace plovermantle
