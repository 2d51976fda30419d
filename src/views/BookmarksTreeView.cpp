/*
 * Builds the bookmarks window and keeps it in step with three sources: the tree model it owns, the
 * store's change signal and the application state's change signal. Query and node changes refresh
 * the chip row and switch the sidebar's stacked content between the empty state, the search
 * results and the tree. The chip widgets are rebuilt only when the stored profile sets or the
 * filter differ from those they were made for. The detail pane is refreshed on a queued, coalesced
 * turn. It is rebuilt only when a value snapshot of what it would show has changed, and keyboard
 * focus carries over to the new pane.
 */
#include "views/BookmarksTreeView.h"

#include "state/AppViewModel.h"
#include "store/ModelContext.h"
#include "views/BookmarkSearchList.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BookmarkTreeDetailView.h"
#include "views/BookmarksTreeViewHelpers.h"
#include "views/FocusChain.h"
#include "views/FocusRing.h"
#include "views/ProfileSetIcon.h"
#include "views/RoundedPanel.h"
#include "views/SymbolButton.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace plovermantle {

namespace {

constexpr int kSidebarMinimumWidth = 260;
// Tells the chips apart: the id of the set each shows, or the global value.
const char *const kSetIdProperty = "profileSetId";
constexpr int kSidebarIdealWidth = 300;

} // namespace

BookmarksTreeView::BookmarksTreeView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_modelContext(modelContext), m_model(modelContext)
{
    setWindowTitle(kWindowTitle);
    m_model.setUrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    // Neither column can be dragged down to nothing; the detail column's own minimum width holds
    // as well.
    split->setChildrenCollapsible(false);
    split->addWidget(makeSidebar());
    m_detailColumn = new QStackedWidget(split);
    m_detailColumn->setMinimumWidth(BookmarkTreeDetailView::kMinimumWidth);
    m_placeholder = BookmarksTreeViewHelpers::makePlaceholder(m_detailColumn);
    m_detailColumn->addWidget(m_placeholder);
    split->addWidget(m_detailColumn);
    // Only the detail column takes extra width when the window widens; the sidebar keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({kSidebarIdealWidth, BookmarkTreeDetailView::kIdealWidth});
    layout->addWidget(split);
    // The window starts wide enough for both columns at their ideal widths, 300 + 380 = 680, and
    // 560 high.
    resize(kSidebarIdealWidth + BookmarkTreeDetailView::kIdealWidth, 560);

    connect(&m_model, &BookmarksTreeModel::searchQueryChanged, this, [this] {
        // The field needs the text only when the query changed elsewhere, as through the clear
        // button; while the user types, the texts match and the field is left alone.
        if (m_searchField->text() != m_model.searchQuery())
            m_searchField->setText(m_model.searchQuery());
        refreshChipRow();
        refreshContent();
    });
    connect(&m_model, &BookmarksTreeModel::nodesChanged, this, [this] {
        refreshChipRow();
        refreshContent();
        // A node change can alter the selected node's data or its ancestors, so the detail pane is
        // looked at again.
        scheduleDetail();
    });
    // The chips show which set is the filter, so a new filter rebuilds them; rebuildChips returns
    // early when nothing it shows has changed.
    connect(&m_model, &BookmarksTreeModel::filterProfileSetIdChanged, this, &BookmarksTreeView::rebuildChips);
    connect(&m_model, &BookmarksTreeModel::selectedIdChanged, this, &BookmarksTreeView::scheduleDetail);
    // The profiles the pane lists live in the store beside the nodes.
    connect(&m_modelContext, &ModelContext::changed, this, [this] {
        rebuildChips();
        scheduleDetail();
    });
    // A pass announces a change for every activity record it finds.
    connect(&m_viewModel, &AppViewModel::changed, this, &BookmarksTreeView::scheduleDetail);

    // The first detail refresh runs at once rather than queued, so the window opens with the
    // placeholder or the pane already in place.
    rebuildChips();
    refreshChipRow();
    refreshContent();
    refreshDetail();
}

QWidget *BookmarksTreeView::makeSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setMinimumWidth(kSidebarMinimumWidth);
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSearchBar(sidebar));
    layout->addWidget(makeChipRow(sidebar));
    layout->addWidget(divider(sidebar));

    // refreshContent picks among these three by widget, not by index; the stack takes all the
    // height left below the divider.
    m_content = new QStackedWidget(sidebar);
    m_emptyState = BookmarksTreeViewHelpers::makeEmptyState(m_content);
    m_searchList = new BookmarkSearchList(m_model, m_content);
    m_treeList = new BookmarkTreeList(m_model, m_content);
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_searchList);
    m_content->addWidget(m_treeList);
    layout->addWidget(m_content, 1);
    return sidebar;
}

