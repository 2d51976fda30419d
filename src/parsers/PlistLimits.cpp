#include "parsers/PlistLimits.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace plovermantle {

namespace {

// Legitimate lists share small objects (keys, repeated strings) a few times
// over; a tree that expands far beyond its object count is a hostile one.
constexpr uint64_t kExpansionAllowance = 1'000'000;
constexpr uint64_t kExpansionFactor = 64;

class BinaryListCheck {
public:
    BinaryListCheck(const QByteArray &data, int maxDepth)
        : m_bytes(reinterpret_cast<const uint8_t *>(data.constData())),
          m_size(static_cast<uint64_t>(data.size())),
          m_maxDepth(static_cast<size_t>(maxDepth))
    {
    }

    std::optional<QString> run();

private:
    struct Container {
        uint64_t refsAt = 0;
        uint64_t refCount = 0;
    };
    struct Frame {
        uint64_t object;
        Container container;
        uint64_t next = 0;
        uint32_t height = 0;
        uint64_t expanded = 1;
    };

    uint64_t bigEndian(uint64_t at, unsigned width) const;
    std::optional<uint64_t> offsetOf(uint64_t object) const;
    // Where the references of a dictionary, array or set start and how many
    // there are; nothing for any other object. Sets m_problem on bad bytes.
    std::optional<Container> containerAt(uint64_t object);

    const uint8_t *m_bytes;
    uint64_t m_size;
    size_t m_maxDepth;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_tableOffset = 0;
    std::optional<QString> m_problem;
};

uint64_t BinaryListCheck::bigEndian(uint64_t at, unsigned width) const
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | m_bytes[at + i];
    return value;
}

std::optional<uint64_t> BinaryListCheck::offsetOf(uint64_t object) const
{
    const uint64_t offset = bigEndian(m_tableOffset + object * m_offsetSize, m_offsetSize);
    if (offset < 8 || offset >= m_tableOffset)
        return std::nullopt;
    return offset;
}

std::optional<BinaryListCheck::Container> BinaryListCheck::containerAt(uint64_t object)
{
    const std::optional<uint64_t> offset = offsetOf(object);
    if (!offset) {
        m_problem = QStringLiteral("an object lies outside the file");
        return std::nullopt;
    }
    const uint8_t marker = m_bytes[*offset];
    const unsigned kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD)
        return std::nullopt;
    uint64_t count = marker & 0xF;
    uint64_t at = *offset + 1;
    if (count == 0xF) {
        if (at >= m_tableOffset || (m_bytes[at] >> 4) != 0x1 || (m_bytes[at] & 0xF) > 3) {
            m_problem = QStringLiteral("a collection has a bad size");
            return std::nullopt;
        }
        const unsigned width = 1u << (m_bytes[at] & 0xF);
        if (at + 1 + width > m_tableOffset) {
            m_problem = QStringLiteral("a collection has a bad size");
            return std::nullopt;
        }
        count = bigEndian(at + 1, width);
        at += 1 + width;
    }
    const uint64_t room = (m_tableOffset - at) / m_refSize;
    const uint64_t refCount = kind == 0xD ? count * 2 : count;
    if (count > room || refCount > room) {
        m_problem = QStringLiteral("a collection runs past the end of its data");
        return std::nullopt;
    }
    return Container{at, refCount};
}

