#include "parsers/FirefoxRowMatch.h"

#include "models/Identifiers.h"

#include <QHash>

namespace plovermantle {

namespace {

bool isFolder(const BookmarkNode &node)
{
    return node.type == BookmarkType::folder;
}

// What an entry is known by once its path id changed: a folder by its title,
// anything else by its key (its URL key, or its title without an address).
QString likeness(const BookmarkNode &node)
{
    return isFolder(node) ? QStringLiteral("folder\n") + node.title
                          : QStringLiteral("entry\n") + PathIdBuilder::keyFor(node.url, node.title);
}

// Rows not taken yet, in the order of the read, by one key.
class Candidates {
public:
    void add(const QString &key, qint32 entry) { m_lists[key].entries.push_back(entry); }

    // The first of the key not taken, or -1.
    qint32 first(const QString &key, const std::vector<bool> &taken)
    {
        const auto found = m_lists.find(key);
        if (found == m_lists.end())
            return -1;
        List &list = *found;
        while (list.next < list.entries.size() && taken[size_t(list.entries[list.next])])
            ++list.next;
        return list.next < list.entries.size() ? list.entries[list.next] : -1;
    }

private:
    struct List {
        std::vector<qint32> entries;
        size_t next = 0;
    };
    QHash<QString, List> m_lists;
};

class Matcher {
public:
    Matcher(const FirefoxWriteLayout &layout, const PlacesTree &existing, const QSet<qint64> &replaced)
        : m_entries(layout.entries()), m_existing(existing), m_result(m_entries.size(), -1),
          m_taken(existing.nodes.size(), false)
    {
        m_existingOfRow.reserve(replaced.size());
        for (size_t e = 0; e < existing.nodes.size(); ++e) {
            if (replaced.contains(existing.rows[e]))
                m_existingOfRow.insert(existing.rows[e], qint32(e));
        }
    }

    std::vector<qint32> run()
    {
        byPathId();
        byLikeness();
        byEntries();
        return std::move(m_result);
    }

private:
    void take(size_t entry, qint32 existing)
    {
        m_result[entry] = existing;
        m_taken[size_t(existing)] = true;
    }

    void byPathId()
    {
        QHash<QString, qint32> byId;
        byId.reserve(m_existingOfRow.size());
        for (const qint32 e : std::as_const(m_existingOfRow))
            byId.insert(m_existing.nodes[size_t(e)].id, e);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const qint32 e = byId.value(m_entries[i].node.id, -1);
            if (e >= 0 && !m_taken[size_t(e)] && isFolder(m_existing.nodes[size_t(e)]) == isFolder(m_entries[i].node))
                take(i, e);
        }
    }

    // The row of the entry's parent as written: its root's, or the row its
    // parent entry stands for (0 when none).
    qint64 writtenParentRow(const FirefoxWriteLayout::Entry &entry) const
    {
        if (entry.parent < 0)
            return entry.rootRow;
        const qint32 parent = m_result[size_t(entry.parent)];
        return parent < 0 ? 0 : m_existing.rows[size_t(parent)];
    }

    static QString inFolder(qint64 row, const QString &key) { return QString::number(row) + QLatin1Char('\n') + key; }

    void byLikeness()
    {
        Candidates anywhere;
        Candidates inFolders;
        bool any = false;
        for (size_t e = 0; e < m_existing.nodes.size(); ++e) {
            if (m_taken[e] || !m_existingOfRow.contains(m_existing.rows[e]))
                continue;
            const QString key = likeness(m_existing.nodes[e]);
            anywhere.add(key, qint32(e));
            inFolders.add(inFolder(m_existing.parentRows[e], key), qint32(e));
            any = true;
        }
        if (!any) // the common case: every row kept its path id, or went
            return;
        // In pre-order, so that an entry's parent has found its row first.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_result[i] >= 0)
                continue;
            const QString key = likeness(m_entries[i].node);
            qint32 e = -1;
            if (const qint64 parentRow = writtenParentRow(m_entries[i]); parentRow != 0)
                e = inFolders.first(inFolder(parentRow, key), m_taken);
            if (e < 0)
                e = anywhere.first(key, m_taken);
            if (e >= 0)
                take(i, e);
        }
    }

    void byEntries()
    {
        // For each folder row, how many of its entries the write holds.
        QHash<qint64, int> held;
        for (const qint32 e : m_result) {
            if (e >= 0)
                ++held[m_existing.parentRows[size_t(e)]];
        }
        // Children before their parents, so that a folder renamed inside a
        // renamed folder counts for the outer one.
        for (size_t i = m_entries.size(); i-- > 0;) {
            if (m_result[i] >= 0 || !isFolder(m_entries[i].node))
                continue;
            QHash<qint64, int> votes;
            qint64 best = 0;
            for (const FirefoxWriteLayout::Item &child : m_entries[i].children) {
                const qint32 e = child.entry < 0 ? -1 : m_result[size_t(child.entry)];
                if (e < 0)
                    continue;
                const qint64 row = m_existing.parentRows[size_t(e)];
                if (++votes[row] > votes.value(best))
                    best = row;
            }
            const qint32 folder = m_existingOfRow.value(best, -1);
            if (folder < 0 || m_taken[size_t(folder)] || !isFolder(m_existing.nodes[size_t(folder)]) ||
                2 * votes.value(best) <= held.value(best))
                continue;
            take(i, folder);
            ++held[m_existing.parentRows[size_t(folder)]];
        }
    }

    const std::vector<FirefoxWriteLayout::Entry> &m_entries;
    const PlacesTree &m_existing;
    std::vector<qint32> m_result;
    std::vector<bool> m_taken;
    QHash<qint64, qint32> m_existingOfRow; // the rows the write replaces
};

} // namespace

std::vector<qint32> FirefoxRowMatch::match(const FirefoxWriteLayout &layout, const PlacesTree &existing,
                                           const QSet<qint64> &replaced)
{
    return Matcher(layout, existing, replaced).run();
}

} // namespace plovermantle
