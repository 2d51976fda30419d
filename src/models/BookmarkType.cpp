/*
 * Converts between BookmarkType and its stored text: any type other than folder writes as "leaf",
 * and reading accepts only the two exact texts.
 */
#include "models/BookmarkType.h"

namespace plovermantle {

QString bookmarkTypeText(BookmarkType type)
{
    return type == BookmarkType::folder ? QStringLiteral("folder") : QStringLiteral("leaf");
}

std::optional<BookmarkType> bookmarkTypeFromText(const QString &text)
{
    if (text == QLatin1String("folder"))
        return BookmarkType::folder;
    if (text == QLatin1String("leaf"))
        return BookmarkType::leaf;
    return std::nullopt;
}

} // namespace plovermantle