std::optional<QString> BinaryListCheck::run()
{
    constexpr uint64_t kTrailerSize = 32;
    if (m_size < 8 + kTrailerSize)
        return QStringLiteral("the binary property list is truncated");
    const uint64_t trailer = m_size - kTrailerSize;
    m_offsetSize = m_bytes[trailer + 6];
    m_refSize = m_bytes[trailer + 7];
    m_objectCount = bigEndian(trailer + 8, 8);
    const uint64_t root = bigEndian(trailer + 16, 8);
    m_tableOffset = bigEndian(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_tableOffset < 8
        || m_tableOffset >= trailer || m_objectCount == 0
        || m_objectCount > (trailer - m_tableOffset) / m_offsetSize || root >= m_objectCount)
        return QStringLiteral("the binary property list has a damaged trailer");

    enum : uint8_t { unseen, open, done };
    std::vector<uint8_t> state(m_objectCount, unseen);
    std::vector<uint32_t> height(m_objectCount, 0);
    std::vector<uint64_t> expanded(m_objectCount, 1);
    const uint64_t expansionLimit = kExpansionAllowance + kExpansionFactor * m_objectCount;

    std::vector<Frame> stack;
    const std::optional<Container> rootContainer = containerAt(root);
    if (m_problem)
        return m_problem;
    if (!rootContainer)
        return std::nullopt;
    state[root] = open;
    stack.push_back(Frame{root, *rootContainer});

    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.container.refCount) {
            const Frame finished = frame;
            stack.pop_back();
            state[finished.object] = done;
            height[finished.object] = finished.height + 1;
            expanded[finished.object] = finished.expanded;
            if (!stack.empty()) {
                Frame &parent = stack.back();
                parent.height = std::max(parent.height, finished.height + 1);
                parent.expanded += finished.expanded;
                if (parent.expanded > expansionLimit)
                    return QStringLiteral("the property list repeats its objects beyond reason");
            }
            continue;
        }
        const uint64_t child = bigEndian(frame.container.refsAt + frame.next * m_refSize, m_refSize);
        ++frame.next;
        if (child >= m_objectCount)
            return QStringLiteral("a reference points outside the property list");
        if (state[child] == open)
            return QStringLiteral("the property list refers back into itself");
        if (state[child] == done) {
            if (stack.size() + height[child] > m_maxDepth)
                return QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxDepth);
            frame.height = std::max(frame.height, height[child]);
            frame.expanded += expanded[child];
            if (frame.expanded > expansionLimit)
                return QStringLiteral("the property list repeats its objects beyond reason");
            continue;
        }
        const std::optional<Container> container = containerAt(child);
        if (m_problem)
            return m_problem;
        if (!container) {
            state[child] = done;
            frame.expanded += 1;
            continue;
        }
        if (stack.size() + 1 > m_maxDepth)
            return QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxDepth);
        state[child] = open;
        stack.push_back(Frame{child, *container});
    }
    return std::nullopt;
}

// Skips to just past `terminator`, or to the end.
qsizetype skipPast(const QByteArray &data, qsizetype from, const char *terminator)
{
    const qsizetype at = data.indexOf(terminator, from);
    return at < 0 ? data.size() : at + qstrlen(terminator);
}

QByteArrayView elementName(QByteArrayView tag)
{
    qsizetype length = 0;
    while (length < tag.size() && !QChar::isSpace(uchar(tag[length])) && tag[length] != '/')
        ++length;
    return tag.first(length);
}

std::optional<QString> xmlNestingProblem(const QByteArray &data, int maxDepth)
{
    int depth = 0;
    qsizetype at = data.indexOf('<');
    while (at >= 0 && at < data.size()) {
        const QByteArrayView rest = QByteArrayView(data).sliced(at + 1);
        qsizetype next;
        if (rest.startsWith("!--")) {
            next = skipPast(data, at + 4, "-->");
        } else if (rest.startsWith("![CDATA[")) {
            next = skipPast(data, at + 9, "]]>");
        } else if (rest.startsWith("?")) {
            next = skipPast(data, at + 2, "?>");
        } else {
            const qsizetype end = data.indexOf('>', at + 1);
            if (end < 0)
                break;
            const QByteArrayView tag = QByteArrayView(data).sliced(at + 1, end - at - 1);
            const bool closing = tag.startsWith('/');
            const QByteArrayView name = elementName(closing ? tag.sliced(1) : tag);
            if (name == "dict" || name == "array") {
                if (closing) {
                    depth = std::max(0, depth - 1);
                } else if (!tag.endsWith('/') && ++depth > maxDepth) {
                    return QStringLiteral("the property list nests deeper than %1 levels").arg(maxDepth);
                }
            }
            next = end + 1;
        }
        at = data.indexOf('<', next);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> plistLimitProblem(const QByteArray &data, int maxDepth)
{
    if (data.startsWith("bplist00"))
        return BinaryListCheck(data, maxDepth).run();
    return xmlNestingProblem(data, maxDepth);
}

} // namespace plovermantle
