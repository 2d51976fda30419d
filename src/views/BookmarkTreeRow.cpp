/*
 * Draws one line of the bookmark tree and passes its clicks on. The parts every line shares are
 * done here: the rounded clip, the selection or hover fill and the focus ring. Everything else
 * goes to a temporary BookmarkFolderRow or BookmarkLeafRow, chosen by whether the element is a
 * folder. Selection is read from the model by id, so a row object can be made for each paint or
 * click and then dropped.
 */
#include "views/BookmarkTreeRow.h"

#include "state/BookmarksTreeModel.h"
#include "views/BookmarkFolderRow.h"
#include "views/BookmarkLeafRow.h"
#include "views/BrowserPalette.h"
#include "views/FocusRing.h"
#include "views/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace plovermantle {

BookmarkTreeRow::BookmarkTreeRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model)
    : m_element(element), m_model(model)
{
}

int BookmarkTreeRow::height(const BookmarkTreeModelElement &element, int titleHeight)
{
    const int content = element.isFolder() ? BookmarkFolderRow::contentHeight(titleHeight)
                                           : BookmarkLeafRow::contentHeight(titleHeight);
    return content + 2 * kVerticalInset;
}

bool BookmarkTreeRow::isSelected() const
{
    return m_model.selectedId() == m_element.id;
}

void BookmarkTreeRow::paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool hovered,
                            qreal chevronAngle, bool focusMark) const
{
    const bool selected = isSelected();
    // Clipping to the rounded line keeps the fill, and whatever the folder or leaf row draws,
    // inside the corners.
    QPainterPath clip;
    clip.addRoundedRect(line, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // Selection wins over hover, so a hovered selected line keeps its accent fill.
    if (selected)
        painter.fillRect(line, SystemColors::accent(look.palette));
    else if (hovered)
        painter.fillRect(line, BrowserPalette::withAlpha(BrowserPalette::grey(), 0.15));

    if (m_element.isFolder())
        BookmarkFolderRow(m_element, m_model).paint(painter, line, look, selected, chevronAngle);
    else
        BookmarkLeafRow(m_element, m_model).paint(painter, line, look, selected);

    // The ring is drawn last so it sits above the content; a selected line passes the accent
    // colour, any other line a default, invalid QColor.
    if (focusMark)
        FocusRing::paint(painter, line, kCornerRadius, look.palette, selected ? SystemColors::accent(look.palette) : QColor());
}

void BookmarkTreeRow::clicked(const QRect &line, const QPoint &point) const
{
    if (m_element.isFolder())
        BookmarkFolderRow(m_element, m_model).clicked(line, point);
    else
        BookmarkLeafRow(m_element, m_model).clicked();
}

void BookmarkTreeRow::doubleClicked() const
{
    if (m_element.isFolder())
        BookmarkFolderRow(m_element, m_model).doubleClicked();
    else
        BookmarkLeafRow(m_element, m_model).doubleClicked();
}

void BookmarkTreeRow::paintTitle(QPainter &painter, const QString &title, const QRect &area,
                                 const BookmarkRowLook &look, bool selected)
{
    // The box is centred in `area` by height: an area 30 high with a title 16 high puts the box 7
    // below the area's top.
    const QRect box(area.left(), area.top() + (area.height() - look.titleHeight) / 2, area.width(), look.titleHeight);
    painter.setFont(look.titleFont);
    // White text stands on the accent fill of a selected line.
    painter.setPen(selected ? QColor(Qt::white) : look.palette.color(QPalette::Text));
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(look.titleFont).elidedText(title, Qt::ElideRight, box.width()));
}

} // namespace plovermantle
