#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace plovermantle {

// The fields of one entry of a Chrome-family "Bookmarks" file as the reader
// sees them, UTF-8 as in the file. They view the decoder's input or buffers
// of its own, and last only as long as the call that hands them on. The
// required "id" is checked but not kept.
struct ChromeNode {
    std::string_view name;
    std::string_view type;
    std::optional<std::string_view> url;
    std::string_view dateAdded;
    std::optional<std::string_view> dateModified;
};

// Takes the entries of a file as the decoder meets them, in file order, so
// that no tree of the whole file is ever held: an entry is opened when its
// object starts (the entries of its "children" follow) and closed, with its
// fields, when it ends. Entries are opened inside the root that was begun
// last, each below the innermost entry open, or directly in the root.
class ChromeEntrySink {
public:
    virtual ~ChromeEntrySink() = default;

    // A root's object starts; `root` is its slot in chrome::kRootKeys. A
    // root given again replaces the one before, as the last of repeated keys
    // counts.
    virtual void beginRoot(int root) = 0;
    virtual void endRoot() = 0;
    virtual void openEntry() = 0;
    virtual void closeEntry(const ChromeNode &fields) = 0;
    // A "children" key of the innermost entry open (or, with none open, of
    // the root): the entries of an earlier "children" of it no longer count.
    virtual void restartChildren() = 0;
};

// Decodes a whole file strictly, handing its entries to `sink`: text that is
// not JSON (truncation included), nesting beyond the limit, a missing
// required key or a value of the wrong JSON type anywhere throws Error naming
// `path` and, for a wrong shape, where in the file it lies. Invalid UTF-8 in
// a text reads as U+FFFD, as in Chromium.
void decodeChromeBookmarks(const QByteArray &bytes, const QString &path, ChromeEntrySink &sink);

} // namespace plovermantle
