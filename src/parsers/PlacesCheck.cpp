/*
 * Opens a places database read-only and reports the first problem it finds as text, or an empty
 * string when there is none. The live file is opened by its path, and a copy as an immutable file
 * URI.
 */
#include "parsers/PlacesCheck.h"

#include <QFile>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace plovermantle {

namespace {

// Runs quick_check before looking for moz_bookmarks and moz_places. Any SQLite error, including a
// failure to open, becomes the message.
QString problemOf(const std::string &name, int flags)
{
    try {
        SQLite::Database db(name, flags);
        const std::string verdict = db.execAndGet("PRAGMA quick_check").getString();
        if (verdict != "ok")
            return QStringLiteral("the database is damaged (%1)").arg(QString::fromStdString(verdict).simplified());
        for (const char *table : {"moz_bookmarks", "moz_places"}) {
            if (!db.tableExists(table))
                return QStringLiteral("no such table: %1").arg(QLatin1String(table));
        }
    } catch (const SQLite::Exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

QString PlacesCheck::problemOfLive(const QString &path)
{
    return problemOf(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
}

QString PlacesCheck::problemOfCopy(const QString &path)
{
    // An immutable database is read without locks, log or index.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
    return problemOf(uri.toStdString(), SQLite::OPEN_READONLY | SQLITE_OPEN_URI);
}

} // namespace plovermantle
