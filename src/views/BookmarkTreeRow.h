#pragma once

#include "state/BookmarkTreeModelElement.h"

#include <QFont>
#include <QPalette>
#include <QRect>

class QPainter;

namespace plovermantle {

class BookmarksTreeModel;

// What the lines of the tree are drawn with.
struct BookmarkRowLook {
    QFont titleFont;
    // The title font's full line height.
    int titleHeight = 0;
    QPalette palette;
};

// One line of the bookmark tree: a folder's (BookmarkFolderRow) or a
// bookmark's (BookmarkLeafRow), by the element's kind. The tree makes one
// for each line it paints or that takes a click; rows keep no state of their
// own, they read and change the selection and the expansion in the model
// that the window and every other row share.
class BookmarkTreeRow {
public:
    static constexpr int kVerticalInset = 4;
    static constexpr int kCornerRadius = 4;
    static constexpr int kSpacing = 6;

    BookmarkTreeRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model);

    // The line's height with its insets, for a title line `titleHeight` high.
    static int height(const BookmarkTreeModelElement &element, int titleHeight);

    // `line` is the line's whole area; `chevronAngle` turns a folder's
    // chevron; `focusMark` rings the line as the one the keys act on.
    void paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool hovered, qreal chevronAngle,
               bool focusMark) const;
    void clicked(const QRect &line, const QPoint &point) const;
    void doubleClicked() const;

    // The title, one line cut off with an ellipsis, in the line's text
    // colour, centred in `area` on a box of the font's full line height.
    static void paintTitle(QPainter &painter, const QString &title, const QRect &area, const BookmarkRowLook &look,
                           bool selected);

private:
    bool isSelected() const;

    const BookmarkTreeModelElement &m_element;
    BookmarksTreeModel &m_model;
};

} // namespace plovermantle
