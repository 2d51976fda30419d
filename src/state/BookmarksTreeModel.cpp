/*
 * Presents the store's bookmark nodes, filtered to one profile set or merged across all of them,
 * as a title-sorted flat list, a sibling-ordered tree and the rows now visible under the expanded
 * folders, with search, selection, breadcrumbs and keyboard navigation on top. Each view is a
 * cache with its own valid flag and is built lazily from the one below it: filteredNodes feeds the
 * id index, the tree and the search texts; the tree feeds the visible rows; the search texts feed
 * the search result. invalidateNodes clears every flag when the filter or the store's node
 * revision changes. A change of expansion drops only the visible rows, and a new query drops only
 * the search result.
 */
#include "state/BookmarksTreeModel.h"

#include "base/ScalarOrder.h"
#include "models/Identifiers.h"
#include "store/ModelContext.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

namespace plovermantle {

namespace {

// Appends what a search compares to `out`: the text lower-cased, in NFC.
// Titles and URLs are mostly ASCII, which is NFC already and lower-cases
// letter by letter; only the others take Unicode's full mapping, which
// costs many times more.
void appendSearchText(QString &out, const QString &text)
{
    // QChar and char16_t have the same size and layout, so the text is scanned as raw UTF-16 code
    // units.
    const auto *begin = reinterpret_cast<const char16_t *>(text.constData());
    const auto *end = begin + text.size();
    // Example: "Café" holds a unit at or above 0x80 and goes through toLower and nfc; "ABC" is
    // lowered by the loop below to "abc".
    if (std::any_of(begin, end, [](char16_t c) { return c >= 0x80; })) {
        out += nfc(text.toLower());
        return;
    }
    const qsizetype at = out.size();
    // The output is grown once and written in place rather than appended one character at a time.
    out.resize(at + text.size());
    auto *lowered = reinterpret_cast<char16_t *>(out.data()) + at;
    for (const char16_t *c = begin; c != end; ++c)
        *lowered++ = *c >= u'A' && *c <= u'Z' ? char16_t(*c + (u'a' - u'A')) : *c;
}

QString searchText(const QString &text)
{
    QString result;
    appendSearchText(result, text);
    return result;
}

} // namespace

BookmarksTreeModel::BookmarksTreeModel(ModelContext &context, QObject *parent)
    : QObject(parent), m_context(context)
{
    connect(&m_context, &ModelContext::changed, this, [this] {
        // The store's signal is not limited to bookmark nodes; the revision check keeps other
        // record types from invalidating the caches.
        if (!recordsChanged())
            return;
        invalidateNodes();
        emit nodesChanged();
    });
}

void BookmarksTreeModel::setSelectedId(const std::optional<QString> &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    emit selectedIdChanged();
}

void BookmarksTreeModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    // The query is trimmed and lowered the same way as the node texts, so contains compares like
    // with like; a query that trims to empty turns search off.
    m_queryText = searchText(query.trimmed());
    m_searchValid = false;
    emit searchQueryChanged();
}

void BookmarksTreeModel::setExpandedIds(const QSet<QString> &ids)
{
    if (ids == m_expandedIds)
        return;
    m_expandedIds = ids;
    m_visibleValid = false;
    emit expandedIdsChanged();
}

void BookmarksTreeModel::setExpanded(const QString &id, bool expanded)
{
    // Asking for the current state sends no signals.
    if (expanded == m_expandedIds.contains(id))
        return;
    if (expanded)
        m_expandedIds.insert(id);
    else
        m_expandedIds.remove(id);
    m_visibleValid = false;
    emit expansionToggled(id, expanded);
    emit expandedIdsChanged();
}

void BookmarksTreeModel::toggleExpanded(const QString &id)
{
    setExpanded(id, !m_expandedIds.contains(id));
}

void BookmarksTreeModel::setFilterProfileSetId(const QString &id)
{
    if (id == m_filterProfileSetId)
        return;
    m_filterProfileSetId = id;
    // The node list depends on the filter, so nodesChanged is sent as well.
    invalidateNodes();
    emit filterProfileSetIdChanged();
    emit nodesChanged();
}

void BookmarksTreeModel::invalidateNodes()
{
    // Every cache is built from the node list, so all of them are dropped together.
    m_nodesValid = false;
    m_indexValid = false;
    m_treeValid = false;
    m_visibleValid = false;
    m_searchTextsValid = false;
    m_searchValid = false;
}

bool BookmarksTreeModel::isDeletionFolderTitle(const QString &title)
{
    return title == kDeletionFolderTitle;
}

