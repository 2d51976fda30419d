/*
 * Answers lookups on a binary property list straight from its bytes through BinaryPlistLayout.
 * Each Ref holds a pointer to its view and one decoded object, so a Ref is usable only while its
 * view lives. The constructor runs plistLimitProblem before building the layout. References read
 * later by item and dictElements therefore lie within the list and form no loop. Faults met only
 * on reading, such as a text running past the data or non-ASCII bytes in an ASCII text, throw
 * through unusable.
 */
#include "parsers/PlistView.h"

#include "base/Error.h"
#include "parsers/PlistLimits.h"
#include "parsers/PlistNode.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace plovermantle {

namespace {

[[noreturn]] void unusable(const QString &problem)
{
    // The message is worded as PlistNode::parse's, so both readers report a damaged list alike.
    throw Error(PlistNode::kErrorDomain, PlistNode::notAPropertyList,
                QStringLiteral("Not a usable property list: %1").arg(problem));
}

BinaryPlistLayout checkedLayout(const QByteArray &bytes)
{
    if (const std::optional<QString> problem = plistLimitProblem(bytes, PlistNode::kMaxDepth))
        unusable(*problem);
    QString problem;
    const std::optional<BinaryPlistLayout> layout = BinaryPlistLayout::of(bytes, problem);
    if (!layout)
        unusable(problem);
    return *layout;
}

} // namespace

// m_bytes is declared before m_layout, so it is filled before checkedLayout reads it, and the
// layout refers to the view's own bytes.
PlistView::PlistView(QByteArray bytes)
    : m_bytes(std::move(bytes)), m_layout(checkedLayout(m_bytes))
{
}

qsizetype PlistView::dictionaryCount() const
{
    qsizetype count = 0;
    QString ignored;
    // Objects that fail to decode are not counted and their problem is dropped; only the count is
    // wanted here.
    for (uint64_t i = 0; i < m_layout.objectCount(); ++i) {
        const std::optional<BinaryPlistLayout::Object> object = m_layout.object(i, ignored);
        count += object && object->kind == BinaryPlistLayout::kDict ? 1 : 0;
    }
    return count;
}

PlistView::Ref PlistView::at(uint64_t index) const
{
    QString problem;
    const std::optional<BinaryPlistLayout::Object> object = m_layout.object(index, problem);
    if (!object)
        unusable(problem);
    return Ref(this, *object);
}

const char *PlistView::textBytes(const BinaryPlistLayout::Object &text, uint64_t length) const
{
    // Checks that `length` bytes from the text's offset lie inside the data before any byte is
    // read.
    if (!m_layout.holds(text.content, length))
        unusable(QStringLiteral("a text runs past the end of its data"));
    const char *bytes = reinterpret_cast<const char *>(m_layout.bytes() + text.content);
    // As libplist, which takes no list with such a text.
    if (text.kind == BinaryPlistLayout::kAsciiText
        && std::any_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        unusable(QStringLiteral("an ASCII text holds other bytes"));
    return bytes;
}

std::optional<QString> PlistView::Ref::text() const
{
    if (kind() == BinaryPlistLayout::kAsciiText)
        return QString::fromUtf8(m_view->textBytes(m_object, m_object.count), qsizetype(m_object.count));
    // The guard keeps count × 2 within qsizetype before the byte length is formed.
    if (kind() != BinaryPlistLayout::kUtf16Text || m_object.count > uint64_t(std::numeric_limits<qsizetype>::max() / 2))
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uint8_t *>(m_view->textBytes(m_object, m_object.count * 2));
    // As libplist decodes it, so that the reader and the writer (which works
    // on libplist's tree) take the same text: a low half joins the last high
    // half met before it, whatever lies between; other halves are left out.
    QString text;
    text.reserve(qsizetype(m_object.count));
    char16_t high = 0;
    for (uint64_t i = 0; i < m_object.count; ++i) {
        // Units are read big-endian: the bytes 0x00 0x41 give 'A'.
        const char16_t unit = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        if (QChar::isHighSurrogate(unit)) {
            // A second high half replaces the first, which is then dropped. For D83D 0041 DE00 the
            // output is 'A' followed by the pair D83D DE00.
            high = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            if (high != 0)
                text.append(QChar(high)).append(QChar(unit));
            high = 0;
        } else {
            text.append(QChar(unit));
        }
    }
    return text;
}

bool PlistView::Ref::isText(const char *utf8) const
{
    const size_t length = std::strlen(utf8);
    // ASCII texts are compared byte for byte without decoding, and textBytes is reached only when
    // the counts already match. UTF-16 texts are decoded and compared as QString.
    if (kind() == BinaryPlistLayout::kAsciiText)
        return m_object.count == length && std::memcmp(m_view->textBytes(m_object, length), utf8, length) == 0;
    return kind() == BinaryPlistLayout::kUtf16Text && text() == QString::fromUtf8(utf8, qsizetype(length));
}

PlistView::Ref PlistView::Ref::item(const char *key) const
{
    if (!isDict())
        return Ref();
    // The check made sure that the references lie within the list.
    for (uint64_t i = 0; i < m_object.count; ++i) {
        // A dictionary's count references are its keys and the next count its values, so key i
        // pairs with reference count + i. The first key that matches wins.
        if (m_view->at(m_view->m_layout.reference(m_object, i)).isText(key))
            return m_view->at(m_view->m_layout.reference(m_object, m_object.count + i));
    }
    return Ref();
}

std::optional<std::vector<PlistView::Ref>> PlistView::Ref::dictElements() const
{
    if (!isArray())
        return std::nullopt;
    std::vector<Ref> elements;
    elements.reserve(size_t(m_object.count));
    for (uint64_t i = 0; i < m_object.count; ++i) {
        const Ref element = m_view->at(m_view->m_layout.reference(m_object, i));
        // One element that is no dictionary rejects the whole array.
        if (!element.isDict())
            return std::nullopt;
        elements.push_back(element);
    }
    return elements;
}

} // namespace plovermantle
