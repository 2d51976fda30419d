/*
 * Keeps a sorted table of each row's top in content coordinates and each row's height, built by
 * relayout() from the subclass's countRows(), gapAbove() and rowHeight(), and answers every
 * geometry question from that table. rowAt() binary-searches the tops, rowRect() shifts a top by
 * the scroll value, and paintEvent() starts at the first row that reaches the viewport's top.
 * Mouse events become rows through rowAt() and reach the subclass hooks with a point relative to
 * the row. relayout() must run after the rows change, because rowCount() reads the table's size
 * and not countRows().
 */
#include "views/VirtualRowList.h"

#include "views/FocusRing.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace plovermantle {

VirtualRowList::VirtualRowList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

void VirtualRowList::relayout()
{
    const int count = countRows();
    m_tops.resize(size_t(count));
    m_heights.resize(size_t(count));
    // Padding comes before the first row and no gap is added above it. With padding 4, heights 20
    // and 30 and a gap of 2, the tops are 4 and 26 and the content height is 60.
    int y = m_padding;
    for (int row = 0; row < count; ++row) {
        y += row > 0 ? gapAbove(row) : 0;
        m_tops[size_t(row)] = y;
        m_heights[size_t(row)] = rowHeight(row);
        y += m_heights[size_t(row)];
    }
    m_contentHeight = y + m_padding;
    // The hover is dropped only when its row no longer exists; otherwise the same index stays
    // hovered.
    if (m_hoveredRow >= count)
        m_hoveredRow = -1;
    updateScrollBar();
    viewport()->update();
}

void VirtualRowList::updateScrollBar()
{
    // The range is the content height minus the viewport height, never below zero, so content
    // shorter than the viewport cannot scroll.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

int VirtualRowList::contentY(int viewportY) const
{
    return viewportY + verticalScrollBar()->value();
}

int VirtualRowList::rowAt(const QPoint &viewportPoint) const
{
    const int y = contentY(viewportPoint.y());
    // upper_bound finds the first top above y, so the row before it is the last one that starts at
    // or above y.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (it == m_tops.begin())
        return -1;
    const int row = int(it - m_tops.begin()) - 1;
    // A point in the gap below a row, or in the bottom padding, belongs to no row.
    if (y >= m_tops[size_t(row)] + m_heights[size_t(row)])
        return -1;
    const int x = viewportPoint.x();
    // The side padding belongs to no row, matching the width that rowRect() gives.
    if (x < m_padding || x >= viewport()->width() - m_padding)
        return -1;
    return row;
}

QRect VirtualRowList::rowRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return QRect(m_padding, m_tops[size_t(row)] - verticalScrollBar()->value(),
                 std::max(0, viewport()->width() - 2 * m_padding), m_heights[size_t(row)]);
}

void VirtualRowList::scrollToRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const int top = m_tops[size_t(row)];
    const int bottom = top + m_heights[size_t(row)];
    QScrollBar *bar = verticalScrollBar();
    // Scrolls only as far as needed: up so the row and the padding above it show, or down so its
    // bottom plus padding reaches the viewport's bottom. A row already in view leaves the scroll
    // value alone.
    if (top - m_padding < bar->value())
        bar->setValue(top - m_padding);
    else if (bottom + m_padding > bar->value() + viewport()->height())
        bar->setValue(bottom + m_padding - viewport()->height());
}

void VirtualRowList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Starts at the row whose top is at or above the viewport's top, since that row may still
    // reach into view. The max with 0 covers a scroll value inside the top padding.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    int row = std::max(0, int(it - m_tops.begin()) - 1);
    for (; row < rowCount() && m_tops[size_t(row)] < bottom; ++row) {
        // save and restore keep one row's pen, brush or clip from leaking into the next row or
        // into the focus ring.
        painter.save();
        paintRow(painter, row, rowRect(row));
        painter.restore();
    }
    // The focus mark is painted last so it lies over the rows.
    paintFocus(painter);
}

void VirtualRowList::paintFocus(QPainter &painter)
{
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, viewport()->rect(), 0, palette(), QColor());
}

void VirtualRowList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A repaint on each focus change lets paintFocus() draw or drop the ring.
    viewport()->update();
}

void VirtualRowList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void VirtualRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's height, so it is reset on every resize.
    updateScrollBar();
}

void VirtualRowList::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0)
        rowClicked(row, event->position().toPoint() - rowRect(row).topLeft());
    QAbstractScrollArea::mousePressEvent(event);
}

void VirtualRowList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0)
        rowDoubleClicked(row, event->position().toPoint() - rowRect(row).topLeft());
}

void VirtualRowList::mouseMoveEvent(QMouseEvent *event)
{
    setHoveredRow(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void VirtualRowList::leaveEvent(QEvent *event)
{
    setHoveredRow(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void VirtualRowList::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAt(event->pos());
    if (row >= 0)
        rowContextMenu(row, event->globalPos());
}

void VirtualRowList::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    // The old and new rows are both repainted. rowRect() gives an empty rectangle for -1, so
    // moving into or out of empty space repaints only one row.
    const QRect old = rowRect(m_hoveredRow);
    m_hoveredRow = row;
    viewport()->update(old);
    viewport()->update(rowRect(row));
}

} // namespace plovermantle
