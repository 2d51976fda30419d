#include "parsers/FirefoxParser.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/FirefoxPlaces.h"
#include "parsers/FirefoxPlacesTree.h"
#include "parsers/FirefoxRowMatch.h"
#include "parsers/FirefoxTagRemoval.h"
#include "parsers/FirefoxUrl.h"
#include "parsers/FirefoxWriteLayout.h"
#include "parsers/PlacesCheck.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtNumeric>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>

namespace plovermantle {

using namespace firefox;

namespace {

constexpr qint64 kBookmarkType = 1;

void bindInteger(SQLite::Statement &statement, int index, qint64 value)
{
    statement.bind(index, static_cast<int64_t>(value));
}

// Firefox's own form of a guid: 12 characters of the URL-safe Base 64 alphabet.
QString generateGUID()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    QString guid(12, Qt::Uninitialized);
    for (QChar &c : guid)
        c = QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]);
    return guid;
}

qint64 microseconds(const QDateTime &time)
{
    qint64 result = 0;
    if (qMulOverflow(time.toMSecsSinceEpoch(), qint64(1000), &result))
        throw firefoxError(7, QStringLiteral("The date %1 does not fit places.sqlite").arg(time.toString(Qt::ISODate)));
    return result;
}

// The address as the writer stores it: in Firefox's form, so that Firefox
// finds the place when it looks the address up. An address whose Firefox
// form has another URL key stays as given: read back, that form would give
// the entry another path id than the hub's, and every pass would write it
// again.
firefox_url::StoredUrl storedAddress(const QString &address)
{
    firefox_url::StoredUrl stored = firefox_url::stored(address);
    if (stored.text != address && normalizeURL(stored.text) != normalizeURL(address))
        stored.text = address;
    return stored;
}

