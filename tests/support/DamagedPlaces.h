#pragma once

#include <QString>

namespace plovermantle::test {

// Damages the index of moz_bookmarks by parent in the places database at
// `path` as a fuzzed file showed: the database still opens, its tables read
// and writes go through (spreading the damage), but SQLite's quick check
// reports the page.
void damageBookmarksIndex(const QString &path);

} // namespace plovermantle::test
