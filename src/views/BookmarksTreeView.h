#pragma once

#include "models/BrowserConfig.h"
#include "models/ProfileSet.h"
#include "state/AppViewModel.h"
#include "state/BookmarksTreeModel.h"

#include <QList>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSplitter;
class QStackedWidget;

namespace plovermantle {

class AppViewModel;
class BookmarkSearchList;
class BookmarkTreeDetailView;
class BookmarkTreeList;
class ModelContext;
class SymbolButton;

// The "Unified Bookmarks" window: a sidebar with the search field, the
// profile-set chips and the tree or the search results, and a detail column
// for the selected node. It changes the store only through the application
// state: a profile rescan each time it comes on screen and the deletion of
// a profile set.
class BookmarksTreeView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowId = QStringLiteral("bookmarks");
    static inline const QString kWindowTitle = QStringLiteral("Unified Bookmarks");

    BookmarksTreeView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent = nullptr);

    BookmarksTreeModel &model() { return m_model; }

    QLineEdit *searchField() const { return m_searchField; }
    QAbstractButton *clearSearchButton() const;
    QAbstractButton *globalChip() const { return m_globalChip; }
    QList<QAbstractButton *> setChips() const { return m_setChips; }
    QAbstractButton *deleteSetButton() const;
    QLabel *countLabel() const { return m_countLabel; }
    QAbstractButton *expandAllButton() const;
    QAbstractButton *collapseAllButton() const;
    BookmarkTreeList *treeList() const { return m_treeList; }
    BookmarkSearchList *searchList() const { return m_searchList; }
    QWidget *emptyState() const { return m_emptyState; }
    // What the sidebar shows now: the empty state, the search list or the tree.
    QWidget *sidebarContent() const;
    // The detail pane of the selected node, or null while the placeholder shows.
    BookmarkTreeDetailView *detailView() const { return m_detailView; }
    QWidget *placeholder() const { return m_placeholder; }

    // Clears the selection, shows all sets, then deletes the shown set once
    // the event loop runs again.
    void deleteSelectedProfileSet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeSidebar();
    QWidget *makeSearchBar(QWidget *parent);
    QWidget *makeChipRow(QWidget *parent);
    void rebuildChips();
    void refreshChipRow();
    // Tab goes through the controls in the order they show, whatever was built anew.
    void orderFocus();
    void refreshContent();
    // Any number of changes within one turn of the event loop lead to one
    // look at the detail pane in the next turn.
    void scheduleDetail();
    void refreshDetail();

    // What the detail pane shows. A change that leaves it as it was keeps the pane.
    struct ShownDetail {
        struct Profile {
            QString id, bundleId, browserName, profileName;
            AppViewModel::NodeSyncStatus status;
            bool operator==(const Profile &) const = default;
        };
        BookmarkNode node;
        bool deleted = false;
        std::vector<BookmarkNode> ancestors;
        std::vector<Profile> profiles;
        bool operator==(const ShownDetail &) const = default;
    };
    ShownDetail shownDetail(const BookmarkNodePtr &node, const std::vector<BrowserConfigPtr> &configs);

    AppViewModel &m_viewModel;
    ModelContext &m_modelContext;
    BookmarksTreeModel m_model;

    QLineEdit *m_searchField = nullptr;
    SymbolButton *m_clearSearch = nullptr;
    QHBoxLayout *m_chipsLayout = nullptr;
    QAbstractButton *m_globalChip = nullptr;
    QList<QAbstractButton *> m_setChips;
    // What the chips show: the sets and the filter they were made for.
    std::vector<ProfileSet> m_chipSets;
    std::optional<QString> m_chipFilter;
    SymbolButton *m_deleteSet = nullptr;
    QLabel *m_countLabel = nullptr;
    SymbolButton *m_expandAll = nullptr;
    SymbolButton *m_collapseAll = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    BookmarkSearchList *m_searchList = nullptr;
    BookmarkTreeList *m_treeList = nullptr;
    QStackedWidget *m_detailColumn = nullptr;
    QWidget *m_placeholder = nullptr;
    BookmarkTreeDetailView *m_detailView = nullptr;
    ShownDetail m_shownDetail;
    bool m_detailScheduled = false;
};

} // namespace plovermantle