// The statements of one write, prepared up front so that a database without
// the tables or columns fails before anything in it changes.
class PlacesWriter {
public:
    explicit PlacesWriter(SQLite::Database &db)
        : m_db(db)
        , m_children(db, "SELECT id, type, fk, guid, dateAdded, lastModified, title FROM moz_bookmarks WHERE parent = ?")
        , m_releasePlace(db, "UPDATE moz_places SET foreign_count = max(foreign_count - 1, 0), "
                             "recalc_frecency = 1, recalc_alt_frecency = 1 WHERE id = ?")
        , m_deleteRow(db, "DELETE FROM moz_bookmarks WHERE id = ?")
        , m_findPlace(db, "SELECT id FROM moz_places WHERE url_hash = ? AND url = ? LIMIT 1")
        , m_holdPlace(db, "UPDATE moz_places SET foreign_count = foreign_count + 1, "
                          "recalc_frecency = 1, recalc_alt_frecency = 1 WHERE id = ?")
        , m_insertPlace(db, "INSERT INTO moz_places (url, title, rev_host, guid, hidden, frecency, url_hash, "
                            "foreign_count, origin_id, recalc_frecency, recalc_alt_frecency) "
                            "VALUES (?, ?, ?, ?, 0, -1, ?, 1, ?, 1, 1)")
        , m_insertOrigin(db, "INSERT OR IGNORE INTO moz_origins (prefix, host, frecency, recalc_frecency, "
                             "recalc_alt_frecency) VALUES (?, ?, 0, 1, 1)")
        , m_findOrigin(db, "SELECT id FROM moz_origins WHERE prefix = ? AND host = ?")
        , m_insertRow(db, "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, "
                          "lastModified, guid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    // Deletes every row below `folderRow`, releasing the places they held;
    // what identifies each deleted row is kept for the rows that take its
    // place.
    void deleteBelow(qint64 folderRow)
    {
        struct Row {
            qint64 id;
            qint64 type;
            std::optional<qint64> fk;
        };
        std::vector<qint64> folders{folderRow};
        while (!folders.empty()) {
            const qint64 parent = folders.back();
            folders.pop_back();
            std::vector<Row> rows;
            bindInteger(m_children, 1, parent);
            while (m_children.executeStep()) {
                const SQLite::Column fk = m_children.getColumn(2);
                rows.push_back(Row{m_children.getColumn(0).getInt64(), m_children.getColumn(1).getInt64(),
                                   fk.isNull() ? std::nullopt : std::optional<qint64>(fk.getInt64())});
                const SQLite::Column title = m_children.getColumn(6);
                m_deleted.insert(rows.back().id,
                                 RowIdentity{m_children.getColumn(3).getString(), m_children.getColumn(4).getInt64(),
                                             m_children.getColumn(5).getInt64(),
                                             title.isNull() ? std::nullopt : std::optional(title.getString())});
            }
            m_children.reset();
            for (const Row &row : rows) {
                if (row.type == kBookmarkType && row.fk) {
                    run(m_releasePlace, *row.fk);
                    m_released.push_back(*row.fk);
                } else if (row.type == FirefoxPlacesTree::kFolderType) {
                    folders.push_back(row.id);
                }
                run(m_deleteRow, row.id);
            }
        }
    }

    // The rows deleteBelow() deleted.
    QSet<qint64> deletedRows() const
    {
        QSet<qint64> rows;
        rows.reserve(m_deleted.size());
        for (auto row = m_deleted.cbegin(); row != m_deleted.cend(); ++row)
            rows.insert(row.key());
        return rows;
    }

    // Inserts the layout's rows, in pre-order. Entry i takes the guid and
    // dates of the deleted row that `existing` entry `standsFor[i]` was read
    // from (none when -1); a separator is its deleted row again.
    void insert(const FirefoxWriteLayout &layout, const PlacesTree &existing, const std::vector<qint32> &standsFor)
    {
        struct Pending {
            const FirefoxWriteLayout::Item *item;
            qint64 parentRow;
            int position;
        };
        std::vector<Pending> pending;
        const auto push = [&](const std::vector<FirefoxWriteLayout::Item> &items, qint64 parentRow) {
            for (int k = int(items.size()) - 1; k >= 0; --k)
                pending.push_back(Pending{&items[size_t(k)], parentRow, k});
        };
        for (auto root = layout.roots().rbegin(); root != layout.roots().rend(); ++root)
            push(root->children, root->row);
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            if (next.item->entry < 0) {
                insertSeparator(next.item->separator, next.parentRow, next.position);
                continue;
            }
            const FirefoxWriteLayout::Entry &entry = layout.entries()[size_t(next.item->entry)];
            const qint32 stood = standsFor[size_t(next.item->entry)];
            const qint64 row = stood < 0 ? insertRow(entry.node, next.parentRow, next.position, nullptr, nullptr)
                                         : insertRow(entry.node, next.parentRow, next.position,
                                                     &*m_deleted.constFind(existing.rows[size_t(stood)]),
                                                     &existing.nodes[size_t(stood)]);
            push(entry.children, row);
        }
    }

    // Addresses whose last bookmark the write removed lose their tags, as in
    // Firefox.
    void removeTagsOfUnbookmarked()
    {
        for (std::vector<qint64> *places : {&m_released, &m_held}) {
            std::sort(places->begin(), places->end());
            places->erase(std::unique(places->begin(), places->end()), places->end());
        }
        std::vector<qint64> unheld;
        std::set_difference(m_released.begin(), m_released.end(), m_held.begin(), m_held.end(),
                            std::back_inserter(unheld));
        FirefoxTagRemoval::forUnbookmarked(m_db, unheld, microseconds(now()));
    }

private:
    struct RowDates {
        qint64 added;
        qint64 modified;
    };
    // A deleted row: its guid (empty when it had none), dates and title.
    struct RowIdentity {
        std::string guid;
        qint64 added;
        qint64 modified;
        std::optional<std::string> title;
    };

    static void run(SQLite::Statement &statement, qint64 id)
    {
        bindInteger(statement, 1, id);
        statement.exec();
        statement.reset();
    }

