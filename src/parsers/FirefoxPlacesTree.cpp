#include "parsers/FirefoxPlacesTree.h"

#include "base/Error.h"
#include "models/Identifiers.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace plovermantle {

namespace {

// The folder a row whose parent has no row is placed under; it stands for
// no entry, so no file ever receives it.
const QString kMissingParentTitle = QStringLiteral("Unknown");

bool isBuiltIn(qint64 id)
{
    return id >= FirefoxPlacesTree::kRootRow && id <= FirefoxPlacesTree::kUnfiledRow;
}

Error loopError(qint64 id)
{
    return Error(QStringLiteral("firefox"), 3,
                 QStringLiteral("The parents of bookmark row %1 in places.sqlite form a loop").arg(id));
}

// The working maps of one build.
class TreeBuilder {
public:
    explicit TreeBuilder(const std::vector<PlacesRow> &rows)
    {
        m_parentById.reserve(qsizetype(rows.size()));
        m_titleById.reserve(qsizetype(rows.size()));
        for (const PlacesRow &row : rows) {
            m_parentById.insert(row.id, row.parent);
            // Untitled stays untitled: the browsers show the URL instead.
            m_titleById.insert(row.id, browserText(row.title.value_or(row.placeTitle.value_or(QString()))));
        }
    }

    // True when the row lies below the root or the tags folder before any
    // other built-in folder: the tags and mobile subtrees.
    bool isInvalid(qint64 id) const
    {
        if (id == FirefoxPlacesTree::kRootRow || id == FirefoxPlacesTree::kTagsRow)
            return true;
        qsizetype steps = 0;
        for (qint64 current = id;;) {
            const auto parent = m_parentById.constFind(current);
            if (parent == m_parentById.cend())
                return false;
            if (*parent == FirefoxPlacesTree::kRootRow || *parent == FirefoxPlacesTree::kTagsRow)
                return true;
            if (*parent <= FirefoxPlacesTree::kUnfiledRow)
                return false;
            current = *parent;
            if (++steps > m_parentById.size())
                throw loopError(id);
        }
    }

    // A row that is missing counts as lying in the unfiled folder, titled "Unknown".
    qint64 parentOf(qint64 id) const { return m_parentById.value(id, FirefoxPlacesTree::kUnfiledRow); }
    QString titleOf(qint64 id) const { return m_titleById.value(id, kMissingParentTitle); }

    const QString &title(qint64 id) const { return *m_titleById.constFind(id); }
    qsizetype size() const { return m_parentById.size(); }

private:
    QHash<qint64, qint64> m_parentById;
    QHash<qint64, QString> m_titleById;
};

// Numbers the entries' path ids in pre-order, as the Chrome-family and Safari
// readers do: the toolbar's subtree, then the menu's, then the unfiled
// folder's, children by position. A file written with the hub's tree then
// reads back with the hub's ids. A parent that gives no entry (a missing row,
// a separator) still stands in the path of what lies below it, as a folder
// after its parent's own entries.
class PathNumbering {
public:
    // `order`: the rows sorted by parent, then position.
    PathNumbering(const std::vector<PlacesRow> &rows, const std::vector<quint32> &order, const TreeBuilder &tree)
        : m_rows(rows), m_tree(tree), m_entryOfRow(rows.size(), -1)
    {
        // Each parent's children are one run of the sorted rows.
        for (size_t begin = 0; begin < order.size();) {
            size_t end = begin + 1;
            while (end < order.size() && rows[order[end]].parent == rows[order[begin]].parent)
                ++end;
            m_childRuns.insert(rows[order[begin]].parent, {order.data() + begin, order.data() + end});
            begin = end;
        }
    }

    // The next entry, at `row` among the rows; its index among the entries
    // is the number of entries added before.
    void addEntry(quint32 row, const QString &key, bool isBookmark)
    {
        const auto entry = qint32(m_entries.size());
        m_entryOfRow[row] = entry;
        m_entryById.insert(m_rows[row].id, entry);
        m_entries.push_back({m_rows[row].id, key, isBookmark});
    }

    // Gives every entry its path id, and its parent's as parent id unless
    // its parent row is a built-in folder (or none).
    void assign(std::vector<BookmarkNode> &nodes, const std::vector<qint64> &parentRows)
    {
        qint64 placed = 0; // siblings share a parent: each parent is looked at once
        for (size_t i = 0; i < parentRows.size(); ++i) {
            if (i == 0 || parentRows[i] != placed)
                placeStandIns(parentRows[i]);
            placed = parentRows[i];
        }

        std::vector<qsizetype> positions(nodes.size(), -1);
        std::vector<qsizetype> parentPositions(nodes.size(), -1);
        std::vector<Pending> stack;
        pushChildren(stack, kOtherRow, -1, kOtherRoot);
        pushChildren(stack, FirefoxPlacesTree::kToolbarRow, -1, kBookmarkBarRoot);
        while (!stack.empty()) {
            const Pending pending = stack.back();
            stack.pop_back();
            qsizetype position;
            qint64 row;
            if (pending.entry < 0) {
                row = pending.standIn;
                position = add(pending, m_tree.titleOf(row), false);
            } else {
                const Entry &entry = m_entries[size_t(pending.entry)];
                row = entry.row;
                position = add(pending, entry.key, entry.isBookmark);
                positions[size_t(pending.entry)] = position;
                parentPositions[size_t(pending.entry)] = pending.parent;
            }
            pushChildren(stack, row, position, *pending.root);
        }

        const std::vector<QString> ids = m_ids.take();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (positions[i] < 0) // out of reach of every root: only a loop does that
                throw loopError(m_entries[i].row);
            nodes[i].id = ids[size_t(positions[i])];
            if (parentRows[i] > FirefoxPlacesTree::kUnfiledRow)
                nodes[i].parentId = ids[size_t(parentPositions[i])];
        }
    }

private:
    // Where "other" hangs its stand-ins: the menu and the unfiled folder are one root.
    static constexpr qint64 kOtherRow = FirefoxPlacesTree::kUnfiledRow;

