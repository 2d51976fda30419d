#pragma once

#include <QAbstractScrollArea>
#include <vector>

namespace plovermantle {

// A scrolling list that paints only the rows on screen, so it stays quick
// with tens of thousands of rows. Subclasses give the row count, each row's
// height and the gap above it, and paint a row; the list lays the rows out,
// scrolls, tracks the hovered row and reports clicks by row.
class VirtualRowList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualRowList(QWidget *parent = nullptr);

    // Call after the rows changed; keeps the scroll position.
    void relayout();
    int rowCount() const { return int(m_tops.size()); }
    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint &viewportPoint) const;
    // The row's rectangle in viewport coordinates (without its gap).
    QRect rowRect(int row) const;
    int hoveredRow() const { return m_hoveredRow; }
    void scrollToRow(int row);

protected:
    virtual int countRows() const = 0;
    virtual int rowHeight(int row) const = 0;
    virtual int gapAbove(int row) const { Q_UNUSED(row) return 0; }
    virtual void paintRow(QPainter &painter, int row, const QRect &rect) = 0;
    virtual void rowClicked(int row, const QPoint &inRow) { Q_UNUSED(row) Q_UNUSED(inRow) }
    virtual void rowDoubleClicked(int row, const QPoint &inRow) { Q_UNUSED(row) Q_UNUSED(inRow) }
    virtual void rowContextMenu(int row, const QPoint &globalPos) { Q_UNUSED(row) Q_UNUSED(globalPos) }
    // Space around all rows.
    void setPadding(int padding) { m_padding = padding; }
    int padding() const { return m_padding; }
    // The mark of keyboard focus, drawn over the rows: a ring around the list.
    virtual void paintFocus(QPainter &painter);

    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateScrollBar();
    void setHoveredRow(int row);
    int contentY(int viewportY) const;

    int m_padding = 0;
    std::vector<int> m_tops; // content y of each row's top, gap excluded
    std::vector<int> m_heights;
    int m_contentHeight = 0;
    int m_hoveredRow = -1;
};

} // namespace plovermantle
