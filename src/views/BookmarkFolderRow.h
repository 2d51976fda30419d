#pragma once

#include "views/BookmarkTreeRow.h"

namespace plovermantle {

// A folder's line: a chevron that turns down while the folder is open, the
// folder's icon (a red bin for the deletion folder) and its title. A click
// on the chevron opens or closes the folder, a click elsewhere selects it,
// a double click opens or closes it.
class BookmarkFolderRow {
public:
    static constexpr int kInset = 6;
    static constexpr int kChevronFrame = 20;
    static constexpr int kIconSize = 13;

    BookmarkFolderRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model);

    static int contentHeight(int titleHeight);
    // The chevron's square within the line.
    static QRect chevronRect(const QRect &line);

    void paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool selected,
               qreal chevronAngle) const;
    void clicked(const QRect &line, const QPoint &point) const;
    void doubleClicked() const;
    void toggleExpand() const;

private:
    const BookmarkTreeModelElement &m_element;
    BookmarksTreeModel &m_model;
};

} // namespace plovermantle
