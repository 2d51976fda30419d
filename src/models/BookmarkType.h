#pragma once

#include <QString>
#include <optional>

namespace plovermantle {

// The kind of a hub node; stored and encoded as "folder" or "leaf".
enum class BookmarkType { folder, leaf };

QString bookmarkTypeText(BookmarkType type);
// Exact, case-sensitive: any other text has no BookmarkType.
std::optional<BookmarkType> bookmarkTypeFromText(const QString &text);

} // namespace plovermantle
