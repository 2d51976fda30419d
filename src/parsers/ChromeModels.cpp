/*
 * Reads a Chrome-family "Bookmarks" file straight from the scanner's events into a
 * ChromeEntrySink, checking its shape as it goes. Decoder keeps a stack of frames, one per open
 * object or array, and m_target, which says what the next value must be: the top object, "roots",
 * one root, a string field, a children array, an entry, or anything to skip. Each key sets the
 * target, and each value consumes it. The sink hears beginRoot/endRoot around each root,
 * openEntry/closeEntry around each entry, and restartChildren at each "children" key. A wrong type
 * where a value is expected, or a missing required key, throws Error wrongShape naming where it
 * lies.
 */
#include "parsers/ChromeModels.h"

#include "base/Error.h"
#include "parsers/ChromeJson.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace plovermantle {

namespace {

// Hands the entries on while the parser reads, without a document tree: one
// frame per open object or array, and the target of the next value.
class Decoder {
public:
    Decoder(const QString &path, const QByteArray &bytes, ChromeEntrySink &sink)
        : m_path(path), m_bytesBegin(bytes.constData()), m_bytesEnd(bytes.constData() + bytes.size()), m_sink(sink)
    {
        // Views of a frame's own texts must not move: the scanner keeps the
        // nesting within this.
        m_frames.reserve(size_t(chrome::kMaxNesting) + 1);
    }

    // A null is accepted for "url", "date_modified" and "children", leaving them absent; booleans
    // and numbers are accepted only where the value is skipped.
    void null() { scalar(Scalar::null); }
    void boolean(bool) { scalar(Scalar::other); }
    void number(std::string_view) { scalar(Scalar::other); }

    void string(std::string_view value)
    {
        // A string the target wants goes into the awaited field of the innermost node. Any other
        // string is a scalar that must be skippable.
        if (m_target == Target::field)
            *m_field = kept(value);
        else if (m_target == Target::optionalField)
            m_optionalField->emplace(kept(value));
        else
            return scalar(Scalar::other);
        m_target = Target::skip;
    }

    void startObject()
    {
        // enter() forces skip inside a skipped container and refuses a value after the top object
        // has closed.
        enter();
        switch (m_target) {
        case Target::top:
            m_frames.push_back({Kind::top});
            break;
        case Target::roots:
            m_frames.push_back({Kind::roots, "roots"});
            break;
        case Target::root:
            // A root is an entry frame too and needs the same four keys, but it is marked by its
            // slot instead of an array index.
            m_frames.push_back({Kind::node, chrome::kRootKeys[size_t(m_rootSlot)], -1, m_rootSlot});
            m_sink.beginRoot(m_rootSlot);
            break;
        case Target::element:
            // The index comes from the enclosing children frame before the new frame goes on top.
            m_frames.push_back({Kind::node, nullptr, m_frames.back().count++});
            m_sink.openEntry();
            break;
        case Target::skip:
            m_frames.push_back({Kind::skipped});
            break;
        default:
            wrongType();
        }
        m_target = Target::skip;
    }

    void startArray()
    {
        enter();
        if (m_target == Target::children) {
            m_frames.push_back({Kind::children, "children"});
            m_target = Target::element;
            return;
        }
        if (m_target != Target::skip)
            wrongType();
        m_frames.push_back({Kind::skipped});
    }

    void key(std::string_view key)
    {
        Frame &frame = m_frames.back();
        // A key not matched below leaves the target at skip, so its value, however nested, is
        // passed over.
        m_target = Target::skip;
        if (frame.kind == Kind::top) {
            if (key == "roots") {
                m_target = Target::roots;
                m_keyName = "roots";
            }
        } else if (frame.kind == Kind::roots) {
            for (size_t i = 0; i < chrome::kRootKeys.size(); ++i)
                if (key == chrome::kRootKeys[i]) {
                    m_target = Target::root;
                    m_rootSlot = int(i);
                    m_keyName = chrome::kRootKeys[i];
                }
        } else if (frame.kind == Kind::node) {
            nodeKey(frame, key);
        }
    }

