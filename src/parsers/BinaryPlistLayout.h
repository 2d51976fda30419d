#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace plovermantle {

// Where the parts of a binary property list ("bplist00") lie: the trailer at
// its end names the offset table, which gives each object's place; an
// object starts with a marker (its kind and, for most, a count). Every read
// stays within the data, which must outlive the layout.
class BinaryPlistLayout {
public:
    // Object kinds, the high half of a marker.
    static constexpr unsigned kAsciiText = 0x5;
    static constexpr unsigned kUtf16Text = 0x6;
    static constexpr unsigned kArray = 0xA;
    static constexpr unsigned kSet = 0xC;
    static constexpr unsigned kDict = 0xD;

    struct Object {
        unsigned kind;
        uint64_t count;   // elements, entries, characters or bytes
        uint64_t content; // where what follows the marker and count starts
    };

    // The layout of `data`, or what is wrong with its trailer.
    static std::optional<BinaryPlistLayout> of(const QByteArray &data, QString &problem);

    uint64_t objectCount() const { return m_objectCount; }
    uint64_t root() const { return m_root; }

    // The marker and count of an object; nothing (with `problem` set) when
    // the object or its count lies outside the objects' area.
    std::optional<Object> object(uint64_t index, QString &problem) const;

    // How many references a container holds (twice its count for a
    // dictionary: its keys, then its values), checked to lie within the
    // objects' area; nothing for an object of another kind, or with
    // `problem` set when the references run past the area.
    std::optional<uint64_t> referenceCount(const Object &object, QString &problem) const;

    // The i-th reference of a container.
    uint64_t reference(const Object &container, uint64_t i) const
    {
        return bigEndian(container.content + i * m_refSize, m_refSize);
    }

    // Whether `length` bytes at `at` lie within the objects' area.
    bool holds(uint64_t at, uint64_t length) const { return at <= m_tableOffset && length <= m_tableOffset - at; }

    const uint8_t *bytes() const { return m_bytes; }

private:
    BinaryPlistLayout() = default;
    uint64_t bigEndian(uint64_t at, unsigned width) const;

    const uint8_t *m_bytes = nullptr;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_root = 0;
    uint64_t m_tableOffset = 0;
};

} // namespace plovermantle
