#pragma once

#include "models/BookmarkNode.h"
#include "parsers/FirefoxPlacesTree.h"

#include <QSet>
#include <QString>
#include <array>
#include <vector>

namespace plovermantle {

// What a write puts into the toolbar, the menu and the unfiled folder: the
// hub's entries, each folder's children in the hub's order, and the
// database's separators among them. The hub's "bookmark_bar" goes into the
// toolbar; its "other" into the menu while it leads with the menu's own
// entries, the rest into the unfiled folder, so a read (menu first) gives the
// hub's order back.
class FirefoxWriteLayout {
public:
    // One child as written: a hub entry, or a separator row of the database.
    struct Item {
        qint32 entry;     // index into entries(), or -1 for a separator
        qint64 separator; // the separator's row id
    };
    struct Entry {
        BookmarkNode node;            // with bare path ids
        qint32 parent;                // index of the parent entry, or -1 in a root
        qint64 rootRow;               // the built-in folder its root's entries go into
        std::vector<Item> children;   // a folder's, in written order
    };
    struct Root {
        qint64 row;
        std::vector<Item> children;
    };

    // `nodes`: the hub's nodes of one set. `menuIds`: the path ids of the
    // menu's own top-level entries, as a read gives them. Nodes that no
    // root reaches are left out, and a folder's children are written once,
    // even should two nodes share its id.
    FirefoxWriteLayout(const std::vector<BookmarkNode> &nodes, const QSet<QString> &menuIds);

    // In pre-order: the toolbar's, the menu's, then the unfiled folder's.
    const std::vector<Entry> &entries() const { return m_entries; }
    const std::array<Root, 3> &roots() const { return m_roots; }

    // Puts each separator of `rows` (the database's rows) that lies in a
    // root or in a folder row an entry takes the place of (`rowOf[i]`: the
    // row entry i takes, or 0) among that entry's children: after the
    // nearest entry before it that stays in the folder, or first. The
    // separators of any other folder go with it.
    void keepSeparators(const std::vector<PlacesRow> &rows, const std::vector<qint64> &rowOf);

private:
    std::vector<Entry> m_entries;
    std::array<Root, 3> m_roots;
};

} // namespace plovermantle
