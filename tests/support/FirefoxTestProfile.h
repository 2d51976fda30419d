/*
 * Builds test Firefox profiles: a copy of a sample places.sqlite plus helpers that insert
 * moz_places and moz_bookmarks rows and render the bookmark tree as text lines. Every helper opens
 * its own connection unless given one, and one guid counter serves both tables, so guids stay
 * distinct within a Profile.
 */
#pragma once

#include "TestSupport.h"
#include "models/BookmarkNode.h"
#include "parsers/FirefoxUrl.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <optional>
#include <vector>

namespace plovermantle::test {

// Row ids of the built-in folders; clearBookmarks and folderLines rely on them.
constexpr qint64 kMenu = 2;
constexpr qint64 kToolbar = 3;
constexpr qint64 kTags = 4;
constexpr qint64 kUnfiled = 5;
constexpr qint64 kMobile = 6;
// A fixed timestamp written as both dateAdded and lastModified of every row added here.
constexpr qint64 kDateAdded = 1'700'000'000'000'000;

inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A profile folder with a places.sqlite made from Firefox's own database
// (`data`, a file of tests/data), in a temporary folder or in `folder`.
class Profile {
public:
    // The temporary dir is made even when `folder` is given; the copy lands in `folder` then.
    explicit Profile(const QString &folder = {}, const QString &data = QStringLiteral("firefox/places.sqlite"))
    {
        path = test::copyData(data, folder.isEmpty() ? dir.path() : folder, QStringLiteral("places.sqlite"));
    }

    // Each call opens a new connection, closed when the returned Database goes out of scope.
    SQLite::Database open() const { return SQLite::Database(utf8(path), SQLite::OPEN_READWRITE); }

    void exec(const char *sql) const { open().exec(sql); }

    // Leaves only the built-in folders (and the mobile folder).
    void clearBookmarks() const { exec("DELETE FROM moz_bookmarks WHERE id > 6"); }

    // These overloads open a connection per call, so each row commits on its own.
    qint64 addPlace(const QString &url, const std::optional<QString> &title = std::nullopt) const
    {
        SQLite::Database db = open();
        return addPlace(db, url, title);
    }

    qint64 addRow(qint64 type, qint64 parent, qint64 position, const std::optional<QString> &title,
                  std::optional<qint64> fk = std::nullopt, std::optional<qint64> id = std::nullopt) const
    {
        SQLite::Database db = open();
        return addRow(db, type, parent, position, title, fk, id);
    }

    qint64 addBookmark(qint64 parent, qint64 position, const QString &title, const QString &url) const
    {
        SQLite::Database db = open();
        return addBookmark(db, parent, position, title, url);
    }
    qint64 addFolder(qint64 parent, qint64 position, const QString &title) const
    {
        return addRow(2, parent, position, title);
    }

    // The same through a connection the caller holds, so that many rows can
    // go in one transaction.
    qint64 addPlace(SQLite::Database &db, const QString &url, const std::optional<QString> &title = std::nullopt) const
    {
        // An unbound title stays NULL.
        SQLite::Statement insert(db, "INSERT INTO moz_places (url, title, url_hash, guid) VALUES (?, ?, ?, ?)");
        insert.bind(1, utf8(url));
        if (title)
            insert.bind(2, utf8(*title));
        insert.bind(3, static_cast<int64_t>(firefox_url::hash(url.toUtf8())));
        // Guids run "test00000001", "test00000002"…, sharing m_guids with addRow.
        insert.bind(4, utf8(QStringLiteral("test%1").arg(++m_guids, 8, 10, QLatin1Char('0'))));
        insert.exec();
        return db.getLastInsertRowid();
    }