    void endObject()
    {
        const Frame &frame = m_frames.back();
        // Bit 0 of the top frame is set when "roots" closes. The roots frame needs bits 0–2, one
        // per root. Every node, the three root objects included, needs id, name, type and
        // date_added.
        if (frame.kind == Kind::top && !(frame.seen & 1))
            fail(frame, QStringLiteral("\"roots\" is missing"));
        if (frame.kind == Kind::roots)
            for (size_t i = 0; i < chrome::kRootKeys.size(); ++i)
                if (!(frame.seen & (1u << i)))
                    fail(frame, QStringLiteral("\"%1\" is missing").arg(QLatin1String(chrome::kRootKeys[i])));
        if (frame.kind == Kind::node)
            for (size_t i = 0; i < kRequired.size(); ++i)
                if (!(frame.seen & (1u << i)))
                    fail(frame, QStringLiteral("\"%1\" is missing").arg(QLatin1String(kRequired[i])));

        if (frame.kind == Kind::roots) {
            m_frames.pop_back();
            m_frames.back().seen |= 1;
        } else if (frame.kind == Kind::node && frame.rootSlot >= 0) {
            // The slot is copied because pop_back ends `frame`.
            const int slot = frame.rootSlot;
            m_sink.endRoot();
            m_frames.pop_back();
            m_frames.back().seen |= 1u << slot;
        } else if (frame.kind == Kind::node) {
            // The sink must take what it needs during closeEntry, because views into frame.own die
            // with the pop that follows.
            m_sink.closeEntry(frame.node);
            m_frames.pop_back();
        } else {
            m_frames.pop_back();
        }
        afterValue();
    }

    void endArray()
    {
        // Pops a children or a skipped frame. The parent is then a node or skipped, so a key comes
        // next.
        m_frames.pop_back();
        afterValue();
    }

private:
    enum class Kind { top, roots, node, children, skipped };
    enum class Target { top, roots, root, field, optionalField, children, element, skip };
    enum class Scalar { null, other };

    // The required keys of an entry, by their bit in Frame::seen.
    static constexpr std::array<const char *, 4> kRequired = {"id", "name", "type", "date_added"};
    // The texts of an entry, by their place in Frame::own.
    enum Text { id, name, type, dateAdded, url, dateModified, textCount };

    struct Frame {
        Kind kind;
        const char *key = nullptr; // where it lies in its parent object
        qsizetype index = -1;      // where it lies in its parent array
        int rootSlot = -1;
        unsigned seen = 0;         // required members met (or roots, for the top)
        qsizetype count = 0;       // elements met, of a children array
        ChromeNode node;
        // Texts the scanner had to rewrite (escapes, invalid UTF-8), which
        // the node's views then see.
        std::array<std::string, textCount> own;
    };

    // A text that views the file's bytes is kept as it is; one the scanner
    // rewrote into its own buffer is copied, since the buffer is reused.
    std::string_view kept(std::string_view text)
    {
        // std::less gives a total order even for pointers into unrelated buffers, which the
        // built-in < does not promise.
        const std::less<const char *> before;
        // A view inside the file's bytes stays valid as long as the caller's QByteArray does.
        if (!before(text.data(), m_bytesBegin) && !before(m_bytesEnd, text.data() + text.size()))
            return text;
        // Each text field has its own slot in the innermost frame, so a later rewritten text never
        // overwrites an earlier one of the same entry.
        std::string &own = m_frames.back().own[size_t(m_text)];
        own.assign(text);
        return own;
    }

    void nodeKey(Frame &frame, std::string_view key)
    {
        ChromeNode &node = frame.node;
        const auto required = [&](int bit, Text text, std::string_view *field) {
            // The key counts as seen at once, and a value of the wrong type then fails in
            // wrongType.
            frame.seen |= 1u << bit;
            m_target = Target::field;
            m_field = field;
            m_text = text;
            m_keyName = kRequired[size_t(bit)];
        };
        // The id is required and must be a string, but it goes to m_ignoredId and is not handed
        // on.
        if (key == "id")
            required(0, id, &m_ignoredId);
        else if (key == "name")
            required(1, name, &node.name);
        else if (key == "type")
            required(2, type, &node.type);
        else if (key == "date_added")
            required(3, dateAdded, &node.dateAdded);
        else if (key == "url" || key == "date_modified") {
            const bool isUrl = key == "url";
            m_optionalField = isUrl ? &node.url : &node.dateModified;
            // Cleared first so that a null value leaves the field absent, even after an earlier
            // occurrence of the key.
            m_optionalField->reset();
            m_text = isUrl ? url : dateModified;
            m_target = Target::optionalField;
            m_keyName = isUrl ? "url" : "date_modified";
        } else if (key == "children") {
            // The sink is told on every "children" key, a repeated one included, before its array
            // opens.
            m_sink.restartChildren();
            m_target = Target::children;
        }
    }

