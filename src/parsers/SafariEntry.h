#pragma once

#include <QString>
#include <optional>

namespace plovermantle {

// One entry of a Safari bookmark folder as the reader takes it. The writer
// describes the live file's entries the same way, so that it gives them the
// path ids a read gives. Entries are a PlistRef of a parsed tree or a
// PlistView::Ref of a binary list.
struct SafariEntry {
    bool isFolder = false;
    QString title;
    std::optional<QString> url; // bookmarks only

    // The entry as read, or none for one the reader skips: anything but a
    // folder or a bookmark.
    template <typename Ref>
    static std::optional<SafariEntry> of(Ref entry);

    // The text of a string node as readers take it (see browserText());
    // nothing for any other node.
    template <typename Ref>
    static std::optional<QString> textOf(Ref node);
};

} // namespace plovermantle
