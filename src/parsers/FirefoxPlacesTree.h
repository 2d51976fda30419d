#pragma once

#include "models/BookmarkNode.h"

#include <QString>
#include <optional>
#include <vector>

namespace plovermantle {

// One row of moz_bookmarks joined with its place, as places.sqlite holds it.
struct PlacesRow {
    qint64 id = 0;
    qint64 type = 0;
    qint64 parent = 0;
    qint64 position = 0;
    qint64 dateAdded = 0;
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<QString> placeTitle;
};

// The entries of the bookmark tree and, for each, its row id and the row id
// of its parent.
struct PlacesTree {
    std::vector<BookmarkNode> nodes;
    std::vector<qint64> rows;
    std::vector<qint64> parentRows;
};

// Turns the rows of places.sqlite into detached nodes with path ids. The
// built-in folders give no entry: the toolbar's subtree lies under
// "bookmark_bar", the menu's and the unfiled folder's under "other" (the
// menu's first), and the tags and mobile subtrees and separators are left
// out. Entries come in the order of the rows sorted by parent and position;
// repeated path ids are numbered in pre-order, as the other readers do.
class FirefoxPlacesTree {
public:
    // Row ids Firefox gives its built-in folders.
    static constexpr qint64 kRootRow = 1;
    static constexpr qint64 kMenuRow = 2;
    static constexpr qint64 kToolbarRow = 3;
    static constexpr qint64 kTagsRow = 4;
    static constexpr qint64 kUnfiledRow = 5;

    static constexpr qint64 kFolderType = 2;
    static constexpr qint64 kSeparatorType = 3;

    // Throws Error when a chain of parents loops.
    static PlacesTree build(const std::vector<PlacesRow> &rows);
};

} // namespace plovermantle