std::optional<QUrl> BookmarksTreeModel::parsedUrl(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Text that strict parsing rejects gives nothing, so handleKey opens nothing for it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool BookmarksTreeModel::recordsChanged() const
{
    // This is also true before the first fetch, when m_nodesValid is still false.
    return !m_nodesValid || m_context.revisionOf<BookmarkNode>() != m_nodesRevision;
}

const std::vector<BookmarkNodePtr> &BookmarksTreeModel::filteredNodes()
{
    if (m_nodesValid)
        return m_nodes;
    // Errors from fetchAll are not caught here; they reach the caller with m_nodesValid still
    // false.
    std::vector<BookmarkNodePtr> records = m_context.fetchAll<BookmarkNode>();
    m_nodesRevision = m_context.revisionOf<BookmarkNode>();
    m_nodes.clear();
    // Any filter except kGlobal keeps only records whose set id is exactly that filter; kGlobal
    // merges all sets by path id.
    if (m_filterProfileSetId != kGlobal) {
        for (BookmarkNodePtr &record : records) {
            if (record->profileSetId == m_filterProfileSetId)
                m_nodes.push_back(std::move(record));
        }
    } else {
        m_nodes = mergedCopies(records);
    }
    sortByTitle(m_nodes);
    m_nodesValid = true;
    return m_nodes;
}

void BookmarksTreeModel::sortByTitle(std::vector<BookmarkNodePtr> &nodes)
{
    // The titles side by side in one text: the sort reads them there rather
    // than each from its own place in memory.
    qsizetype length = 0;
    for (const BookmarkNodePtr &node : nodes)
        length += node->title.size();
    QString titles;
    titles.reserve(length);
    std::vector<qsizetype> starts;
    starts.reserve(nodes.size() + 1);
    for (const BookmarkNodePtr &node : nodes) {
        starts.push_back(titles.size());
        titles += node->title;
    }
    starts.push_back(titles.size());
    const QStringView text(titles);
    const auto title = [&](size_t i) { return text.sliced(starts[i], starts[i + 1] - starts[i]); };

    std::vector<size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Indices are sorted, not the pointers; the stable sort keeps input order among equal titles.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scalarLess(title(a), title(b)); });
    std::vector<BookmarkNodePtr> sorted;
    sorted.reserve(nodes.size());
    for (size_t i : order)
        sorted.push_back(std::move(nodes[i]));
    nodes = std::move(sorted);
}

std::vector<BookmarkNodePtr> BookmarksTreeModel::mergedCopies(const std::vector<BookmarkNodePtr> &records)
{
    // Of the records sharing a path id, the copy of the one with the latest
    // mtime is shown; at equal mtimes the one later in title order, then in
    // fetch order.
    const auto later = [](const BookmarkNode &a, const BookmarkNode &b) {
        const qint64 aTime = a.mtime.toMSecsSinceEpoch();
        const qint64 bTime = b.mtime.toMSecsSinceEpoch();
        // Example: two copies with the same mtime and equal titles: the title check gives true, so
        // the one fetched later replaces the earlier.
        return aTime != bTime ? aTime > bTime : !scalarLess(a.title, b.title);
    };
    // Path id (a part of the record's own id) -> its place among the shown.
    QHash<QStringView, size_t> slotOf;
    slotOf.reserve(qsizetype(records.size()));
    struct Shown {
        const BookmarkNode *record;
        QStringView pathId;
    };
    std::vector<Shown> shown;
    shown.reserve(records.size());
    for (const BookmarkNodePtr &record : records) {
        const QStringView pathId = withoutProfileSetPrefix(record->id);
        const auto slot = slotOf.constFind(pathId);
        if (slot == slotOf.constEnd()) {
            slotOf.insert(pathId, shown.size());
            shown.push_back({record.get(), pathId});
        } else if (later(*record, *shown[slot.value()].record)) {
            shown[slot.value()] = {record.get(), pathId};
        }
    }

    // The copies live in one block, which each of them keeps alive.
    auto block = std::make_shared<std::vector<BookmarkNode>>(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const BookmarkNode &record = *shown[i].record;
        BookmarkNode &copy = (*block)[i];
        // When no prefix was stripped, the record's string is reused instead of building a new one
        // from the view.
        copy.id = shown[i].pathId.size() == record.id.size() ? record.id : shown[i].pathId.toString();
        copy.title = record.title;
        copy.url = record.url;
        copy.type = record.type;
        copy.mtime = record.mtime;
        copy.index = record.index;
    }
    std::vector<BookmarkNodePtr> copies;
    copies.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        BookmarkNode &copy = (*block)[i];
        if (const auto &parentId = shown[i].record->parentId) {
            // A shown parent lends its id; the text is shared, not copied.
            const QStringView parentPath = withoutProfileSetPrefix(*parentId);
            const auto parent = slotOf.constFind(parentPath);
            // A parent that is not shown keeps its path as text; the tree builder then finds no
            // such node and puts the child at the top level.
            copy.parentId = parent != slotOf.constEnd() ? (*block)[parent.value()].id : parentPath.toString();
        }
        // The aliasing constructor makes each pointer own the whole block while pointing at one
        // element.
        copies.push_back(BookmarkNodePtr(block, &copy));
    }
    return copies;
}

