/*
 * Checks the bytes of a property list before parsing and picks the check by the "bplist00" header.
 * A binary list is walked depth first with an explicit stack, so the check itself never recurses.
 * Each object is marked unseen, open or done: meeting an open object again means a cycle. A done
 * object's recorded subtree height and expanded size are reused, not walked again. The expanded
 * size counts the nodes the tree would hold once every shared object is copied. Other text is
 * scanned tag by tag, counting only open dict and array elements.
 */
#include "parsers/PlistLimits.h"

#include "parsers/BinaryPlistLayout.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace plovermantle {

namespace {

// Legitimate lists share small objects (keys, repeated strings) a few times
// over; a tree that expands far beyond its object count is a hostile one.
constexpr uint64_t kExpansionAllowance = 1'000'000;
// The expansion limit grows with the list: 10,000 objects give 1,000,000 + 64 × 10,000 = 1,640,000
// nodes.
constexpr uint64_t kExpansionFactor = 64;

class BinaryListCheck {
public:
    BinaryListCheck(const QByteArray &data, int maxDepth)
        : m_data(data), m_maxDepth(static_cast<size_t>(maxDepth))
    {
    }

    std::optional<QString> run();

private:
    // One container on the walk: next is the index of its next reference to visit, height the
    // tallest finished child subtree so far, and expanded starts at 1 for the container itself and
    // gains each child's count.
    struct Frame {
        uint64_t object;
        BinaryPlistLayout::Object container;
        uint64_t refCount;
        uint64_t next = 0;
        uint32_t height = 0;
        uint64_t expanded = 1;
    };

    const QByteArray &m_data;
    size_t m_maxDepth;
};

// Layout and object errors come back through `problem`; limits broken by the walk come back as
// their own text.
std::optional<QString> BinaryListCheck::run()
{
    QString problem;
    const std::optional<BinaryPlistLayout> layout = BinaryPlistLayout::of(m_data, problem);
    if (!layout)
        return problem;
    const uint64_t objectCount = layout->objectCount();
    // A container, with its references; nothing for another object (or with
    // `problem` set, for a damaged one).
    const auto containerAt = [&](uint64_t index) -> std::optional<std::pair<BinaryPlistLayout::Object, uint64_t>> {
        const std::optional<BinaryPlistLayout::Object> object = layout->object(index, problem);
        if (!object)
            return std::nullopt;
        const std::optional<uint64_t> refs = layout->referenceCount(*object, problem);
        if (!refs)
            return std::nullopt;
        return std::pair(*object, *refs);
    };

    // Open means on the stack now, so reaching it again is a loop; done means its whole subtree
    // passed and its height and expansion are stored.
    enum : uint8_t { unseen, open, done };
    std::vector<uint8_t> state(objectCount, unseen);
    // Container levels in an object's subtree, itself included; non-containers keep 0.
    std::vector<uint32_t> height(objectCount, 0);
    // Nodes the object's subtree becomes with shared objects copied; a non-container counts 1.
    std::vector<uint64_t> expanded(objectCount, 1);
    const uint64_t expansionLimit = kExpansionAllowance + kExpansionFactor * objectCount;

    std::vector<Frame> stack;
    const uint64_t root = layout->root();
    const auto rootContainer = containerAt(root);
    if (!problem.isEmpty())
        return problem;
    // A root that is no container has nothing to nest or expand, so the list passes.
    if (!rootContainer)
        return std::nullopt;
    state[root] = open;
    stack.push_back(Frame{root, rootContainer->first, rootContainer->second});

    while (!stack.empty()) {
        Frame &frame = stack.back();
        // All references are visited: the container is closed, its results are stored and folded
        // into its parent.
        if (frame.next == frame.refCount) {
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
        const uint64_t child = layout->reference(frame.container, frame.next);
        ++frame.next;
        if (child >= objectCount)
            return QStringLiteral("a reference points outside the property list");
        if (state[child] == open)
            return QStringLiteral("the property list refers back into itself");
        if (state[child] == done) {
            // A shared subtree is parsed again wherever it is referenced, so its height counts
            // from this position: with 500 frames open, a child of height 20 gives 520, beyond a
            // limit of 512.
            if (stack.size() + height[child] > m_maxDepth)
                return QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxDepth);
            frame.height = std::max(frame.height, height[child]);
            frame.expanded += expanded[child];
            if (frame.expanded > expansionLimit)
                return QStringLiteral("the property list repeats its objects beyond reason");
            continue;
        }
        const auto container = containerAt(child);
        if (!problem.isEmpty())
            return problem;
        // A non-container is marked done, so later references to it take the stored count of 1
        // without decoding it again.
        if (!container) {
            state[child] = done;
            frame.expanded += 1;
            continue;
        }
        // Opening the child adds one level to those already on the stack.
        if (stack.size() + 1 > m_maxDepth)
            return QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxDepth);
        state[child] = open;
        stack.push_back(Frame{child, container->first, container->second});
    }
    return std::nullopt;
}

// Skips to just past `terminator`, or to the end.
qsizetype skipPast(const QByteArray &data, qsizetype from, const char *terminator)
{
    const qsizetype at = data.indexOf(terminator, from);
    // A missing terminator yields the end of the data, where the caller's next search for '<'
    // finds nothing and the scan stops.
    return at < 0 ? data.size() : at + qstrlen(terminator);
}

QByteArrayView elementName(QByteArrayView tag)
{
    qsizetype length = 0;
    // The name stops at whitespace or '/', so "dict/" and "array attr='x'" give "dict" and
    // "array".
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
            // The offsets start the search past each opening: four bytes for "<!--", nine for
            // "<![CDATA[", two for "<?". Tags inside comments, CDATA and processing instructions
            // are never counted.
            next = skipPast(data, at + 4, "-->");
        } else if (rest.startsWith("![CDATA[")) {
            next = skipPast(data, at + 9, "]]>");
        } else if (rest.startsWith("?")) {
            next = skipPast(data, at + 2, "?>");
        } else {
            const qsizetype end = data.indexOf('>', at + 1);
            // A '<' with no '>' after it ends the scan; the parser judges such text.
            if (end < 0)
                break;
            const QByteArrayView tag = QByteArrayView(data).sliced(at + 1, end - at - 1);
            const bool closing = tag.startsWith('/');
            const QByteArrayView name = elementName(closing ? tag.sliced(1) : tag);
            if (name == "dict" || name == "array") {
                if (closing) {
                    // Depth stays at zero or above, so stray closing tags cannot hide deeper
                    // nesting later on.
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
