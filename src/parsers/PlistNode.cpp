/*
 * Wraps libplist nodes: PlistNode owns a tree and frees it, and PlistRef is a handle into a tree
 * that it does not free. Parsing runs three gates in order: the 32-bit size check,
 * plistLimitProblem at kMaxDepth, then libplist's own parser. Each failure becomes an Error in the
 * plist domain. A value given to set or append leaves its PlistNode through release(), so the
 * container alone frees it. Encoding copies the tree into a BinaryPlistWriter.
 */
#include "parsers/PlistNode.h"

#include "base/Error.h"
#include "base/RegularFile.h"
#include "parsers/BinaryPlistWriter.h"
#include "parsers/PlistLimits.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <plist/plist.h>

namespace plovermantle {

namespace {

// The parser and the serializer take 32-bit lengths.
bool fitsParser(qsizetype size)
{
    // Sizes up to 4,294,967,295 bytes pass, so the later cast to uint32_t keeps the whole length.
    return size <= qsizetype(std::numeric_limits<uint32_t>::max());
}

} // namespace

bool PlistRef::isDict() const
{
    return plist_get_node_type(m_node) == PLIST_DICT;
}

bool PlistRef::isArray() const
{
    return plist_get_node_type(m_node) == PLIST_ARRAY;
}

std::optional<QString> PlistRef::text() const
{
    if (plist_get_node_type(m_node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char *bytes = plist_get_string_ptr(m_node, &length);
    // A string node with no byte pointer reads as an empty text, not as a missing one.
    if (!bytes)
        return QString();
    return QString::fromUtf8(bytes, qsizetype(length));
}

bool PlistRef::isText(const char *utf8) const
{
    if (plist_get_node_type(m_node) != PLIST_STRING)
        return false;
    uint64_t length = 0;
    const char *bytes = plist_get_string_ptr(m_node, &length);
    // The lengths are compared first, so a string that only begins with `utf8` does not match.
    return bytes && length == std::strlen(utf8) && std::memcmp(bytes, utf8, length) == 0;
}

PlistRef PlistRef::item(const char *key) const
{
    if (!isDict())
        return PlistRef();
    // A missing key gives a null handle.
    return PlistRef(plist_dict_get_item(m_node, key));
}

std::optional<std::vector<PlistRef>> PlistRef::dictElements() const
{
    if (!isArray())
        return std::nullopt;
    std::vector<PlistRef> elements;
    // The iterator walks the siblings; indexed access is linear per item on
    // arrays read from binary lists.
    plist_array_iter iterator = nullptr;
    // The iterator is freed on both exits, including the early return for an element that is no
    // dictionary.
    plist_array_new_iter(m_node, &iterator);
    for (;;) {
        plist_t element = nullptr;
        plist_array_next_item(m_node, iterator, &element);
        // A null item marks the end of the array.
        if (!element)
            break;
        if (plist_get_node_type(element) != PLIST_DICT) {
            std::free(iterator);
            return std::nullopt;
        }
        elements.emplace_back(element);
    }
    std::free(iterator);
    return elements;
}

void PlistRef::set(const char *key, PlistNode value) const
{
    // On a node that is no dictionary the value is not released, so the by-value parameter frees
    // it at the end of the call.
    if (isDict())
        plist_dict_set_item(m_node, key, value.release());
}

void PlistRef::setText(const char *key, const QString &text) const
{
    set(key, PlistNode::text(text));
}

void PlistRef::append(PlistNode value) const
{
    if (isArray())
        plist_array_append_item(m_node, value.release());
}

PlistNode::~PlistNode()
{
    if (m_node)
        plist_free(m_node);
}

PlistNode::PlistNode(PlistNode &&other) noexcept : m_node(other.release()) {}

PlistNode &PlistNode::operator=(PlistNode &&other) noexcept
{
    // Without this guard, a self-move would free the node and then keep its pointer.
    if (this != &other) {
        if (m_node)
            plist_free(m_node);
        m_node = other.release();
    }
    return *this;
}

PlistNode PlistNode::parse(const QByteArray &data)
{
    // The size is checked first, so the limit check and the parser only ever see lengths that fit
    // 32 bits.
    if (!fitsParser(data.size()))
        throw Error(kErrorDomain, tooLarge, QStringLiteral("The property list is too large to read"));
    if (const std::optional<QString> problem = plistLimitProblem(data, kMaxDepth))
        throw Error(kErrorDomain, notAPropertyList, QStringLiteral("Not a usable property list: %1").arg(*problem));
    plist_t root = nullptr;
    // Empty data skips the parser; the root stays null and the data is refused as no property
    // list.
    if (!data.isEmpty())
        plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        throw Error(kErrorDomain, notAPropertyList, QStringLiteral("The data is not a property list"));
    return PlistNode(root);
}

QByteArray readPlistFile(const QString &path)
{
    QString error;
    std::optional<QByteArray> data = RegularFile::readWhole(path, error);
    if (!data)
        throw Error(PlistNode::kErrorDomain, PlistNode::unreadable, QStringLiteral("Could not read %1: %2").arg(path, error));
    // The file's bytes are moved out of the optional, not copied.
    return *std::move(data);
}

PlistNode PlistNode::load(const QString &path)
{
    // Going through fromFile adds the path to any error that parse throws.
    return fromFile(path, [](const QByteArray &data) { return parse(data); });
}

PlistNode PlistNode::dict()
{
    return PlistNode(plist_new_dict());
}

PlistNode PlistNode::array()
{
    return PlistNode(plist_new_array());
}

PlistNode PlistNode::text(const QString &text)
{
    // The UTF-8 temporary lives until the end of the full expression, so libplist reads valid
    // bytes.
    return PlistNode(plist_new_string(text.toUtf8().constData()));
}

QByteArray PlistNode::toBinary() const
{
    // A moved-from or default node has no tree to encode.
    if (!m_node)
        throw Error(kErrorDomain, notSerialized, QStringLiteral("Could not encode an empty property list"));
    BinaryPlistWriter writer;
    return writer.finish(writer.copy(ref()));
}

void *PlistNode::release()
{
    // The caller now owns the node; this object's destructor no longer frees it.
    void *node = m_node;
    m_node = nullptr;
    return node;
}

} // namespace plovermantle