void BookmarksTreeModel::ensureIndex()
{
    if (m_indexValid)
        return;
    const std::vector<BookmarkNodePtr> &nodes = filteredNodes();
    m_byId.clear();
    m_byId.reserve(qsizetype(nodes.size()));
    // With duplicate ids, the later node replaces the earlier one in the index.
    for (const BookmarkNodePtr &node : nodes)
        m_byId.insert(node->id, node);
    m_indexValid = true;
}

BookmarkNodePtr BookmarksTreeModel::node(const QString &id)
{
    ensureIndex();
    // An unknown id gives a null pointer.
    return m_byId.value(id);
}

BookmarkNodePtr BookmarksTreeModel::selectedNode()
{
    if (!m_selectedId)
        return nullptr;
    return node(*m_selectedId);
}

namespace {

class TreeBuilder {
public:
    explicit TreeBuilder(const std::vector<BookmarkNodePtr> &nodes) : m_nodes(nodes) {}

    std::vector<BookmarkTreeModelElement> build()
    {
        // Each node's children lie in one run of m_order, in the order of the
        // shown set; the top level's run comes last (its "parent" is `count`).
        const size_t count = m_nodes.size();
        // The keys are views into m_nodes' ids, so m_nodes must not change while a build runs.
        QHash<QStringView, size_t> position;
        position.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i)
            position.insert(m_nodes[i]->id, i);
        // A counting sort by parent: a node without a found parent keeps parent count, the top
        // level; counts are stored one slot up so the prefix sums give run starts. Example: node 0
        // at the top with children 1 and 2 gives counts [0,2,0,0,1], sums [0,2,2,2,3], so parent
        // 0's run is [0,2) and the top level's run is [2,3).
        std::vector<size_t> parentOf(count, count);
        m_runStart.assign(count + 2, 0);
        for (size_t i = 0; i < count; ++i) {
            const auto &parentId = m_nodes[i]->parentId;
            if (parentId && !parentId->isEmpty()) {
                const auto parent = position.constFind(QStringView(*parentId));
                if (parent != position.constEnd())
                    parentOf[i] = parent.value();
            }
            ++m_runStart[parentOf[i] + 1];
        }
        for (size_t p = 1; p < m_runStart.size(); ++p)
            m_runStart[p] += m_runStart[p - 1];
        m_order.resize(count);
        // One write cursor per parent, starting at that parent's run start.
        std::vector<size_t> filled(m_runStart.begin(), m_runStart.end() - 1);
        for (size_t i = 0; i < count; ++i)
            m_order[filled[parentOf[i]]++] = i;
        return convert(count);
    }

private:
    // The elements of the children of `parent` (the top level for the node
    // count), sorted as siblings; nodes the order does not separate keep
    // their order in the shown set.
    std::vector<BookmarkTreeModelElement> convert(size_t parent)
    {
        const auto begin = m_order.begin() + qsizetype(m_runStart[parent]);
        const auto end = m_order.begin() + qsizetype(m_runStart[parent + 1]);
        // Ties are broken by position in the shown set, which gives std::sort a strict and fixed
        // order.
        std::sort(begin, end, [this](size_t a, size_t b) {
            if (siblingLess(*m_nodes[a], *m_nodes[b]))
                return true;
            return !siblingLess(*m_nodes[b], *m_nodes[a]) && a < b;
        });
        std::vector<BookmarkTreeModelElement> elements;
        elements.reserve(size_t(end - begin));
        for (auto it = begin; it != end; ++it) {
            const BookmarkNode &node = *m_nodes[*it];
            BookmarkTreeModelElement &element = elements.emplace_back(BookmarkTreeModelElement{
                node.id, node.title, node.url, node.type, node.mtime, node.parentId, node.index, std::nullopt});
            if (node.type == BookmarkType::folder)
                element.children = convert(*it);
        }
        return elements;
    }

