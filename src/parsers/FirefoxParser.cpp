/*
 * Implements FirefoxParser's reading and checking. read() takes temporary copies of the profile's
 * files, opens the main copy read-only with SQLite, loads the rows and builds the bookmark tree
 * from them. Copy checks and URL comparison are passed on to PlacesCheck and sameStoredUrl.
 */
#include "parsers/FirefoxParser.h"

#include "models/Identifiers.h"
#include "parsers/FirefoxPlaces.h"
#include "parsers/FirefoxPlacesTree.h"
#include "parsers/PlacesCheck.h"
#include "parsers/TemporaryCopies.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle {

using namespace firefox;

FirefoxParser::FirefoxParser(QString filePath)
    : BrowserParser(std::move(filePath))
{
}

QStringList FirefoxParser::writableRoots() const
{
    return {kBookmarkBarRoot, kOtherRoot};
}

void FirefoxParser::checkCopy(const QString &path) const
{
    if (const QString problem = PlacesCheck::problemOfCopy(path); !problem.isEmpty())
        throw firefoxError(9, QStringLiteral("%1 is not a sound places database: %2").arg(path, problem));
}

bool FirefoxParser::sameUrl(const std::optional<QString> &a, const std::optional<QString> &b) const
{
    return sameStoredUrl(a, b);
}

std::vector<BookmarkNode> FirefoxParser::read()
{
    // `copies` must outlive the Database opened below on copies.mainPath().
    const TemporaryCopies copies(filePath());
    if (!copies.mainError().isEmpty())
        throw firefoxError(1, QStringLiteral("Could not read %1: %2").arg(filePath(), copies.mainError()));
    std::vector<PlacesRow> rows;
    try {
        // The database lives only inside the try, so it is closed before the tree is built. Its
        // exceptions become the same error code 1 used for a failed copy.
        SQLite::Database db(utf8(copies.mainPath()), SQLite::OPEN_READONLY);
        db.exec(kCacheSize);
        rows = loadRows(db);
    } catch (const SQLite::Exception &e) {
        throw firefoxError(1, QStringLiteral("Could not read %1: %2").arg(filePath(), QString::fromUtf8(e.what())));
    }
    return FirefoxPlacesTree::build(rows).nodes;
}

} // namespace plovermantle