    qint64 addRow(SQLite::Database &db, qint64 type, qint64 parent, qint64 position,
                  const std::optional<QString> &title, std::optional<qint64> fk = std::nullopt,
                  std::optional<qint64> id = std::nullopt) const
    {
        // Parameters left unbound are NULL; without `id` the database picks one, and
        // getLastInsertRowid returns it either way.
        SQLite::Statement insert(db, "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded, "
                                     "lastModified, guid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (id)
            insert.bind(1, static_cast<int64_t>(*id));
        insert.bind(2, static_cast<int64_t>(type));
        if (fk)
            insert.bind(3, static_cast<int64_t>(*fk));
        insert.bind(4, static_cast<int64_t>(parent));
        insert.bind(5, static_cast<int64_t>(position));
        if (title)
            insert.bind(6, utf8(*title));
        insert.bind(7, static_cast<int64_t>(kDateAdded));
        insert.bind(8, static_cast<int64_t>(kDateAdded));
        // Nine digits, as in "row000000002", unlike the eight of place guids.
        insert.bind(9, utf8(QStringLiteral("row%1").arg(++m_guids, 9, 10, QLatin1Char('0'))));
        insert.exec();
        return db.getLastInsertRowid();
    }

    qint64 addBookmark(SQLite::Database &db, qint64 parent, qint64 position, const QString &title,
                       const QString &url) const
    {
        // A bookmark is a type 1 row whose fk names a new moz_places row.
        return addRow(db, 1, parent, position, title, addPlace(db, url));
    }
    qint64 addFolder(SQLite::Database &db, qint64 parent, qint64 position, const QString &title) const
    {
        return addRow(db, 2, parent, position, title);
    }

    // One line per folder of the menu, the toolbar and the unfiled folder
    // (those three included), in pre-order: "toolbar/Work: A | --- | B", a
    // separator standing as "---".
    QStringList folderLines() const
    {
        struct Row {
            qint64 id;
            bool isFolder;
            QString shown;
        };
        // Children grouped by parent, already in position order from the query.
        QHash<qint64, std::vector<Row>> children;
        SQLite::Database db = open();
        SQLite::Statement query(db, "SELECT id, parent, type, title FROM moz_bookmarks ORDER BY parent, position");
        while (query.executeStep()) {
            const qint64 type = query.getColumn(2).getInt64();
            // Type 2 rows are folders; type 3 rows show as "---" in place of their title.
            children[query.getColumn(1).getInt64()].push_back(
                Row{query.getColumn(0).getInt64(), type == 2,
                    type == 3 ? QStringLiteral("---") : QString::fromStdString(query.getColumn(3).getString())});
        }
        QStringList lines;
        // A stack: pushed in reverse, so the menu pops first and lines run menu, toolbar, unfiled.
        std::vector<std::pair<qint64, QString>> folders = {
            {kUnfiled, QStringLiteral("unfiled")}, {kToolbar, QStringLiteral("toolbar")}, {kMenu, QStringLiteral("menu")}};
        while (!folders.empty()) {
            // Copied, not bound by reference, because pop_back removes the element next.
            const auto [id, name] = folders.back();
            folders.pop_back();
            QStringList shown;
            // operator[] yields an empty list for a folder without children, giving a line such as
            // "menu: ".
            const std::vector<Row> &rows = children[id];
            for (const Row &row : rows)
                shown << row.shown;
            lines << name + ": " + shown.join(QStringLiteral(" | "));
            // Subfolders are pushed in reverse so the first one pops next, keeping pre-order:
            // toolbar folders Work then Home push Home, Work, and "toolbar/Work" comes first.
            for (auto row = rows.rbegin(); row != rows.rend(); ++row)
                if (row->isFolder)
                    folders.push_back({row->id, name + '/' + row->shown});
        }
        return lines;
    }

    // Every separator row: "guid | title | dateAdded | lastModified", sorted.
    QStringList separators() const
    {
        QStringList rows;
        SQLite::Database db = open();
        // quote() shows NULL as NULL and text in single quotes, so a missing title and an empty
        // one differ.
        SQLite::Statement query(db, "SELECT guid, quote(title), dateAdded, lastModified FROM moz_bookmarks "
                                    "WHERE type = 3 ORDER BY guid");
        while (query.executeStep())
            rows << QStringList{QString::fromStdString(query.getColumn(0).getString()),
                                QString::fromStdString(query.getColumn(1).getString()),
                                QString::number(query.getColumn(2).getInt64()),
                                QString::number(query.getColumn(3).getInt64())}
                        .join(QStringLiteral(" | "));
        return rows;
    }

    QTemporaryDir dir;
    QString path;

private:
    // mutable because the add methods are const.
    mutable int m_guids = 0;
};

// One line per node: id | title | url | type | parentId | index.
inline std::string summary(const std::vector<BookmarkNode> &nodes)
{
    QStringList lines;
    for (const BookmarkNode &node : nodes) {
        // A missing url or parentId shows as "-".
        lines << QStringList{node.id, node.title, node.url.value_or(QStringLiteral("-")),
                             node.type == BookmarkType::folder ? QStringLiteral("folder") : QStringLiteral("leaf"),
                             node.parentId.value_or(QStringLiteral("-")), QString::number(node.index)}
                     .join(QStringLiteral(" | "));
    }
    return test::lines(lines);
}

} // namespace plovermantle::test
