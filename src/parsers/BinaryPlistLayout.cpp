/*
 * Reads where a binary property list's parts lie without copying it: of() checks the trailer once
 * and keeps a pointer into the data, then object(), referenceCount() and reference() read the
 * offset table, markers and references. The objects' area runs from the 8-byte header to the
 * offset table's start, and the bounds checks here compare against that start. A caller takes an
 * Object, asks referenceCount(), and reads references only below the count it returns.
 */
#include "parsers/BinaryPlistLayout.h"

namespace plovermantle {

namespace {

constexpr uint64_t kHeaderSize = 8; // "bplist00"
constexpr uint64_t kTrailerSize = 32;

// Kinds whose marker carries a count (in its low half, or as an integer
// object after it when that half is 0xF).
bool hasCount(unsigned kind)
{
    return kind == 0x4 || kind == BinaryPlistLayout::kAsciiText || kind == BinaryPlistLayout::kUtf16Text
        || kind == BinaryPlistLayout::kArray || kind == BinaryPlistLayout::kSet || kind == BinaryPlistLayout::kDict;
}

} // namespace

std::optional<BinaryPlistLayout> BinaryPlistLayout::of(const QByteArray &data, QString &problem)
{
    const auto size = static_cast<uint64_t>(data.size());
    // Anything shorter than header plus trailer, 40 bytes, has no trailer to read.
    if (size < kHeaderSize + kTrailerSize) {
        problem = QStringLiteral("the binary property list is truncated");
        return std::nullopt;
    }
    BinaryPlistLayout layout;
    layout.m_bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const uint64_t trailer = size - kTrailerSize;
    // The trailer's first six bytes go unread; the next two give the widths of an offset-table
    // entry and of a reference.
    layout.m_offsetSize = layout.m_bytes[trailer + 6];
    layout.m_refSize = layout.m_bytes[trailer + 7];
    layout.m_objectCount = layout.bigEndian(trailer + 8, 8);
    layout.m_root = layout.bigEndian(trailer + 16, 8);
    layout.m_tableOffset = layout.bigEndian(trailer + 24, 8);
    // The table must start after the header and hold every object's entry before the trailer: with
    // the trailer at 100, a table at 60 and two-byte offsets, at most 20 objects fit.
    if (layout.m_offsetSize < 1 || layout.m_offsetSize > 8 || layout.m_refSize < 1 || layout.m_refSize > 8
        || layout.m_tableOffset < kHeaderSize || layout.m_tableOffset >= trailer || layout.m_objectCount == 0
        || layout.m_objectCount > (trailer - layout.m_tableOffset) / layout.m_offsetSize
        || layout.m_root >= layout.m_objectCount) {
        problem = QStringLiteral("the binary property list has a damaged trailer");
        return std::nullopt;
    }
    return layout;
}

uint64_t BinaryPlistLayout::bigEndian(uint64_t at, unsigned width) const
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | m_bytes[at + i];
    return value;
}

std::optional<BinaryPlistLayout::Object> BinaryPlistLayout::object(uint64_t index, QString &problem) const
{
    // An index past the object count takes offset 0, which fails the check below like any stray
    // offset.
    const uint64_t offset = index < m_objectCount ? bigEndian(m_tableOffset + index * m_offsetSize, m_offsetSize) : 0;
    if (offset < kHeaderSize || offset >= m_tableOffset) {
        problem = QStringLiteral("an object lies outside the file");
        return std::nullopt;
    }
    const uint8_t marker = m_bytes[offset];
    Object object{unsigned(marker >> 4), uint64_t(marker & 0xF), offset + 1};
    if (!hasCount(object.kind) || object.count != 0xF)
        return object;
    const uint64_t at = object.content;
    // The count's marker must be 0x1n with n at most 3, a width of 1, 2, 4 or 8 bytes. For
    // example, 0x5F 0x10 0x14 gives kind 5 and count 20, with content three bytes past the marker.
    if (at >= m_tableOffset || (m_bytes[at] >> 4) != 0x1 || (m_bytes[at] & 0xF) > 3
        || !holds(at + 1, 1u << (m_bytes[at] & 0xF))) {
        problem = QStringLiteral("a collection has a bad size");
        return std::nullopt;
    }
    const unsigned width = 1u << (m_bytes[at] & 0xF);
    object.count = bigEndian(at + 1, width);
    object.content = at + 1 + width;
    return object;
}

std::optional<uint64_t> BinaryPlistLayout::referenceCount(const Object &object, QString &problem) const
{
    if (object.kind != kArray && object.kind != kSet && object.kind != kDict)
        return std::nullopt;
    const uint64_t room = (m_tableOffset - object.content) / m_refSize;
    const uint64_t count = object.kind == kDict ? object.count * 2 : object.count;
    // Checking the plain count first also keeps its doubling for a dictionary from wrapping.
    if (object.count > room || count > room) {
        problem = QStringLiteral("a collection runs past the end of its data");
        return std::nullopt;
    }
    return count;
}

} // namespace plovermantle