    struct Entry {
        qint64 row; // its row id
        QString key;
        bool isBookmark;
    };
    struct Pending {
        qint32 entry;     // the entry's index, or -1 for a stand-in
        qint64 standIn;   // the stand-in's row id
        qsizetype parent; // the parent's position among those numbered, or -1 at the top of a root
        const QString *root;
    };

    qsizetype add(const Pending &pending, const QString &key, bool isBookmark)
    {
        return pending.parent < 0 ? m_ids.addTopLevel(*pending.root, key, isBookmark)
                                  : m_ids.add(pending.parent, key, isBookmark);
    }

    // Makes the rows above `parent` that give no entry stand-ins, each below
    // its own parent, up to a root or an entry.
    void placeStandIns(qint64 parent)
    {
        std::vector<qint64> chain;
        qint64 at = parent;
        for (;;) {
            if (at == FirefoxPlacesTree::kToolbarRow || m_entryById.contains(at) || m_standIns.contains(at))
                break;
            if (at >= FirefoxPlacesTree::kRootRow && at <= FirefoxPlacesTree::kUnfiledRow) {
                at = kOtherRow;
                break;
            }
            if (qsizetype(chain.size()) > m_tree.size())
                throw loopError(parent);
            chain.push_back(at);
            at = m_tree.parentOf(at);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            m_standIns.insert(*it);
            m_standInsBelow[at].push_back(*it);
            at = *it;
        }
    }

    // Pushes what hangs below `row` so that it comes off the stack in order:
    // its entries by position (for "other" the menu's first), then its stand-ins.
    void pushChildren(std::vector<Pending> &stack, qint64 row, qsizetype position, const QString &root)
    {
        const size_t first = stack.size();
        const auto pushRun = [&](qint64 parent) {
            const auto run = m_childRuns.constFind(parent);
            if (run == m_childRuns.cend())
                return;
            for (const quint32 *i = run->first; i != run->second; ++i) {
                if (m_entryOfRow[*i] >= 0)
                    stack.push_back({m_entryOfRow[*i], 0, position, &root});
            }
        };
        if (row == kOtherRow && position < 0)
            pushRun(FirefoxPlacesTree::kMenuRow);
        pushRun(row);
        if (!m_standInsBelow.isEmpty()) {
            if (const auto standIns = m_standInsBelow.constFind(row); standIns != m_standInsBelow.cend()) {
                for (const qint64 standIn : *standIns)
                    stack.push_back({-1, standIn, position, &root});
            }
        }
        std::reverse(stack.begin() + qsizetype(first), stack.end());
    }

    const std::vector<PlacesRow> &m_rows;
    const TreeBuilder &m_tree;
    QHash<qint64, std::pair<const quint32 *, const quint32 *>> m_childRuns;
    std::vector<Entry> m_entries;
    std::vector<qint32> m_entryOfRow; // by row index: its entry, or -1
    QHash<qint64, qint32> m_entryById;
    QSet<qint64> m_standIns;
    QHash<qint64, std::vector<qint64>> m_standInsBelow;
    PathIdBuilder m_ids;
};

QDateTime fromMicroseconds(qint64 microseconds)
{
    // Floor division keeps dates before 1970 on the right millisecond.
    const qint64 msecs = microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

PlacesTree FirefoxPlacesTree::build(const std::vector<PlacesRow> &rows)
{
    // The rows are taken by parent, then position; equal ones keep their order.
    std::vector<quint32> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const PlacesRow &x = rows[a];
        const PlacesRow &y = rows[b];
        return x.parent != y.parent ? x.parent < y.parent : x.position < y.position;
    });
    const TreeBuilder tree(rows);
    PathNumbering numbering(rows, order, tree);

    PlacesTree result;
    result.nodes.reserve(rows.size());
    result.rows.reserve(rows.size());
    result.parentRows.reserve(rows.size());
    // Each entry's index is its rank among the entries emitted into the same
    // parent. The menu and the unfiled folder count as one parent, "other",
    // and the menu's rows sort first.
    QHash<qint64, int> emittedChildren;
    for (const quint32 i : order) {
        const PlacesRow &row = rows[i];
        if (row.type == kSeparatorType || isBuiltIn(row.id) || tree.isInvalid(row.id))
            continue;
        const QString &title = tree.title(row.id);
        const std::optional<QString> url = row.url ? std::optional<QString>(browserText(*row.url)) : std::nullopt;
        const bool isFolder = row.type == kFolderType;
        numbering.addEntry(i, PathIdBuilder::keyFor(url, title), !isFolder);
        const bool underRoot = row.parent <= kUnfiledRow;
        const qint64 siblingsKey = underRoot && row.parent != kToolbarRow ? kUnfiledRow : row.parent;
        // The ids come once every entry is known.
        result.nodes.push_back(BookmarkNode{QString(),
                                            title,
                                            url,
                                            isFolder ? BookmarkType::folder : BookmarkType::leaf,
                                            std::nullopt,
                                            fromMicroseconds(row.dateAdded),
                                            std::nullopt,
                                            emittedChildren[siblingsKey]++});
        result.rows.push_back(row.id);
        result.parentRows.push_back(row.parent);
    }
    numbering.assign(result.nodes, result.parentRows);
    return result;
}

} // namespace plovermantle
