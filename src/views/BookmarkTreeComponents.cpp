/*
 * Holds the look that the search list and detail pane share (each node's kind and the shown-title
 * fallback), the sidebar tree and the metadata row. BookmarkTreeList reads its rows from the
 * model's getVisibleNodes() on every call. It hands painting and clicks to a short-lived
 * BookmarkTreeRow built for each call. The list relayouts on node or expansion changes, starts a
 * chevron animation on each toggle and scrolls to each new selection. Keys are mapped onto the
 * model's Key values, and the model decides whether it takes them.
 */
#include "views/BookmarkTreeComponents.h"

#include "views/BookmarkFolderRow.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

namespace plovermantle {

BookmarkKind BookmarkKind::of(BookmarkType type, const QString &title)
{
    // Leaves are told apart by type alone; a folder's look then depends on whether its title names
    // the deletion folder, though both folder kinds share the caption "Folder".
    if (type == BookmarkType::leaf)
        return {QStringLiteral("bookmark.fill"), SystemColors::blue(), QStringLiteral("Bookmark")};
    if (BookmarksTreeModel::isDeletionFolderTitle(title))
        return {QStringLiteral("trash.fill"), SystemColors::red(), QStringLiteral("Folder")};
    return {QStringLiteral("folder.fill"), SystemColors::orange(), QStringLiteral("Folder")};
}

QString shownTitle(const QString &title, const std::optional<QString> &url)
{
    if (!title.isEmpty())
        return title;
    // A non-empty title always wins; otherwise a present, non-empty URL is shown, so a missing URL
    // and an empty one both give "Untitled".
    return url && !url->isEmpty() ? *url : QStringLiteral("Untitled");
}

namespace {

// Return and the keypad's Enter both map to returnKey; every other key becomes other, which the
// model may decline.
BookmarksTreeModel::Key keyOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return BookmarksTreeModel::Key::up;
    case Qt::Key_Down:
        return BookmarksTreeModel::Key::down;
    case Qt::Key_Left:
        return BookmarksTreeModel::Key::left;
    case Qt::Key_Right:
        return BookmarksTreeModel::Key::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return BookmarksTreeModel::Key::returnKey;
    case Qt::Key_Space:
        return BookmarksTreeModel::Key::space;
    default:
        return BookmarksTreeModel::Key::other;
    }
}

} // namespace

BookmarkTreeList::BookmarkTreeList(BookmarksTreeModel &model, QWidget *parent)
    : VirtualRowList(parent), m_model(model), m_titleFont(TextStyles::body()),
      m_titleHeight(TextStyles::lineHeight(m_titleFont))
{
    setPadding(10);
    // StrongFocus lets both Tab and a click give the tree the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(&m_model, &BookmarksTreeModel::nodesChanged, this, &BookmarkTreeList::relayout);
    // Expansion changes alter the row count, so they relayout; a toggle also animates its chevron,
    // and a selection change scrolls and repaints.
    connect(&m_model, &BookmarksTreeModel::expandedIdsChanged, this, &BookmarkTreeList::relayout);
    connect(&m_model, &BookmarksTreeModel::expansionToggled, this, &BookmarkTreeList::animateToggle);
    connect(&m_model, &BookmarksTreeModel::selectedIdChanged, this, &BookmarkTreeList::showSelection);
    relayout();
}

