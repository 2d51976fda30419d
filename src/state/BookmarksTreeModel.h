#pragma once

#include "models/BookmarkNode.h"
#include "state/BookmarkTreeModelElement.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace plovermantle {

class ModelContext;

// The state and the node operations of the bookmark browser, without any
// widget. It shows the hub's nodes of one profile set, or of all sets merged
// (each path id once, from its newest copy), as a sorted tree.
//
// Every result is computed from the store context's current records; it is
// kept until the records or the state it depends on change, so repeated
// calls (one per key press) cost nothing. Main thread only.
class BookmarksTreeModel : public QObject {
    Q_OBJECT
public:
    // The filter value that shows all profile sets merged. Set ids are
    // UUIDs, so none equals it.
    static inline const QString kGlobal = QStringLiteral("global");

    // One line of the visible tree: the element and how deep it lies.
    struct VisibleRow {
        const BookmarkTreeModelElement *element = nullptr;
        int depth = 0;
    };

    enum class Key { up, down, left, right, returnKey, space, other };

    explicit BookmarksTreeModel(ModelContext &context, QObject *parent = nullptr);

    ModelContext &modelContext() const { return m_context; }

    const std::optional<QString> &selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QString> &id);
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    const QSet<QString> &expandedIds() const { return m_expandedIds; }
    void setExpandedIds(const QSet<QString> &ids);
    bool isExpanded(const QString &id) const { return m_expandedIds.contains(id); }
    // Inserts the id when absent, removes it when present.
    void toggleExpanded(const QString &id);
    const QString &filterProfileSetId() const { return m_filterProfileSetId; }
    void setFilterProfileSetId(const QString &id);

    // The shown node set: the set's live records in title order, or in
    // global mode detached copies with path ids, one per path id (the copy
    // of the record with the latest mtime), in title order.
    const std::vector<BookmarkNodePtr> &filteredNodes();
    // The node of filteredNodes() whose id is selectedId().
    BookmarkNodePtr selectedNode();
    // The node of filteredNodes() with that id.
    BookmarkNodePtr node(const QString &id);

    // The top-level elements of the sorted tree; orphans are top level.
    const std::vector<BookmarkTreeModelElement> &buildTreeModel();
    // Pre-order list of the elements whose ancestors are all expanded.
    const std::vector<VisibleRow> &getVisibleNodes();
    // Position of the element with that id in getVisibleNodes(), or -1.
    int visibleIndex(const QString &id);
    // The nodes whose title or URL contains the trimmed, lower-cased search
    // text, in the order of filteredNodes(); all of them for a blank text.
    const std::vector<BookmarkNodePtr> &filteredFlatNodes();

    // The titles of the node's ancestors joined by " > ", or "Root".
    QString getBreadcrumbPath(const BookmarkNode &node);
    // The node's ancestors, outermost first.
    std::vector<BookmarkNodePtr> getBreadcrumbsList(const BookmarkNode &node);

    // Expands exactly the folders of the shown set.
    void expandAll();
    // Expands the node's ancestors, selects it and clears the search.
    void revealInTree(const BookmarkNode &node);

    // The tree's keyboard navigation; false when the key is left to the
    // platform. Opening a bookmark goes through the URL opener.
    bool handleKey(Key key);
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    void openUrl(const QUrl &url) const;

    // The URL of a bookmark's text, when it parses as one.
    static std::optional<QUrl> parsedUrl(const std::optional<QString> &text);
    static bool isDeletionFolderTitle(const QString &title);

signals:
    void selectedIdChanged();
    void searchQueryChanged();
    void expandedIdsChanged();
    // Folders whose expansion this model changed with animation in mind
    // (a toggle, or a key press).
    void expansionToggled(const QString &id, bool expanded);
    void filterProfileSetIdChanged();
    // The shown node set may differ: the store changed or the filter did.
    void nodesChanged();

private:
    // Whether the store's records differ from those the shown set was made of.
    bool recordsChanged() const;
    void invalidateNodes();
    // In title order (scalar values), equal titles in their order.
    static void sortByTitle(std::vector<BookmarkNodePtr> &nodes);
    // Global mode: one detached copy per path id, with path ids.
    static std::vector<BookmarkNodePtr> mergedCopies(const std::vector<BookmarkNodePtr> &records);
    void ensureIndex();
    void ensureSearchTexts();
    void setExpanded(const QString &id, bool expanded);
    template<class Visit>
    void walkAncestors(const BookmarkNode &node, Visit &&visit);

    ModelContext &m_context;
    std::optional<QString> m_selectedId;
    QString m_searchQuery;
    // The query as a search compares it: trimmed, lower-cased, in NFC.
    QString m_queryText;
    QSet<QString> m_expandedIds;
    QString m_filterProfileSetId = kGlobal;
    std::function<void(const QUrl &)> m_openUrl;

    // Caches, each valid while its flag says so.
    bool m_nodesValid = false;
    std::vector<BookmarkNodePtr> m_nodes;
    // The revision of the records the shown set was made of: a store change
    // that touched no record (a profile's settings) keeps the set.
    quint64 m_nodesRevision = 0;
    bool m_indexValid = false;
    QHash<QString, BookmarkNodePtr> m_byId;
    bool m_treeValid = false;
    std::vector<BookmarkTreeModelElement> m_tree;
    bool m_visibleValid = false;
    std::vector<VisibleRow> m_visible;
    QHash<QString, int> m_visiblePosition;
    bool m_searchTextsValid = false;
    // Each node's title and URL as a search compares them, one after another
    // in one text: node i's title runs from start 2i to 2i + 1, its URL on
    // to 2i + 2.
    QString m_searchArena;
    std::vector<qsizetype> m_searchStarts;
    bool m_searchValid = false;
    std::vector<BookmarkNodePtr> m_searchResult;
};

} // namespace plovermantle
