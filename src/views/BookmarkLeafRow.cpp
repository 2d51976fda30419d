/*
 * Draws one bookmark line of the tree, a link icon kInset from the left followed by the title, and
 * hands its clicks to the shared BookmarksTreeModel, which holds the selection and opens URLs.
 */
#include "views/BookmarkLeafRow.h"

#include "state/BookmarksTreeModel.h"
#include "views/BookmarkTreeComponents.h"
#include "views/BrowserPalette.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"

#include <QPainter>
#include <algorithm>

namespace plovermantle {

BookmarkLeafRow::BookmarkLeafRow(const BookmarkTreeModelElement &element, BookmarksTreeModel &model)
    : m_element(element), m_model(model)
{
}

int BookmarkLeafRow::contentHeight(int titleHeight)
{
    // At least as tall as the 12-point icon, so a short title line never clips it.
    return std::max(kIconSize, titleHeight);
}

void BookmarkLeafRow::paint(QPainter &painter, const QRect &line, const BookmarkRowLook &look, bool selected) const
{
    // Near-white on the selected, accent-filled line, else the palette's secondary colour.
    const QColor iconColour = selected ? BrowserPalette::withAlpha(Qt::white, 0.8) : SystemColors::secondary(look.palette);
    const QRect icon(line.left() + kInset, line.center().y() + 1 - kIconSize / 2, kIconSize, kIconSize);
    Symbols::icon(QStringLiteral("link"), iconColour).paint(&painter, icon);

    // The title's width runs to kInset before the line's right edge.
    const int titleLeft = icon.right() + 1 + BookmarkTreeRow::kSpacing;
    BookmarkTreeRow::paintTitle(painter, shownTitle(m_element.title, m_element.url),
                                QRect(titleLeft, line.top(), line.right() + 1 - kInset - titleLeft, line.height()),
                                look, selected);
}

void BookmarkLeafRow::clicked() const
{
    m_model.setSelectedId(m_element.id);
}

void BookmarkLeafRow::doubleClicked() const
{
    // The double click's first click has selected it already.
    m_model.setSelectedId(m_element.id);
    // A bookmark whose URL does not parse stays selected but opens nothing.
    if (const auto url = BookmarksTreeModel::parsedUrl(m_element.url))
        m_model.openUrl(*url);
}

} // namespace plovermantle
