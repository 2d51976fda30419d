#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace plovermantle {

class PlistNode;

// A node of a property-list tree owned elsewhere (by a PlistNode or by the
// container it sits in). Null when a lookup finds nothing.
class PlistRef {
public:
    PlistRef() = default;
    explicit PlistRef(void *node) : m_node(node) {}

    bool isNull() const { return m_node == nullptr; }
    bool isDict() const;
    bool isArray() const;

    // The text of a string node; nothing for any other node.
    std::optional<QString> text() const;

    // Whether this is a string node holding exactly `utf8`.
    bool isText(const char *utf8) const;

    // A dictionary's value for `key`; null when absent or not a dictionary.
    PlistRef item(const char *key) const;
    std::optional<QString> textAt(const char *key) const { return item(key).text(); }

    // An array's elements in order, when every one is a dictionary; nothing
    // for an array with any other element or for a node that is no array.
    std::optional<std::vector<PlistRef>> dictElements() const;

    // Replaces (or adds at the end) a dictionary's value; the dictionary takes
    // ownership.
    void set(const char *key, PlistNode value) const;
    void setText(const char *key, const QString &text) const;
    // Appends to an array, which takes ownership.
    void append(PlistNode value) const;

    void *raw() const { return m_node; }

private:
    void *m_node = nullptr;
};

// Owns one property-list tree (or a subtree not yet placed in a container).
class PlistNode {
public:
    // The domain and codes of the errors of property lists.
    static inline const QString kErrorDomain = QStringLiteral("plist");
    enum ErrorCode { unreadable = 1, notAPropertyList, tooLarge, notSerialized };

    // Deepest nesting of dictionaries and arrays that is parsed or written;
    // deeper input is refused before it reaches the parser.
    static constexpr int kMaxDepth = 512;

    PlistNode() = default;
    ~PlistNode();
    PlistNode(PlistNode &&other) noexcept;
    PlistNode &operator=(PlistNode &&other) noexcept;
    PlistNode(const PlistNode &) = delete;
    PlistNode &operator=(const PlistNode &) = delete;

    // Parses a binary or XML property list. Throws Error.
    static PlistNode parse(const QByteArray &data);
    // Reads and parses a whole file. Throws Error.
    static PlistNode load(const QString &path);
    // Runs `parse` over the bytes of the file at `path`, naming the file in
    // the errors it throws. Throws Error.
    template <typename Parse>
    static auto fromFile(const QString &path, Parse &&parse);

    static PlistNode dict();
    static PlistNode array();
    static PlistNode text(const QString &text);

    PlistRef ref() const { return PlistRef(m_node); }
    bool isNull() const { return m_node == nullptr; }

    // The tree in the binary property-list format. Throws Error.
    QByteArray toBinary() const;

    // Gives up ownership (to a container that takes it).
    void *release();

private:
    explicit PlistNode(void *node) : m_node(node) {}
    void *m_node = nullptr;
};

// Throws Error when the file cannot be read whole (see RegularFile).
QByteArray readPlistFile(const QString &path);

template <typename Parse>
auto PlistNode::fromFile(const QString &path, Parse &&parse)
{
    QByteArray bytes = readPlistFile(path);
    try {
        return parse(std::move(bytes));
    } catch (const Error &error) {
        throw Error(error.domain(), error.code(), QStringLiteral("%1 (%2)").arg(error.description(), path));
    }
}

} // namespace plovermantle
