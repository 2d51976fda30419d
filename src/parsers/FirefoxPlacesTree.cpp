#include "parsers/FirefoxPlacesTree.h"

#include "core/Error.h"
#include "core/Identifiers.h"

#include <QHash>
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
        m_pathCache.insert(FirefoxPlacesTree::kToolbarRow, kBookmarkBarRoot);
        m_pathCache.insert(FirefoxPlacesTree::kUnfiledRow, kOtherRoot);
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

    // The folder path id of a row; ancestors claim their base texts first.
    QString pathFor(qint64 id)
    {
        std::vector<qint64> unsettled;
        QString base;
        for (qint64 current = id;;) {
            const auto cached = m_pathCache.constFind(current);
            if (cached != m_pathCache.cend()) {
                base = *cached;
                break;
            }
            if (current == FirefoxPlacesTree::kRootRow || current == FirefoxPlacesTree::kMenuRow
                || current == FirefoxPlacesTree::kTagsRow) {
                base = kOtherRoot;
                break;
            }
            if (qsizetype(unsettled.size()) > m_parentById.size())
                throw loopError(id);
            unsettled.push_back(current);
            current = m_parentById.value(current, FirefoxPlacesTree::kUnfiledRow);
        }
        for (auto it = unsettled.rbegin(); it != unsettled.rend(); ++it) {
            base = m_pathIds.make(base, m_titleById.value(*it, kMissingParentTitle));
            m_pathCache.insert(*it, base);
        }
        return base;
    }

    QString leafPath(const QString &parentPath, const QString &key) { return m_pathIds.make(parentPath, key); }

    const QString &title(qint64 id) const { return *m_titleById.constFind(id); }

private:
    QHash<qint64, qint64> m_parentById;
    QHash<qint64, QString> m_titleById;
    QHash<qint64, QString> m_pathCache;
    PathIdBuilder m_pathIds;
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
    TreeBuilder tree(rows);

    // Folders settle their path ids before any bookmark claims a base text.
    for (const quint32 i : order) {
        if (rows[i].type == kFolderType && !tree.isInvalid(rows[i].id))
            tree.pathFor(rows[i].id);
    }

    PlacesTree result;
    result.nodes.reserve(rows.size());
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
        const QString parentPath = tree.pathFor(row.parent);
        const bool isFolder = row.type == kFolderType;
        const QString id = isFolder ? tree.pathFor(row.id) : tree.leafPath(parentPath, PathIdBuilder::keyFor(url, title));
        const bool underRoot = row.parent <= kUnfiledRow;
        const qint64 siblingsKey = underRoot && row.parent != kToolbarRow ? kUnfiledRow : row.parent;
        result.nodes.push_back(BookmarkNode{id,
                                            title,
                                            url,
                                            isFolder ? BookmarkType::folder : BookmarkType::leaf,
                                            underRoot ? std::nullopt : std::optional<QString>(parentPath),
                                            fromMicroseconds(row.dateAdded),
                                            std::nullopt,
                                            emittedChildren[siblingsKey]++});
        result.parentRows.push_back(row.parent);
    }
    return result;
}

} // namespace plovermantle
