/*
 * Removes the tags and keywords of addresses that no bookmark holds any more, then tidies the tag
 * folders they leave. Each place is first checked for a bookmark outside the tags folder and
 * skipped if one remains. Otherwise its tag rows and keywords are deleted and its foreign_count
 * drops by that many. Each tag folder touched is then deleted if empty, or renumbered and stamped
 * with `now`; the tags folder and the root are stamped last.
 */
#include "parsers/FirefoxTagRemoval.h"

#include "parsers/FirefoxPlacesTree.h"

#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle {

namespace {

void runWith(SQLite::Statement &statement, std::initializer_list<qint64> values)
{
    // Parameters bind from 1, in the order given; the reset lets the prepared statement be reused
    // for the next values.
    int index = 0;
    for (const qint64 value : values)
        statement.bind(++index, static_cast<int64_t>(value));
    statement.exec();
    statement.reset();
}

} // namespace

void FirefoxTagRemoval::forUnbookmarked(SQLite::Database &db, const std::vector<qint64> &places, qint64 now)
{
    if (places.empty())
        return;
    // Firefox counts every row of the place outside a tag folder as a
    // bookmark, even one whose parent is missing.
    SQLite::Statement bookmarked(db, "SELECT 1 FROM moz_bookmarks b LEFT JOIN moz_bookmarks p ON p.id = b.parent "
                                     "WHERE b.fk = ? AND (p.parent IS NULL OR p.parent <> ?) LIMIT 1");
    SQLite::Statement tagEntries(db, "SELECT b.id, b.parent FROM moz_bookmarks b JOIN moz_bookmarks p ON p.id = b.parent "
                                     "WHERE b.fk = ? AND p.parent = ?");
    SQLite::Statement deleteRow(db, "DELETE FROM moz_bookmarks WHERE id = ?");
    SQLite::Statement deleteKeywords(db, "DELETE FROM moz_keywords WHERE place_id = ?");
    SQLite::Statement release(db, "UPDATE moz_places SET foreign_count = max(foreign_count - ?, 0), "
                                  "recalc_frecency = 1, recalc_alt_frecency = 1 WHERE id = ?");

    QSet<qint64> tagFolders;
    for (const qint64 place : places) {
        bookmarked.bind(1, static_cast<int64_t>(place));
        bookmarked.bind(2, static_cast<int64_t>(FirefoxPlacesTree::kTagsRow));
        // A returned row means some bookmark of the place still stands outside the tag folders, so
        // its tags and keywords stay.
        const bool stillBookmarked = bookmarked.executeStep();
        bookmarked.reset();
        if (stillBookmarked)
            continue;

        // The ids are gathered before any delete, so the tag query finishes stepping before its
        // rows change.
        std::vector<qint64> entries;
        tagEntries.bind(1, static_cast<int64_t>(place));
        tagEntries.bind(2, static_cast<int64_t>(FirefoxPlacesTree::kTagsRow));
        while (tagEntries.executeStep()) {
            entries.push_back(tagEntries.getColumn(0).getInt64());
            tagFolders.insert(tagEntries.getColumn(1).getInt64());
        }
        tagEntries.reset();
        for (const qint64 entry : entries)
            runWith(deleteRow, {entry});
        deleteKeywords.bind(1, static_cast<int64_t>(place));
        const int keywords = deleteKeywords.exec();
        deleteKeywords.reset();
        // Each tag row and keyword counted once in foreign_count; e.g. two tags and one keyword
        // lower it by 3, floored at 0.
        if (!entries.empty() || keywords > 0)
            runWith(release, {qint64(entries.size()) + keywords, place});
    }
    if (tagFolders.isEmpty())
        return;

    // Rows whose position already equals their rank are not written; e.g. positions 0, 2, 5 become
    // 0, 1, 2, updating two rows.
    SQLite::Statement childCount(db, "SELECT count(*) FROM moz_bookmarks WHERE parent = ?");
    // Positions 0, 1, 2... in the order the children had.
    SQLite::Statement renumber(db, "WITH positions(id, pos, seq) AS ("
                                   "SELECT id, position, row_number() OVER (ORDER BY position) - 1 "
                                   "FROM moz_bookmarks WHERE parent = ?) "
                                   "UPDATE moz_bookmarks SET position = (SELECT seq FROM positions "
                                   "WHERE positions.id = moz_bookmarks.id) "
                                   "WHERE id IN (SELECT id FROM positions WHERE seq <> pos)");
    SQLite::Statement touch(db, "UPDATE moz_bookmarks SET lastModified = ? WHERE id = ?");
    bool folderRemoved = false;
    for (const qint64 folder : std::as_const(tagFolders)) {
        childCount.bind(1, static_cast<int64_t>(folder));
        // count(*) always yields one row, so the step needs no check.
        childCount.executeStep();
        const bool empty = childCount.getColumn(0).getInt64() == 0;
        childCount.reset();
        if (empty) {
            runWith(deleteRow, {folder});
            folderRemoved = true;
        } else {
            runWith(renumber, {folder});
            runWith(touch, {now, folder});
        }
    }
    // Renumbering the tags folder closes the gap left by a deleted tag folder.
    if (folderRemoved)
        runWith(renumber, {FirefoxPlacesTree::kTagsRow});
    // A change in a folder is a change of every folder above it.
    runWith(touch, {now, FirefoxPlacesTree::kTagsRow});
    runWith(touch, {now, FirefoxPlacesTree::kRootRow});
}

} // namespace plovermantle