    bool siblingLess(const BookmarkNode &a, const BookmarkNode &b) const
    {
        const bool aDeletion = BookmarksTreeModel::isDeletionFolderTitle(a.title);
        const bool bDeletion = BookmarksTreeModel::isDeletionFolderTitle(b.title);
        // The deletion folder goes after all its siblings, then index decides, then folders come
        // before bookmarks, then titles in the locale's collation.
        if (aDeletion != bDeletion)
            return bDeletion;
        if (a.index != b.index)
            return a.index < b.index;
        if (a.type != b.type)
            return a.type == BookmarkType::folder;
        return m_collator.compare(a.title, b.title) < 0;
    }

    const std::vector<BookmarkNodePtr> &m_nodes;
    std::vector<size_t> m_order;
    std::vector<size_t> m_runStart;
    QCollator m_collator;
};

} // namespace

const std::vector<BookmarkTreeModelElement> &BookmarksTreeModel::buildTreeModel()
{
    if (!m_treeValid) {
        // The visible rows point into m_tree, so a rebuild here makes them stale until they are
        // rebuilt.
        m_tree = TreeBuilder(filteredNodes()).build();
        m_treeValid = true;
    }
    return m_tree;
}

const std::vector<BookmarksTreeModel::VisibleRow> &BookmarksTreeModel::getVisibleNodes()
{
    // Both flags are checked because the rows hold pointers into m_tree.
    if (m_visibleValid && m_treeValid)
        return m_visible;
    const std::vector<BookmarkTreeModelElement> &tree = buildTreeModel();
    m_visible.clear();
    m_visiblePosition.clear();
    // The lambda takes itself as a parameter so that it can recurse.
    const auto traverse = [this](const auto &self, const BookmarkTreeModelElement &element, int depth) -> void {
        m_visiblePosition.insert(element.id, int(m_visible.size()));
        m_visible.push_back({&element, depth});
        // Children of collapsed folders are skipped; expanded ids that no shown folder has are
        // ignored.
        if (element.isFolder() && element.children && m_expandedIds.contains(element.id)) {
            for (const BookmarkTreeModelElement &child : *element.children)
                self(self, child, depth + 1);
        }
    };
    for (const BookmarkTreeModelElement &element : tree)
        traverse(traverse, element, 0);
    m_visibleValid = true;
    return m_visible;
}

int BookmarksTreeModel::visibleIndex(const QString &id)
{
    getVisibleNodes();
    // -1 means the node is not on a visible row.
    return m_visiblePosition.value(id, -1);
}

void BookmarksTreeModel::ensureSearchTexts()
{
    if (m_searchTextsValid)
        return;
    const std::vector<BookmarkNodePtr> &nodes = filteredNodes();
    qsizetype length = 0;
    for (const BookmarkNodePtr &node : nodes)
        length += node->title.size() + (node->url ? node->url->size() : 0);
    m_searchArena.clear();
    m_searchArena.reserve(length);
    m_searchStarts.clear();
    // Each node has two slots, its title at 2i and its URL at 2i+1, plus one end mark; a node
    // without a URL gets an empty slot.
    m_searchStarts.reserve(2 * nodes.size() + 1);
    for (const BookmarkNodePtr &node : nodes) {
        m_searchStarts.push_back(m_searchArena.size());
        appendSearchText(m_searchArena, node->title);
        m_searchStarts.push_back(m_searchArena.size());
        if (node->url)
            appendSearchText(m_searchArena, *node->url);
    }
    m_searchStarts.push_back(m_searchArena.size());
    m_searchTextsValid = true;
}

const std::vector<BookmarkNodePtr> &BookmarksTreeModel::filteredFlatNodes()
{
    const std::vector<BookmarkNodePtr> &nodes = filteredNodes();
    // An empty query returns the full list and leaves the search caches as they are.
    if (m_queryText.isEmpty())
        return nodes;
    if (m_searchValid)
        return m_searchResult;
    ensureSearchTexts();
    m_searchResult.clear();
    const QStringView texts(m_searchArena);
    const auto text = [&](size_t slot) {
        return texts.sliced(m_searchStarts[slot], m_searchStarts[slot + 1] - m_searchStarts[slot]);
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Substring match, e.g. query "Git" becomes "git" and matches the title "GitHub", stored
        // as "github".
        if (text(2 * i).contains(m_queryText) || text(2 * i + 1).contains(m_queryText))
            m_searchResult.push_back(nodes[i]);
    }
    m_searchValid = true;
    return m_searchResult;
}

