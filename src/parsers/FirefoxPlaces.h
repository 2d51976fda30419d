#pragma once

// Shared by the Firefox reader, writer and file handling only.

#include "base/Error.h"
#include "parsers/FirefoxPlacesTree.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace plovermantle::firefox {

Error firefoxError(int code, const QString &description);

std::string utf8(const QString &text);

// A places.sqlite of some thousand bookmarks outgrows SQLite's default page
// cache of 2 MB; a connection that has to evict and re-read pages (or spill a
// transaction's pages early) is several times slower.
inline constexpr const char *kCacheSize = "PRAGMA cache_size=-32768";

// Every row of moz_bookmarks joined with its place; throws Error for a row
// without one of the columns a tree needs.
std::vector<PlacesRow> loadRows(SQLite::Database &db);

// Whether Firefox keeps the two addresses as one.
bool sameStoredUrl(const std::optional<QString> &a, const std::optional<QString> &b);

} // namespace plovermantle::firefox
