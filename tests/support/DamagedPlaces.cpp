/*
 * Corrupts a places database on disk by raising one byte in the header of the root page of the
 * moz_bookmarks parent index, which it finds through sqlite_master.
 */
#include "DamagedPlaces.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <stdexcept>

namespace plovermantle::test {

void damageBookmarksIndex(const QString &path)
{
    qint64 page = 0;
    qint64 pageSize = 0;
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        page = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'moz_bookmarks_parentindex'").getInt64();
        pageSize = db.execAndGet("PRAGMA page_size").getInt64();
    }
    // Byte 7 of a b-tree page's header counts its fragmented free bytes.
    QFile file(path);
    // Pages count from 1, so root page 5 with 4096-byte pages puts the byte at 4 * 4096 + 7 =
    // 16391; a root page below 2 throws instead.
    if (page < 2 || !file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize + 7))
        throw std::runtime_error("cannot damage " + path.toStdString());
    char fragmented = 0;
    file.getChar(&fragmented);
    file.seek((page - 1) * pageSize + 7);
    file.putChar(char(fragmented + 6));
}

} // namespace plovermantle::test
