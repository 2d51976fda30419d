#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace plovermantle {

// One entry of a Chrome-family "Bookmarks" file as the reader sees it; the
// texts are the file's UTF-8. Its required "id" is checked but not kept.
struct ChromeNode {
    std::string name;
    std::string type;
    std::optional<std::string> url;
    std::string dateAdded;
    std::optional<std::string> dateModified;
    std::optional<std::vector<ChromeNode>> children;
};

// The file's three roots, in the order bookmark bar, other, synced.
struct ChromeBookmarks {
    std::array<ChromeNode, 3> roots;
};

// Decodes a whole file strictly: text that is not JSON (invalid UTF-8 and
// truncation included), nesting beyond the limit, a missing required key or a
// value of the wrong JSON type anywhere throws Error naming `path` and, for
// a wrong shape, where in the file it lies.
ChromeBookmarks decodeChromeBookmarks(const QByteArray &bytes, const QString &path);

} // namespace plovermantle
