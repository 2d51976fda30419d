#pragma once

#include "state/BookmarksTreeModel.h"
#include "views/VirtualRowList.h"

class QMenu;

namespace plovermantle {

// The sidebar's search results: one row per found node with its kind's
// icon, its title, its URL and the path of its ancestors; a click selects,
// the context menu opens, copies or reveals. Only the rows on screen are drawn.
class BookmarkSearchList : public VirtualRowList {
    Q_OBJECT
public:
    explicit BookmarkSearchList(BookmarksTreeModel &model, QWidget *parent = nullptr);

    // The context menu for a row, as it would open (the caller owns it).
    QMenu *contextMenu(int row);

protected:
    int countRows() const override;
    int rowHeight(int row) const override;
    void paintRow(QPainter &painter, int row, const QRect &rect) override;
    void rowClicked(int row, const QPoint &inRow) override;
    void rowContextMenu(int row, const QPoint &globalPos) override;

private:
    BookmarkNodePtr nodeAt(int row) const;

    BookmarksTreeModel &m_model;
    QFont m_titleFont;
    QFont m_urlFont;
    QFont m_pathFont;
    int m_titleHeight = 0;
    int m_urlHeight = 0;
    int m_pathHeight = 0;
};

} // namespace plovermantle
