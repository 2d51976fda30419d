#pragma once

#include "parsers/BinaryPlistLayout.h"
#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace plovermantle {

// A binary property list read where it lies: nothing is decoded but what is
// asked for. A tree of the whole list (PlistNode) takes some ten times the
// file's size; a view takes the file's bytes alone. Lookups answer as
// PlistRef's do.
class PlistView {
public:
    // Checks the list as the parser's guard does (see plistLimitProblem) and
    // throws Error when it is damaged or hostile.
    explicit PlistView(QByteArray bytes);
    PlistView(const PlistView &) = delete;
    PlistView &operator=(const PlistView &) = delete;

    static bool isBinary(const QByteArray &bytes) { return bytes.startsWith("bplist00"); }

    // An object of the list; null when a lookup finds nothing. Reading a
    // text that runs out of the list, or an ASCII text holding other bytes
    // (which libplist refuses), throws Error.
    class Ref {
    public:
        Ref() = default;

        bool isNull() const { return m_view == nullptr; }
        bool isDict() const { return kind() == BinaryPlistLayout::kDict; }
        bool isArray() const { return kind() == BinaryPlistLayout::kArray; }

        // The text of a string, ASCII or UTF-16 in the list (decoded as
        // libplist decodes it); nothing for any other object.
        std::optional<QString> text() const;
        // Whether this is a string holding exactly `utf8`.
        bool isText(const char *utf8) const;

        // A dictionary's value for `key` (its first); null when absent or
        // not a dictionary.
        Ref item(const char *key) const;
        std::optional<QString> textAt(const char *key) const { return item(key).text(); }

        // An array's elements in order, when every one is a dictionary.
        std::optional<std::vector<Ref>> dictElements() const;

    private:
        friend class PlistView;
        Ref(const PlistView *view, BinaryPlistLayout::Object object) : m_view(view), m_object(object) {}
        unsigned kind() const { return m_view ? m_object.kind : 0; }

        const PlistView *m_view = nullptr;
        BinaryPlistLayout::Object m_object{};
    };

    Ref root() const { return at(m_layout.root()); }

    // How many dictionaries the list holds: no more entries than that can be
    // read from it.
    qsizetype dictionaryCount() const;

private:
    Ref at(uint64_t index) const;
    // The bytes of a string, checked to lie within the list.
    const char *textBytes(const BinaryPlistLayout::Object &text, uint64_t length) const;

    QByteArray m_bytes;
    BinaryPlistLayout m_layout;
};

// Runs `read(root, dictionaries)` over the root of the property list in
// `bytes`: a PlistView's of a binary list, with its dictionaryCount(); the
// parsed tree's of an XML one (whose bytes go first), with 0. Throws Error.
template <typename Read>
auto readPlist(QByteArray bytes, Read &&read)
{
    if (PlistView::isBinary(bytes)) {
        const PlistView view(std::move(bytes));
        return read(view.root(), view.dictionaryCount());
    }
    const PlistNode tree = PlistNode::parse(bytes);
    bytes = QByteArray();
    return read(tree.ref(), qsizetype(0));
}

} // namespace plovermantle