const BookmarksTreeModel::VisibleRow *BookmarkTreeList::visibleRow(int row) const
{
    const auto &rows = m_model.getVisibleNodes();
    // A row out of range gives nullptr; rowHeight turns it into 0 and the other callers skip it.
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

int BookmarkTreeList::countRows() const
{
    return int(m_model.getVisibleNodes().size());
}

int BookmarkTreeList::rowHeight(int row) const
{
    const auto *visible = visibleRow(row);
    return visible ? BookmarkTreeRow::height(*visible->element, m_titleHeight) : 0;
}

int BookmarkTreeList::gapAbove(int row) const
{
    const auto *visible = visibleRow(row);
    // Each top-level row gets 4 points above it, separating the roots; deeper rows get none.
    return visible && visible->depth == 0 ? kTopLevelSpacing : 0;
}

QRect BookmarkTreeList::lineRect(int row) const
{
    const auto *visible = visibleRow(row);
    if (!visible)
        return {};
    // The row's rectangle moved in 14 points per level of depth; e.g. a row at depth 2 starts 28
    // points in.
    return rowRect(row).adjusted(kIndent * visible->depth, 0, 0, 0);
}

QRect BookmarkTreeList::chevronRect(int row) const
{
    const auto *visible = visibleRow(row);
    if (!visible || !visible->element->isFolder())
        return {};
    return BookmarkFolderRow::chevronRect(lineRect(row));
}

qreal BookmarkTreeList::chevronAngle(const QString &folderId) const
{
    // While an animation exists for the folder, its value from 0 to 1 gives 0 to 90 degrees;
    // otherwise the model's expansion state gives 0 or 90.
    if (const auto *animation = m_animations.value(folderId))
        return animation->currentValue().toReal() * 90.0;
    return m_model.isExpanded(folderId) ? 90.0 : 0.0;
}

void BookmarkTreeList::animateToggle(const QString &id, bool expanded)
{
    // Taking a reference to the hash slot inserts a null entry when the id has none, so the slot
    // can be filled in place.
    QVariantAnimation *&animation = m_animations[id];
    // A toggle during a running animation starts from where the chevron is now, so reversing
    // mid-turn does not jump; e.g. closing at 0.6 runs from 0.6 to 0.
    const qreal from = animation ? animation->currentValue().toReal() : (expanded ? 0.0 : 1.0);
    // Deleting the old animation also drops its connections, so its finished handler never runs.
    delete animation;
    animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(from);
    animation->setEndValue(expanded ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(animation, &QVariantAnimation::finished, this, [this, id, done = animation] {
        // Only the animation still stored for this id is removed; the check keeps a stale handler
        // from removing a newer animation.
        if (m_animations.value(id) == done) {
            m_animations.remove(id);
            done->deleteLater();
        }
        // A last repaint draws the row from the model's state once the entry is gone.
        viewport()->update();
    });
    animation->start();
}

void BookmarkTreeList::showSelection()
{
    if (const auto &id = m_model.selectedId())
        scrollToRow(m_model.visibleIndex(*id));
    // Repaints even without a selection, so a cleared selection's highlight goes away.
    viewport()->update();
}

void BookmarkTreeList::paintRow(QPainter &painter, int row, const QRect &)
{
    const auto *visible = visibleRow(row);
    if (!visible)
        return;
    const BookmarkTreeModelElement &element = *visible->element;

    // Rows that a running expansion reveals fade in with it.
    for (auto it = m_animations.cbegin(); it != m_animations.cend(); ++it) {
        // Descendants' ids begin with the folder's id and a colon; every opening folder's
        // animation caps the opacity, so a row inside two opening folders takes the lower value.
        if (m_model.isExpanded(it.key()) && element.id.startsWith(it.key() + QLatin1Char(':')))
            painter.setOpacity(std::min(painter.opacity(), it.value()->currentValue().toReal()));
    }
    const qreal angle = element.isFolder() ? chevronAngle(element.id) : 0.0;
    // The row is built for this paint only and holds references, so it lasts just this call; the
    // focus mark goes on the current row only while the tree has focus.
    BookmarkTreeRow(element, m_model)
        .paint(painter, lineRect(row), {m_titleFont, m_titleHeight, palette()}, row == hoveredRow(), angle,
               hasFocus() && row == currentRow());
}

int BookmarkTreeList::currentRow() const
{
    // The selected row; without one on view, the first, where the arrow keys start.
    const auto &id = m_model.selectedId();
    // A missing selection, or a negative index for one not on view, is lifted to 0, the first row.
    return std::max(0, id ? m_model.visibleIndex(*id) : -1);
}

void BookmarkTreeList::paintFocus(QPainter &)
{
    // The current row wears the mark (paintRow); the tree has no ring.
}

void BookmarkTreeList::rowClicked(int row, const QPoint &inRow)
{
    const auto *visible = visibleRow(row);
    // inRow is relative to the row while lineRect is in viewport coordinates, so the point is
    // moved by the row's top-left first; a click in the indent left of the line does nothing.
    const QPoint point = inRow + rowRect(row).topLeft();
    if (visible && lineRect(row).contains(point))
        BookmarkTreeRow(*visible->element, m_model).clicked(lineRect(row), point);
}

void BookmarkTreeList::rowDoubleClicked(int row, const QPoint &inRow)
{
    const auto *visible = visibleRow(row);
    if (visible && lineRect(row).contains(inRow + rowRect(row).topLeft()))
        BookmarkTreeRow(*visible->element, m_model).doubleClicked();
}

void BookmarkTreeList::keyPressEvent(QKeyEvent *event)
{
    // A key the tree does not handle goes on to the window, unconsumed.
    event->setAccepted(m_model.handleKey(keyOf(event->key())));
}

MetadataRow::MetadataRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_label(textLabel(label, TextStyles::caption(QFont::Bold), SystemColors::secondary(palette()), this)),
      m_value(new WrappedText(value, kMaxLines, Qt::AlignRight, this))
{
    // No margins, so the row lines up with its siblings in the metadata box.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // A fixed width lines the labels of all rows up as one column.
    m_label->setFixedWidth(kLabelWidth);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_value->setFont(TextStyles::monospaced(10));

    // The value takes all the width the label leaves, its lines set against
    // the trailing edge; an empty stretch beside it would halve its width.
    layout->addWidget(m_label, 0, Qt::AlignTop);
    layout->addWidget(m_value, 1, Qt::AlignTop);
}

} // namespace plovermantle