template<class Visit>
void BookmarksTreeModel::walkAncestors(const BookmarkNode &node, Visit &&visit)
{
    ensureIndex();
    // A stored chain always shortens the id; the bound only guards against
    // a damaged record that names itself or a descendant as its parent.
    qsizetype steps = m_byId.size();
    const BookmarkNode *current = &node;
    while (steps-- > 0 && current->parentId && !current->parentId->isEmpty()) {
        const auto parent = m_byId.constFind(*current->parentId);
        if (parent == m_byId.constEnd())
            break;
        // Ancestors are visited from the nearest parent up to the root.
        visit(parent.value());
        current = parent.value().get();
    }
}

QString BookmarksTreeModel::getBreadcrumbPath(const BookmarkNode &node)
{
    QStringList titles;
    walkAncestors(node, [&titles](const BookmarkNodePtr &ancestor) { titles.prepend(ancestor->title); });
    // "Root" when there are no ancestors; otherwise titles from the root down, e.g. "A > B".
    return titles.isEmpty() ? QStringLiteral("Root") : titles.join(QStringLiteral(" > "));
}

std::vector<BookmarkNodePtr> BookmarksTreeModel::getBreadcrumbsList(const BookmarkNode &node)
{
    std::vector<BookmarkNodePtr> ancestors;
    walkAncestors(node, [&ancestors](const BookmarkNodePtr &ancestor) { ancestors.push_back(ancestor); });
    // Reversed so the list runs from the root down to the parent.
    std::reverse(ancestors.begin(), ancestors.end());
    return ancestors;
}

void BookmarksTreeModel::expandAll()
{
    QSet<QString> folders;
    for (const BookmarkNodePtr &node : filteredNodes()) {
        if (node->type == BookmarkType::folder)
            folders.insert(node->id);
    }
    // This replaces the expanded set entirely, so any expanded id that is no longer a shown folder
    // is dropped.
    setExpandedIds(folders);
}

void BookmarksTreeModel::revealInTree(const BookmarkNode &node)
{
    QSet<QString> expanded = m_expandedIds;
    walkAncestors(node, [&expanded](const BookmarkNodePtr &ancestor) { expanded.insert(ancestor->id); });
    const QString id = node.id;
    setExpandedIds(expanded);
    setSelectedId(id);
    // The query is cleared so the tree, not a search result, shows the revealed node.
    setSearchQuery(QString());
}

void BookmarksTreeModel::openUrl(const QUrl &url) const
{
    // Without a handler nothing happens.
    if (m_openUrl)
        m_openUrl(url);
}

bool BookmarksTreeModel::handleKey(Key key)
{
    const std::vector<VisibleRow> &visible = getVisibleNodes();
    if (visible.empty() || key == Key::other)
        return false;
    // -1 when nothing is selected or the selected node is not on a visible row.
    const int current = m_selectedId ? visibleIndex(*m_selectedId) : -1;
    const auto select = [this, &visible](size_t position) { setSelectedId(visible[position].element->id); };

    switch (key) {
    case Key::up:
        // With no visible selection, up and down both select the first row; at either end the
        // selection stays where it is.
        if (current < 0)
            select(0);
        else if (current > 0)
            select(size_t(current) - 1);
        return true;
    case Key::down:
        if (current < 0)
            select(0);
        else if (size_t(current) + 1 < visible.size())
            select(size_t(current) + 1);
        return true;
    default:
        break;
    }
    // Left, right, return and space need a selected visible row, so they are not handled without
    // one.
    if (current < 0)
        return false;

    // Copies: a change of expansion rebuilds the visible list.
    const BookmarkTreeModelElement &element = *visible[size_t(current)].element;
    const QString id = element.id;
    const bool folder = element.isFolder();
    switch (key) {
    case Key::left:
        // Left collapses an expanded folder; otherwise it moves to the parent, if there is one.
        if (folder && m_expandedIds.contains(id))
            setExpanded(id, false);
        else if (element.parentId && !element.parentId->isEmpty())
            setSelectedId(*element.parentId);
        break;
    case Key::right:
        if (!folder)
            break;
        // Right expands a collapsed folder; if the folder is already expanded it moves to the
        // first child, if there is one.
        if (!m_expandedIds.contains(id))
            setExpanded(id, true);
        else if (element.children && !element.children->empty())
            setSelectedId(element.children->front().id);
        break;
    default: // return and space
        // A folder toggles; a bookmark opens only if its URL parses strictly.
        if (folder)
            toggleExpanded(id);
        else if (const auto url = parsedUrl(element.url))
            openUrl(*url);
        break;
    }
    return true;
}

} // namespace plovermantle
