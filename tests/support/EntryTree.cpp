/*
 * Turns trees of Entry into each format's bookmark data: Chromium JSON arrays, Firefox rows and
 * Safari plist arrays. Each builder walks the tree depth first, and a counter passed by reference
 * carries on across siblings and nested folders, so numbers never repeat within one call.
 */
#include "EntryTree.h"

#include "ChromeFiles.h"
#include "SafariTestFiles.h"

#include <QJsonArray>

namespace plovermantle::test {

namespace {

QJsonArray chromeEntries(const std::vector<Entry> &entries, int &nextId)
{
    QJsonArray list;
    for (const Entry &entry : entries) {
        // The id is taken before recursing, so a folder numbered 4 gets children numbered from 5.
        const QString id = QString::number(nextId++);
        list.append(entry.url ? chrome::leaf(id, entry.title, *entry.url)
                              : chrome::folder(id, entry.title, chromeEntries(entry.children, nextId)));
    }
    return list;
}

void addFirefoxRows(const Profile &profile, SQLite::Database &db, qint64 parent, const std::vector<Entry> &entries)
{
    // A row's position is its index among its siblings, counted from 0.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        if (entry.url)
            profile.addBookmark(db, parent, qint64(i), entry.title, *entry.url);
        else
            addFirefoxRows(profile, db, profile.addFolder(db, parent, qint64(i), entry.title), entry.children);
    }
}

} // namespace

QByteArray chromeFileOf(const std::vector<Entry> &bar, const std::vector<Entry> &other)
{
    // Ids 1 to 3 belong to the roots that chrome::file writes; the bar is numbered first, and
    // other's entries go on from where the bar stopped.
    int nextId = 4;
    const QJsonArray barEntries = chromeEntries(bar, nextId);
    return chrome::file(barEntries, chromeEntries(other, nextId));
}

void addFirefoxEntries(const Profile &profile, qint64 parent, const std::vector<Entry> &entries)
{
    SQLite::Database db = profile.open();
    // One transaction for the whole tree; if a row throws before commit, the Transaction rolls
    // everything back when destroyed.
    SQLite::Transaction transaction(db);
    addFirefoxRows(profile, db, parent, entries);
    transaction.commit();
}

PlistNode safariEntries(const std::vector<Entry> &entries, int &nextUuid)
{
    PlistNode list = PlistNode::array();
    for (const Entry &entry : entries) {
        // Counter 7 gives 00000000-0000-4000-8000-000000000007.
        const QString uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(nextUuid++, 12, 10, QLatin1Char('0'));
        list.ref().append(entry.url ? safari::bookmark(entry.title, *entry.url, uuid)
                                    : safari::folder(entry.title, uuid, safariEntries(entry.children, nextUuid)));
    }
    return list;
}

} // namespace plovermantle::test
