/*
 * Reads the titles a test's bookmark file holds, joined by bars, and gives an empty string
 * whenever the file does not read. Firefox files go through SQLite on a copy. Other files go
 * through the parser that makeParser picks for a BrowserConfig holding only the bundle id, a
 * profile name and the path.
 */
#include "BookmarkTitles.h"

#include "base/BundleIds.h"
#include "base/Error.h"
#include "parsers/ParserFactory.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle::test {

namespace {

QString placesTitles(const QString &path)
{
    // A copy of its own: opening a database may touch the files beside it.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    // The copy lives only as long as `dir` does, so the database is opened, read and closed inside
    // this call.
    if (!QFile::copy(path, copy))
        return {};
    try {
        SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
        // Either check failing counts as unreadable, and so does any SQLite exception thrown
        // below.
        if (db.execAndGet("PRAGMA quick_check").getString() != "ok" || !db.tableExists("moz_places"))
            return {};
        return QString::fromStdString(
            db.execAndGet("SELECT group_concat(title, '|') FROM (SELECT title FROM moz_bookmarks ORDER BY id)").getString());
    } catch (const SQLite::Exception &) {
        return {};
    }
}

} // namespace

QString bookmarkTitles(const QString &bundleId, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    if (bundleId == BundleIds::kFirefox)
        return placesTitles(path);
    BrowserConfig config;
    config.bundleId = bundleId;
    config.profileName = QStringLiteral("Default");
    config.bookmarkFilePath = path;
    try {
        QStringList titles;
        for (const BookmarkNode &node : makeParser(config)->read())
            titles << node.title;
        return titles.join(QLatin1Char('|'));
    } catch (const Error &) {
        return {};
    }
}

} // namespace plovermantle::test