QWidget *BookmarksTreeView::makeSearchBar(QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(10, 10, 10, 6);
    auto *bar = new RoundedPanel(palette().color(QPalette::Base), 8, outer);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);

    const QColor secondary = SystemColors::secondary(palette());
    auto *glass = new QLabel(bar);
    glass->setPixmap(Symbols::icon(QStringLiteral("magnifyingglass"), secondary).pixmap(13, 13));
    row->addWidget(glass);
    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(QStringLiteral("Search bookmarks..."));
    m_searchField->setFrame(false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Every edit goes straight to the model; its searchQueryChanged signal then refreshes the rest
    // of the window.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) { m_model.setSearchQuery(text); });
    row->addWidget(m_searchField, 1);
    m_clearSearch = new SymbolButton(QStringLiteral("xmark.circle.fill"), 13, QSize(16, 16), bar);
    m_clearSearch->setTint(secondary);
    // Clearing also goes through the model; the field is emptied by the searchQueryChanged
    // handler.
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_model.setSearchQuery(QString()); });
    row->addWidget(m_clearSearch);
    // The field itself has no frame: its panel shows where typing goes.
    new FocusRing(bar, 8, bar->background(), m_searchField);
    outerLayout->addWidget(bar);
    return outer;
}

QWidget *BookmarksTreeView::makeChipRow(QWidget *parent)
{
    auto *chipRow = new QWidget(parent);
    auto *row = new QHBoxLayout(chipRow);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    // The chips get a layout of their own, so rebuildChips can empty and refill it without
    // touching the count and the buttons, which the stretch keeps at the right.
    m_chipsLayout = new QHBoxLayout;
    m_chipsLayout->setSpacing(4);
    row->addLayout(m_chipsLayout);
    row->addStretch(1);

    const QColor secondary = SystemColors::secondary(palette());
    m_countLabel = textLabel(QString(), TextStyles::caption(), secondary, chipRow);
    row->addWidget(m_countLabel);
    m_expandAll = new SymbolButton(QStringLiteral("chevron.down.square"), 12, QSize(16, 16), chipRow);
    m_expandAll->setTint(secondary);
    m_expandAll->setToolTip(QStringLiteral("Expand All"));
    connect(m_expandAll, &QAbstractButton::clicked, this, [this] { m_model.expandAll(); });
    row->addWidget(m_expandAll);
    m_collapseAll = new SymbolButton(QStringLiteral("chevron.up.square"), 12, QSize(16, 16), chipRow);
    m_collapseAll->setTint(secondary);
    m_collapseAll->setToolTip(QStringLiteral("Collapse All"));
    connect(m_collapseAll, &QAbstractButton::clicked, this, [this] { m_model.setExpandedIds({}); });
    row->addWidget(m_collapseAll);
    return chipRow;
}

