#pragma once

#include "FirefoxTestProfile.h"
#include "ForeignLock.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <memory>

namespace plovermantle::test {

// What a running Firefox does to its profile, without Firefox: it holds the
// profile's ".parentlock" and keeps places.sqlite open in WAL mode, so its
// changes stay in places.sqlite-wal and places.sqlite itself (bytes and
// modification time) is left as it was until Firefox quits.
class FirefoxStandIn {
public:
    explicit FirefoxStandIn(const Profile &profile)
        : m_profile(profile)
        , m_lock(std::make_unique<ForeignLock>(QDir(QFileInfo(profile.path).path()).filePath(".parentlock")))
        , m_db(std::make_unique<SQLite::Database>(utf8(profile.path), SQLite::OPEN_READWRITE))
    {
        m_db->exec("PRAGMA journal_mode=WAL");
        m_db->exec("PRAGMA wal_autocheckpoint=0");
        m_db->exec("SELECT count(*) FROM moz_bookmarks"); // holds the WAL index from now on
    }

    // A bookmark as Firefox adds it: committed, in the write-ahead log only.
    qint64 addBookmark(qint64 parent, qint64 position, const QString &title, const QString &url)
    {
        SQLite::Statement place(*m_db, "INSERT INTO moz_places (url, title, url_hash, guid) VALUES (?, ?, ?, ?)");
        place.bind(1, utf8(url));
        place.bind(2, utf8(title));
        place.bind(3, static_cast<int64_t>(firefox_url::hash(url.toUtf8())));
        place.bind(4, utf8(QStringLiteral("standin%1").arg(++m_rows, 5, 10, QLatin1Char('0'))));
        place.exec();
        const qint64 placeId = m_db->getLastInsertRowid();
        SQLite::Statement row(*m_db, "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, "
                                     "lastModified, guid) VALUES (1, ?, ?, ?, ?, ?, ?, ?)");
        row.bind(1, static_cast<int64_t>(placeId));
        row.bind(2, static_cast<int64_t>(parent));
        row.bind(3, static_cast<int64_t>(position));
        row.bind(4, utf8(title));
        row.bind(5, static_cast<int64_t>(kDateAdded));
        row.bind(6, static_cast<int64_t>(kDateAdded));
        row.bind(7, utf8(QStringLiteral("standrow%1").arg(m_rows, 4, 10, QLatin1Char('0'))));
        row.exec();
        return m_db->getLastInsertRowid();
    }

    void exec(const char *sql) { m_db->exec(sql); }

    // Quits as Firefox does: the log is moved into the database, the lock released.
    void quit()
    {
        m_db.reset();
        m_lock.reset();
    }

    // Ends without a word: the log keeps what places.sqlite lacks, and the
    // index stays beside it.
    void kill()
    {
        sqlite3_db_config(m_db->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_db.reset();
        m_lock.reset();
    }

private:
    const Profile &m_profile;
    std::unique_ptr<ForeignLock> m_lock;
    std::unique_ptr<SQLite::Database> m_db;
    int m_rows = 0;
};

} // namespace plovermantle::test
