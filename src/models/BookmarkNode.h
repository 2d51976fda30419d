#pragma once

#include "models/BookmarkType.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace plovermantle {

// One bookmark or folder. As a stored record `id` is the hub id (set id, ":",
// path id); as a reader's or writer's detached record it is the bare path id.
// The tree is given by `parentId` and `index` alone.
struct BookmarkNode {
    QString id;
    QString title;
    std::optional<QString> url;
    BookmarkType type = BookmarkType::leaf;
    std::optional<QString> parentId;
    QDateTime mtime;
    std::optional<QString> profileSetId;
    int index = 0;

    bool operator==(const BookmarkNode &) const = default;
};

using BookmarkNodePtr = std::shared_ptr<BookmarkNode>;

// Nodes by id: a profile's tree as it was read (hub ids, the last node of
// each repeated id).
using NodeMap = QHash<QString, BookmarkNode>;

} // namespace plovermantle
