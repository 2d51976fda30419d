#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovermantle {

// One entry of a Chrome-family "Bookmarks" file as the reader sees it; the
// texts are the file's UTF-8. Its required "id" is checked but not kept.
struct ChromeNode {
    std::string_view name;
    std::string_view type;
    std::optional<std::string_view> url;
    std::string_view dateAdded;
    std::optional<std::string_view> dateModified;
    std::optional<std::vector<ChromeNode>> children;
};

// The file's three roots, in the order bookmark bar, other, synced. Texts
// view the decoded bytes, except those that held escapes, which live here.
struct ChromeBookmarks {
    std::array<ChromeNode, 3> roots;
    std::deque<std::string> unescaped;
    size_t entryCount = 0; // below the roots, deletion folders included
};

// Decodes a whole file strictly: text that is not JSON (truncation
// included), nesting beyond the limit, a missing required key or a
// value of the wrong JSON type anywhere throws Error naming `path` and, for
// a wrong shape, where in the file it lies. The result views `bytes`, which
// must outlive it; no text is copied that the file holds as it is.
ChromeBookmarks decodeChromeBookmarks(const QByteArray &bytes, const QString &path);

} // namespace plovermantle