    // `kept`: the deleted row whose guid and dates it keeps, and `read`
    // the entry a read made of that row; both null for a new entry.
    qint64 insertRow(const BookmarkNode &node, qint64 parentRow, int position, const RowIdentity *kept,
                     const BookmarkNode *read)
    {
        const bool isFolder = node.type == BookmarkType::folder;
        bindInteger(m_insertRow, 1, isFolder ? FirefoxPlacesTree::kFolderType : kBookmarkType);
        if (!isFolder && node.url)
            bindInteger(m_insertRow, 2, placeFor(*node.url, node.title));
        else
            m_insertRow.bind(2);
        bindInteger(m_insertRow, 3, parentRow);
        m_insertRow.bind(4, position);
        m_insertRow.bind(5, utf8(node.title));
        const RowDates dates = datesOf(node, kept, read);
        bindInteger(m_insertRow, 6, dates.added);
        bindInteger(m_insertRow, 7, dates.modified);
        m_insertRow.bind(8, kept && !kept->guid.empty() ? kept->guid : utf8(generateGUID()));
        m_insertRow.exec();
        m_insertRow.reset();
        return m_db.getLastInsertRowid();
    }

    // A separator, kept as it was but for its place.
    void insertSeparator(qint64 row, qint64 parentRow, int position)
    {
        const RowIdentity &kept = *m_deleted.constFind(row);
        bindInteger(m_insertRow, 1, FirefoxPlacesTree::kSeparatorType);
        m_insertRow.bind(2);
        bindInteger(m_insertRow, 3, parentRow);
        m_insertRow.bind(4, position);
        if (kept.title)
            m_insertRow.bind(5, *kept.title);
        else
            m_insertRow.bind(5);
        bindInteger(m_insertRow, 6, kept.added);
        bindInteger(m_insertRow, 7, kept.modified);
        m_insertRow.bind(8, kept.guid.empty() ? utf8(generateGUID()) : kept.guid);
        m_insertRow.exec();
        m_insertRow.reset();
    }

    // A kept row's dates, its change time moving to the time of the write
    // when the entry's title or address changes. A new entry takes the
    // node's date and the time of the write, or only the time of the write
    // when the node has no date (nor does a row whose date is none count).
    RowDates datesOf(const BookmarkNode &node, const RowIdentity *kept, const BookmarkNode *read) const
    {
        const qint64 written = microseconds(now());
        const qint64 firstKnown = microseconds(BrowserParser::kFirstKnownDate);
        if (kept && kept->added >= firstKnown) {
            const bool unchanged = read->title == node.title && sameStoredUrl(read->url, node.url);
            return {kept->added, unchanged && kept->modified >= firstKnown ? kept->modified : written};
        }
        if (BrowserParser::isKnownDate(node.mtime))
            return {microseconds(node.mtime), written};
        return {written, written};
    }

    // The place of an address: Firefox's own row when it has one, else a new
    // row carrying what Firefox's insert triggers would give it.
    qint64 placeFor(const QString &address, const QString &title)
    {
        const firefox_url::StoredUrl stored = storedAddress(address);
        const QString &url = stored.text;
        const std::string urlText = utf8(url);
        const qint64 hash = firefox_url::hash(QByteArray::fromStdString(urlText));
        bindInteger(m_findPlace, 1, hash);
        m_findPlace.bind(2, urlText);
        const bool found = m_findPlace.executeStep();
        const qint64 existing = found ? m_findPlace.getColumn(0).getInt64() : 0;
        m_findPlace.reset();
        if (found) {
            run(m_holdPlace, existing);
            m_held.push_back(existing);
            return existing;
        }
        m_insertPlace.bind(1, urlText);
        m_insertPlace.bind(2, utf8(title));
        m_insertPlace.bind(3, utf8(firefox_url::reversedHost(stored.host)));
        m_insertPlace.bind(4, utf8(generateGUID()));
        bindInteger(m_insertPlace, 5, hash);
        bindInteger(m_insertPlace, 6, originFor(url));
        m_insertPlace.exec();
        m_insertPlace.reset();
        return m_db.getLastInsertRowid();
    }

