#pragma once

#include <QString>
#include <optional>

namespace plovermantle {

class PlistRef;

// One entry of a Safari bookmark folder as the reader takes it. The writer
// describes the live file's entries the same way, so that it gives them the
// path ids a read gives.
struct SafariEntry {
    bool isFolder = false;
    QString title;
    std::optional<QString> url; // bookmarks only

    // The entry as read, or none for one the reader skips: anything but a
    // folder or a bookmark.
    static std::optional<SafariEntry> of(PlistRef entry);

    // The text of a string node as readers take it (see browserText());
    // nothing for any other node.
    static std::optional<QString> textOf(PlistRef node);
};

} // namespace plovermantle