    void scalar(Scalar kind)
    {
        // With no frame open, a scalar lies at the top level, before or after the top object.
        if (m_frames.empty())
            fail(QStringLiteral("the top level is not an object"));
        const bool fine = m_target == Target::skip
            || (kind == Scalar::null && (m_target == Target::optionalField || m_target == Target::children));
        if (!fine)
            wrongType();
        afterValue();
    }

    void enter()
    {
        // Only the first value may come with no frame open; anything after the top object closes
        // fails here.
        if (m_frames.empty() && m_target != Target::top)
            fail(QStringLiteral("the top level is not an object"));
        if (!m_frames.empty() && m_frames.back().kind == Kind::skipped)
            m_target = Target::skip;
    }

    // What comes next: another element of a children array, else a key.
    void afterValue()
    {
        // Inside a children array each value is an entry; anywhere else a key comes next, or the
        // file ends.
        m_target = !m_frames.empty() && m_frames.back().kind == Kind::children ? Target::element : Target::skip;
    }

    [[noreturn]] void wrongType() const
    {
        if (m_frames.empty())
            fail(QStringLiteral("the top level is not an object"));
        const Frame &frame = m_frames.back();
        switch (m_target) {
        case Target::element:
            fail(frame, QStringLiteral("an entry is not an object"));
        case Target::children:
            fail(frame, QStringLiteral("\"children\" is not an array"));
        case Target::field:
        case Target::optionalField:
            fail(frame, QStringLiteral("\"%1\" is not a string").arg(QLatin1String(m_keyName)));
        default:
            fail(frame, QStringLiteral("\"%1\" is not an object").arg(QLatin1String(m_keyName)));
        }
    }

    QString location(const Frame &at) const
    {
        QString text;
        // Example: the third entry under the bookmark bar reads "roots.bookmark_bar.children[2]".
        // The top frame adds nothing, having no key and no index.
        for (const Frame &frame : m_frames) {
            if (frame.key)
                text += (text.isEmpty() ? QString() : QStringLiteral(".")) + QLatin1String(frame.key);
            else if (frame.index >= 0)
                text += QStringLiteral("[%1]").arg(frame.index);
            if (&frame == &at)
                return text;
        }
        return text;
    }

    [[noreturn]] void fail(const Frame &at, const QString &what) const
    {
        const QString where = at.kind == Kind::top ? QStringLiteral("the top level") : location(at);
        throw Error(chrome::kErrorDomain, chrome::wrongShape,
                    QStringLiteral("%1 is not a bookmarks file: %2 (in %3)").arg(m_path, what, where));
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(chrome::kErrorDomain, chrome::wrongShape,
                    QStringLiteral("%1 is not a bookmarks file: %2 (in the top level)").arg(m_path, what));
    }

    // A reference, so the Decoder must not outlive the caller's path, as it does not within
    // decodeChromeBookmarks.
    const QString &m_path;
    const char *const m_bytesBegin;
    const char *const m_bytesEnd;
    ChromeEntrySink &m_sink;
    std::vector<Frame> m_frames;
    Target m_target = Target::top;
    int m_rootSlot = -1;
    const char *m_keyName = ""; // the key of the value expected next
    Text m_text = id; // where a rewritten text of the value expected next goes
    std::string_view *m_field = nullptr;
    std::optional<std::string_view> *m_optionalField = nullptr;
    std::string_view m_ignoredId;
};

} // namespace

void decodeChromeBookmarks(const QByteArray &bytes, const QString &path, ChromeEntrySink &sink)
{
    // Text views the sink receives may point into `bytes`, which must outlive any use the sink
    // makes of them.
    Decoder decoder(path, bytes, sink);
    chrome::scanFile(bytes, path, decoder);
}

} // namespace plovermantle