    qint64 originFor(const QString &url)
    {
        const QString prefix = firefox_url::originPrefix(url);
        const QString host = firefox_url::originHost(url);
        const QString key = prefix + QLatin1Char('\n') + host;
        const auto cached = m_origins.constFind(key);
        if (cached != m_origins.cend())
            return *cached;
        m_insertOrigin.bind(1, utf8(prefix));
        m_insertOrigin.bind(2, utf8(host));
        m_insertOrigin.exec();
        m_insertOrigin.reset();
        m_findOrigin.bind(1, utf8(prefix));
        m_findOrigin.bind(2, utf8(host));
        m_findOrigin.executeStep();
        const qint64 id = m_findOrigin.getColumn(0).getInt64();
        m_findOrigin.reset();
        m_origins.insert(key, id);
        return id;
    }

    SQLite::Database &m_db;
    SQLite::Statement m_children;
    SQLite::Statement m_releasePlace;
    SQLite::Statement m_deleteRow;
    SQLite::Statement m_findPlace;
    SQLite::Statement m_holdPlace;
    SQLite::Statement m_insertPlace;
    SQLite::Statement m_insertOrigin;
    SQLite::Statement m_findOrigin;
    SQLite::Statement m_insertRow;
    QHash<QString, qint64> m_origins;
    // Row id -> the deleted row.
    QHash<qint64, RowIdentity> m_deleted;
    // Places whose bookmarks were deleted, and places new rows took again.
    std::vector<qint64> m_released;
    std::vector<qint64> m_held;
};

// The path ids of the menu's own top-level entries, as a read gives them.
QSet<QString> menuEntryIds(const PlacesTree &tree)
{
    QSet<QString> ids;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (tree.parentRows[i] == FirefoxPlacesTree::kMenuRow)
            ids.insert(tree.nodes[i].id);
    }
    return ids;
}

} // namespace

void FirefoxParser::write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent)
{
    const QFileInfo live(filePath());
    // SQLite would let this write in beside a running Firefox, which keeps
    // its own picture of the bookmarks and would not see it.
    if (isInUse())
        throw firefoxError(4, QStringLiteral("Firefox is using the profile of %1; it is written once Firefox quits")
                                  .arg(filePath()));
    if (!live.exists())
        throw firefoxError(6, QStringLiteral("Could not write %1: the file does not exist").arg(filePath()));
    // Writing into a damaged database spreads the damage.
    if (const QString problem = PlacesCheck::problemOfLive(filePath()); !problem.isEmpty())
        throw firefoxError(8, QStringLiteral("Could not write %1: %2; it was left as it was").arg(filePath(), problem));
    backUpForWrite();
    try {
        SQLite::Database db(utf8(filePath()), SQLite::OPEN_READWRITE);
        PlacesWriter writer(db);
        db.exec("PRAGMA journal_mode=WAL;");
        db.exec(kCacheSize);
        // Once no other connection can write, the file must still hold what
        // the write was decided on; opening it changed neither the database
        // nor its log.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        checkStillCurrent(stillCurrent);
        const std::vector<PlacesRow> rows = loadRows(db);
        const PlacesTree existing = FirefoxPlacesTree::build(rows);
        FirefoxWriteLayout layout(nodes, menuEntryIds(existing));
        writer.deleteBelow(FirefoxPlacesTree::kMenuRow);
        writer.deleteBelow(FirefoxPlacesTree::kToolbarRow);
        writer.deleteBelow(FirefoxPlacesTree::kUnfiledRow);
        const std::vector<qint32> standsFor = FirefoxRowMatch::match(layout, existing, writer.deletedRows());
        // The row each entry takes the place of.
        std::vector<qint64> rowOf(standsFor.size(), 0);
        for (size_t i = 0; i < standsFor.size(); ++i) {
            if (standsFor[i] >= 0)
                rowOf[i] = existing.rows[size_t(standsFor[i])];
        }
        layout.keepSeparators(rows, rowOf);
        writer.insert(layout, existing, standsFor);
        writer.removeTagsOfUnbookmarked();
        transaction.commit();
    } catch (const SQLite::Exception &e) {
        throw firefoxError(5, QStringLiteral("Could not write %1: %2").arg(filePath(), QString::fromUtf8(e.what())));
    }
}

} // namespace plovermantle
