/*
 * Reads the bookmark rows of places.sqlite and supplies helpers shared by the Firefox reader and
 * writer: the error form, UTF-8 conversion, and comparing addresses in the form Firefox stores.
 * loadRows joins each moz_bookmarks row with its place through a left outer join, so folders and
 * separators come back with no URL or place title.
 */
#include "parsers/FirefoxPlaces.h"

#include "parsers/FirefoxUrl.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle::firefox {

namespace {

std::optional<QString> optionalText(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    // A null column gives none, so a missing title stays distinct from an empty one.
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), column.getBytes());
}

const char *const kRowsQuery =
    "SELECT moz_bookmarks.id, moz_bookmarks.type, moz_bookmarks.parent, moz_bookmarks.position, "
    "moz_bookmarks.dateAdded, moz_bookmarks.title, moz_places.url, moz_places.title "
    "FROM moz_bookmarks LEFT OUTER JOIN moz_places ON moz_bookmarks.fk = moz_places.id";

} // namespace

Error firefoxError(int code, const QString &description)
{
    return Error(QStringLiteral("firefox"), code, description);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

std::vector<PlacesRow> loadRows(SQLite::Database &db)
{
    static const char *const requiredColumns[] = {"id", "type", "parent", "position", "dateAdded"};
    std::vector<PlacesRow> rows;
    // The count only reserves space; the loop below reads however many rows the query yields.
    rows.reserve(size_t(db.execAndGet("SELECT count(*) FROM moz_bookmarks").getInt64()));
    SQLite::Statement query(db, kRowsQuery);
    while (query.executeStep()) {
        // The required names must match the first five columns of kRowsQuery, in order.
        for (int i = 0; i < int(std::size(requiredColumns)); ++i) {
            if (query.getColumn(i).isNull()) {
                // With the id itself null, there is no row number to name.
                const QString row = i == 0 ? QStringLiteral("A bookmark row")
                                           : QStringLiteral("Bookmark row %1").arg(query.getColumn(0).getInt64());
                throw firefoxError(2, QStringLiteral("%1 of places.sqlite has no %2")
                                          .arg(row, QLatin1String(requiredColumns[i])));
            }
        }
        rows.push_back(PlacesRow{query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
                                 query.getColumn(2).getInt64(), query.getColumn(3).getInt64(),
                                 query.getColumn(4).getInt64(), optionalText(query.getColumn(5)),
                                 optionalText(query.getColumn(6)), optionalText(query.getColumn(7))});
    }
    return rows;
}

bool sameStoredUrl(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // Two nones match; one none and one address never do.
    return a == b || (a && b && firefox_url::storedForm(*a) == firefox_url::storedForm(*b));
}

} // namespace plovermantle::firefox
