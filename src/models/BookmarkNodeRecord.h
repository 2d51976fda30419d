#pragma once

#include "models/BookmarkType.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace plovermantle {

struct BookmarkNode;

// A plain snapshot of one node, as kept in a profile's observed state.
struct BookmarkNodeRecord {
    QString id;
    QString title;
    std::optional<QString> url;
    BookmarkType type = BookmarkType::leaf;
    std::optional<QString> parentId;
    std::optional<int> index;

    static BookmarkNodeRecord from(const BookmarkNode &node);
    bool operator==(const BookmarkNodeRecord &) const = default;
};

// A record in JSON: compact, absent optional members left out.
QByteArray encodeRecord(const BookmarkNodeRecord &record);
// Throws Error when "id", "title" or "type" is missing or of the wrong kind,
// or "type" is not exactly "folder" or "leaf".
BookmarkNodeRecord decodeRecord(const QByteArray &json);

// An observed state in the form hub stores kept it before they held it as
// rows: one JSON object whose member names are hub ids and whose values are
// the records of those nodes.
using ObservedState = QHash<QString, BookmarkNodeRecord>;
// Fails as a whole when any member fails to decode or the text is not an object.
ObservedState decodeObservedState(const QByteArray &json);

} // namespace plovermantle
