#pragma once

#include <QtGlobal>
#include <vector>

namespace SQLite {
class Database;
}

namespace plovermantle {

// What Firefox does when it removes the last bookmark of an address: the
// address loses its tags and keywords, a tag folder left empty goes, and the
// tag folders that remain close up their positions.
class FirefoxTagRemoval {
public:
    // Of `places` (moz_places ids whose bookmarks a write deleted), those that
    // no bookmark holds any more lose their tags and keywords. `now` is the
    // write's time in microseconds, given to the folders that changed.
    static void forUnbookmarked(SQLite::Database &db, const std::vector<qint64> &places, qint64 now);
};

} // namespace plovermantle
