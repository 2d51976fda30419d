#pragma once

#include <QString>

namespace plovermantle {

// Whether a Firefox places database is sound: it opens, passes SQLite's
// quick check and holds the bookmark tables moz_bookmarks and moz_places.
// A database that is not is never written into, restored over the live one
// or kept as the day's backup. Each call returns why the database is not
// sound, or an empty text when it is.
class PlacesCheck {
public:
    // The live database, with what its write-ahead log holds.
    static QString problemOfLive(const QString &path);

    // A database file standing alone, such as a backup: read as a file that
    // does not change, so nothing beside it is read, created or changed.
    static QString problemOfCopy(const QString &path);
};

} // namespace plovermantle