void BookmarksTreeView::rebuildChips()
{
    // The sets are copied by value so the next call can compare them with what the chips were made
    // from.
    std::vector<ProfileSet> sets;
    for (const ProfileSetPtr &set : m_modelContext.fetchAll<ProfileSet>())
        sets.push_back(*set);
    const QString &filter = m_model.filterProfileSetId();
    // m_chipFilter starts empty, so the first call always builds the chips, even when there are no
    // sets. Later calls skip the rebuild, and the loss of focus it would bring, when neither the
    // sets nor the filter changed.
    if (sets == m_chipSets && filter == m_chipFilter)
        return;
    m_chipSets = std::move(sets);
    m_chipFilter = filter;

    QList<QAbstractButton *> chips = m_setChips;
    chips << m_globalChip;
    // The focused chip is remembered by its set id before the chips go, so the new chip with the
    // same id can take focus afterwards.
    const QVariant focused = FocusChain::focusedKey(chips, kSetIdProperty);
    // A chip may be the sender of the click that led here: delete later.
    while (QLayoutItem *item = m_chipsLayout->takeAt(0)) {
        // Each widget is hidden at once because deleteLater keeps it alive until the event loop
        // runs; the global chip and the delete button sit in this layout too and go with the rest.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    m_setChips.clear();
    m_deleteSet = nullptr;

    const bool global = filter == BookmarksTreeModel::kGlobal;
    m_globalChip = BookmarksTreeViewHelpers::makeChip(new GlobalSetIcon(global), global,
                                                      QStringLiteral("Global Bookmarks"), this);
    m_globalChip->setProperty(kSetIdProperty, BookmarksTreeModel::kGlobal);
    connect(m_globalChip, &QAbstractButton::clicked, this,
            [this] { m_model.setFilterProfileSetId(BookmarksTreeModel::kGlobal); });
    m_chipsLayout->addWidget(m_globalChip);
    for (const ProfileSet &set : m_chipSets) {
        const bool shown = filter == set.id;
        QAbstractButton *chip =
            BookmarksTreeViewHelpers::makeChip(new ProfileSetIcon(set.name, shown), shown, set.name, this);
        chip->setProperty(kSetIdProperty, set.id);
        connect(chip, &QAbstractButton::clicked, this, [this, id = set.id] { m_model.setFilterProfileSetId(id); });
        m_chipsLayout->addWidget(chip);
        m_setChips.append(chip);
    }
    // The delete button appears only while a single set is the filter, because
    // deleteSelectedProfileSet acts on that set.
    if (filter != BookmarksTreeModel::kGlobal) {
        m_deleteSet = new SymbolButton(QStringLiteral("folder.badge.minus"), 13, QSize(18, 18), this);
        m_deleteSet->setTint(SystemColors::red());
        m_deleteSet->setToolTip(QStringLiteral("Delete selected Profile Set"));
        connect(m_deleteSet, &QAbstractButton::clicked, this, &BookmarksTreeView::deleteSelectedProfileSet);
        m_chipsLayout->addWidget(m_deleteSet);
    }
    // The new chips take their places in the tab order before focus is restored onto one of them.
    orderFocus();
    chips = m_setChips;
    chips << m_globalChip;
    FocusChain::refocus(chips, kSetIdProperty, focused);
}

void BookmarksTreeView::orderFocus()
{
    // The sidebar top to bottom, then the detail pane.
    QList<QWidget *> order{m_searchField, m_clearSearch, m_globalChip};
    for (QAbstractButton *chip : std::as_const(m_setChips))
        order << chip;
    order << m_deleteSet << m_expandAll << m_collapseAll << m_searchList << m_treeList << m_detailView
          << FocusChain::tabbable(m_detailView);
    FocusChain::order(order);
}

void BookmarksTreeView::refreshChipRow()
{
    // While searching, the clear button and the match count show; expanding and collapsing apply
    // only to the tree, so their buttons hide.
    const bool searching = !m_model.searchQuery().isEmpty();
    m_clearSearch->setVisible(searching);
    m_countLabel->setVisible(searching);
    m_expandAll->setVisible(!searching);
    m_collapseAll->setVisible(!searching);
    if (searching)
        m_countLabel->setText(QStringLiteral("%1 found").arg(m_model.filteredFlatNodes().size()));
}

void BookmarksTreeView::refreshContent()
{
    QWidget *content = m_treeList;
    // An empty result wins over the search list, so a query that matches nothing shows the empty
    // state.
    if (m_model.filteredNodes().empty())
        content = m_emptyState;
    else if (!m_model.searchQuery().isEmpty())
        content = m_searchList;
    // Switching only when the choice differs leaves focus untouched in the common case.
    if (m_content->currentWidget() == content)
        return;
    // If the outgoing content held focus and the tree comes back, the tree takes focus so the
    // keyboard stays in the sidebar.
    const bool treeHadFocus = m_content->currentWidget() && m_content->currentWidget()->hasFocus();
    m_content->setCurrentWidget(content);
    if (content == m_treeList && treeHadFocus)
        m_treeList->setFocus();
}

QWidget *BookmarksTreeView::sidebarContent() const
{
    return m_content->currentWidget();
}

void BookmarksTreeView::scheduleDetail()
{
    // Further calls in the same turn are absorbed. The flag is cleared at the start of
    // refreshDetail, so a change made during that refresh schedules another one.
    if (m_detailScheduled)
        return;
    m_detailScheduled = true;
    QMetaObject::invokeMethod(this, &BookmarksTreeView::refreshDetail, Qt::QueuedConnection);
}

BookmarksTreeView::ShownDetail BookmarksTreeView::shownDetail(const BookmarkNodePtr &node,
                                                              const std::vector<BrowserConfigPtr> &configs)
{
    // Every field is a copy, down to each profile's sync status, so the snapshot can be compared
    // with the one the current pane was built from.
    ShownDetail shown{*node, m_modelContext.isDeleted(node), {}, {}};
    for (const BookmarkNodePtr &ancestor : m_model.getBreadcrumbsList(*node))
        shown.ancestors.push_back(*ancestor);
    for (const BrowserConfigPtr &config : configs)
        shown.profiles.push_back({config->id, config->bundleId, config->browserName, config->profileName,
                                  m_viewModel.syncStatus(node->id, *config)});
    return shown;
}

void BookmarksTreeView::refreshDetail()
{
    m_detailScheduled = false;
    const BookmarkNodePtr node = m_model.selectedNode();
    // With nothing selected, the placeholder shows and the pane is deleted; deleting a null pane
    // does nothing.
    if (!node) {
        m_detailColumn->setCurrentWidget(m_placeholder);
        delete m_detailView;
        m_detailView = nullptr;
        return;
    }
    const std::vector<BrowserConfigPtr> configs = m_modelContext.fetchAll<BrowserConfig>();
    ShownDetail shown = shownDetail(node, configs);
    // An identical snapshot keeps the existing pane, together with its focus and scroll position.
    if (m_detailView && shown == m_shownDetail)
        return;
    m_shownDetail = std::move(shown);
    // The focus stays where the user is: on the new pane's control that
    // stands where the focused one stood, or on the pane.
    std::optional<qsizetype> focusedStop;
    // A value of -1 stands for the pane itself. A focused widget inside the pane is recorded as
    // its index among the pane's tab stops, and indexOf gives -1 when the widget is not one of
    // them.
    if (QWidget *focused = QApplication::focusWidget(); m_detailView && focused) {
        if (focused == m_detailView)
            focusedStop = -1;
        else if (m_detailView->isAncestorOf(focused))
            focusedStop = FocusChain::tabbable(m_detailView).indexOf(focused);
    }
    // This runs in a turn of its own, never inside the old pane's handlers.
    delete m_detailView;
    m_detailView = new BookmarkTreeDetailView(
        node, configs, m_viewModel, m_modelContext,
        [this](const BookmarkNode &ancestor) { m_model.revealInTree(ancestor); },
        [this](const BookmarkNode &of) { return m_model.getBreadcrumbsList(of); },
        [this](const QUrl &url) { m_model.openUrl(url); }, m_detailColumn);
    m_detailColumn->addWidget(m_detailView);
    m_detailColumn->setCurrentWidget(m_detailView);
    orderFocus();
    if (focusedStop) {
        const QList<QWidget *> stops = FocusChain::tabbable(m_detailView);
        // The stop at the same index in the new pane takes focus, or the pane itself when the
        // index is -1 or past the new stops. For example, the third of three stops maps onto
        // nothing when the new pane has only two.
        QWidget *next = *focusedStop >= 0 && *focusedStop < stops.size() ? stops[*focusedStop] : m_detailView;
        next->setFocus(Qt::OtherFocusReason);
    }
}

QAbstractButton *BookmarksTreeView::clearSearchButton() const
{
    return m_clearSearch;
}

QAbstractButton *BookmarksTreeView::deleteSetButton() const
{
    return m_deleteSet;
}

QAbstractButton *BookmarksTreeView::expandAllButton() const
{
    return m_expandAll;
}

QAbstractButton *BookmarksTreeView::collapseAllButton() const
{
    return m_collapseAll;
}

void BookmarksTreeView::deleteSelectedProfileSet()
{
    // The id is copied because the filter is switched to the global value before the queued
    // deletion runs.
    const QString setId = m_model.filterProfileSetId();
    // Nothing is deleted while all sets are shown.
    if (setId == BookmarksTreeModel::kGlobal)
        return;
    // The selection and the filter change first, so nothing in the window refers to the set when
    // the application state deletes it on a later turn.
    m_model.setSelectedId(std::nullopt);
    m_model.setFilterProfileSetId(BookmarksTreeModel::kGlobal);
    QMetaObject::invokeMethod(
        &m_viewModel, [viewModel = &m_viewModel, setId] { viewModel->deleteProfileSet(setId); }, Qt::QueuedConnection);
}

void BookmarksTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the window shows, the application state is pointed at this store and rescans the
    // browser profiles.
    m_viewModel.setModelContext(&m_modelContext);
    m_viewModel.rescanProfiles();
    // Focus goes into the tree only when the tree is what the sidebar shows.
    if (m_content->currentWidget() == m_treeList)
        m_treeList->setFocus();
}

} // namespace plovermantle
