#pragma once

#include "parsers/FirefoxPlacesTree.h"
#include "parsers/FirefoxWriteLayout.h"

#include <QSet>
#include <vector>

namespace plovermantle {

// Which of the database's entries each written entry stands for, so that it
// keeps that row's guid and dates: Firefox, its sync and its extensions know
// a bookmark by its guid, and a new one reads to them as a deletion and an
// addition. An entry takes, in this order:
// - the row a read gives its own path id;
// - else a row of its address (a bookmark) or its title (a folder) that no
//   entry has by its path id, one in its own folder first: the entry moved,
//   or a folder above it was renamed;
// - else, for a folder, the folder row that most of its entries come from,
//   when they are most of what that folder still holds: the folder was
//   renamed.
// Entries and rows of different kinds never match, and no row goes to two
// entries.
class FirefoxRowMatch {
public:
    // `existing`: the database as a read gives it; `replaced`: the rows the
    // write replaces (only those can be taken). Gives, for each entry of
    // `layout`, the index into `existing` of the entry it stands for, or -1.
    static std::vector<qint32> match(const FirefoxWriteLayout &layout, const PlacesTree &existing,
                                     const QSet<qint64> &replaced);
};

} // namespace plovermantle
