#pragma once

#include "views/BookmarkTreeRow.h"

namespace plovermantle {

// A bookmark's line: a link icon and the title. A click selects the
// bookmark, a double click also opens it in the default browser.
class BookmarkLeafRow {
public:
    static constexpr int kInset = 10;
    static constexpr int kIconSize = 12;

    BookmarkLeafRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model);

    static int contentHeight(int titleHeight);

    void paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool selected) const;
    void clicked() const;
    void doubleClicked() const;

private:
    const BookmarkTreeModelElement &m_element;
    BookmarksTreeModel &m_model;
};

} // namespace plovermantle
