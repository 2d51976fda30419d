/*
 * Draws one folder line of the tree and passes its input to the shared BookmarksTreeModel, which
 * owns both selection and expansion. The chevron is turned by an angle that the caller supplies,
 * so the row itself keeps no animation state. After the chevron come a folder icon (or a bin for
 * the deletion folder) and the title, which stops kInset short of the line's right edge. The row
 * holds only references to its element and to the model, so it must not outlive either of them.
 */
#include "views/BookmarkFolderRow.h"

#include "state/BookmarksTreeModel.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BrowserPalette.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"

#include <QPainter>
#include <algorithm>

namespace plovermantle {

BookmarkFolderRow::BookmarkFolderRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model)
    : m_element(element), m_model(model)
{
}

// At least as tall as the 20-point chevron square, even when the title's line is shorter; e.g. a
// 16-point title line gives 20.
int BookmarkFolderRow::contentHeight(int titleHeight)
{
    return std::max(kChevronFrame, titleHeight);
}

QRect BookmarkFolderRow::chevronRect(const QRect &line)
{
    // A 20-point square 6 points in from the line's left edge, centred on the line's centre plus
    // one; e.g. for a line at top 0 and 20 high, center().y() is 9, so the square's top is 9 + 1 -
    // 10 = 0 and it fills the line.
    return QRect(line.left() + kInset, line.center().y() + 1 - kChevronFrame / 2, kChevronFrame, kChevronFrame);
}

void BookmarkFolderRow::paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool selected,
                              qreal chevronAngle) const
{
    const QRect chevron = chevronRect(line);
    // The rotation turns about the chevron's centre, so the symbol is drawn in a 10-point square
    // centred on the origin; save and restore keep the transform off the icon and title drawn
    // after it.
    painter.save();
    painter.translate(QRectF(chevron).center());
    painter.rotate(chevronAngle);
    Symbols::icon(QStringLiteral("chevron.right"), SystemColors::secondary(look.palette))
        .paint(&painter, QRect(-5, -5, 10, 10));
    painter.restore();

    const bool deletionFolder = BookmarksTreeModel::isDeletionFolderTitle(m_element.title);
    QColor iconColour = deletionFolder ? SystemColors::red() : SystemColors::blue();
    // On the selected, accent-filled line the icon is near-white, whichever folder kind it is.
    if (selected)
        iconColour = BrowserPalette::withAlpha(Qt::white, 0.9);
    // The same centre-plus-one rule as chevronRect, so the icon lines up with the chevron.
    const int centreY = line.center().y() + 1;
    const QRect icon(chevron.right() + 1 + BookmarkTreeRow::kSpacing, centreY - kIconSize / 2, kIconSize, kIconSize);
    Symbols::icon(deletionFolder ? QStringLiteral("trash.fill") : QStringLiteral("folder.fill"), iconColour)
        .paint(&painter, icon);

    // The title starts one spacing after the icon and ends kInset before the line's right edge.
    const int titleLeft = icon.right() + 1 + BookmarkTreeRow::kSpacing;
    BookmarkTreeRow::paintTitle(painter, shownTitle(m_element.title, m_element.url),
                                QRect(titleLeft, line.top(), line.right() + 1 - kInset - titleLeft, line.height()),
                                look, selected);
}

void BookmarkFolderRow::clicked(const QRect &line, const QPoint &point) const
{
    // The chevron takes its click alone: it does not select.
    if (chevronRect(line).contains(point))
        toggleExpand();
    else
        m_model.setSelectedId(m_element.id);
}

void BookmarkFolderRow::doubleClicked() const
{
    toggleExpand();
}

void BookmarkFolderRow::toggleExpand() const
{
    m_model.toggleExpanded(m_element.id);
}

} // namespace plovermantle
