/*
 * Shows the model's filtered search results as variable-height rows in a VirtualRowList. Each row
 * has a title line, an optional URL line and a path line. Rows are read straight from
 * filteredFlatNodes() on every call, never copied, so the list must relayout whenever the nodes or
 * the query change. A selection change alters no heights and only repaints. Clicks and
 * context-menu actions go back to the model.
 */
#include "views/BookmarkSearchList.h"

#include "views/BookmarkTreeComponents.h"
#include "views/BrowserPalette.h"
#include "views/Clipboard.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextStyles.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

namespace plovermantle {

namespace {

constexpr int kVerticalPadding = 2;
constexpr int kLineSpacing = 3;
constexpr int kHorizontalInset = 8;
constexpr int kIconSpacing = 6;

} // namespace

BookmarkSearchList::BookmarkSearchList(BookmarksTreeModel &model, QWidget *parent)
    : VirtualRowList(parent), m_model(model), m_titleFont(TextStyles::body(QFont::Medium)),
      m_urlFont(TextStyles::caption()), m_pathFont(TextStyles::sized(9))
{
    // Line heights are measured once here; rowHeight and paintRow use these cached values.
    m_titleHeight = TextStyles::lineHeight(m_titleFont);
    m_urlHeight = TextStyles::lineHeight(m_urlFont);
    m_pathHeight = TextStyles::lineHeight(m_pathFont);
    // Node and query changes change the set of rows, so they relayout; a selection change only
    // repaints the viewport.
    connect(&m_model, &BookmarksTreeModel::nodesChanged, this, &BookmarkSearchList::relayout);
    connect(&m_model, &BookmarksTreeModel::searchQueryChanged, this, &BookmarkSearchList::relayout);
    connect(&m_model, &BookmarksTreeModel::selectedIdChanged, viewport(), qOverload<>(&QWidget::update));
    relayout();
}

BookmarkNodePtr BookmarkSearchList::nodeAt(int row) const
{
    const auto &nodes = m_model.filteredFlatNodes();
    // A row out of range gives nullptr, which every caller checks.
    return row >= 0 && size_t(row) < nodes.size() ? nodes[size_t(row)] : nullptr;
}

int BookmarkSearchList::countRows() const
{
    return int(m_model.filteredFlatNodes().size());
}

int BookmarkSearchList::rowHeight(int row) const
{
    const BookmarkNodePtr node = nodeAt(row);
    // E.g. with a 16-point title, a 14-point URL and a 12-point path line: 4 + 16 + 3 + 14 + 3 +
    // 12 = 52, or 35 for a node without a URL.
    int height = 2 * kVerticalPadding + m_titleHeight;
    if (node && node->url)
        height += kLineSpacing + m_urlHeight;
    // The path line is never empty: a node without ancestors shows "Root".
    return height + kLineSpacing + m_pathHeight;
}

void BookmarkSearchList::paintRow(QPainter &painter, int row, const QRect &rect)
{
    const BookmarkNodePtr node = nodeAt(row);
    if (!node)
        return;
    // The comparison is by id, so the highlight follows the model's selection however the list is
    // rebuilt.
    const bool selected = m_model.selectedId() == node->id;
    if (selected)
        painter.fillRect(rect, SystemColors::accent(palette()));

    const BookmarkKind kind = BookmarkKind::of(node->type, node->title);
    const int left = rect.left() + kHorizontalInset;
    const int width = rect.width() - 2 * kHorizontalInset;
    int y = rect.top() + kVerticalPadding;

    const int titleHeight = m_titleHeight;
    // The icon is as wide as the title font's pixel size and is centred vertically within the
    // title's line.
    const int iconSize = m_titleFont.pixelSize();
    Symbols::icon(kind.symbol, kind.colour)
        .paint(&painter, QRect(left, y + (titleHeight - iconSize) / 2, iconSize, iconSize));
    // The title is elided to the width left after the icon and its spacing.
    const int titleLeft = left + iconSize + kIconSpacing;
    painter.setFont(m_titleFont);
    painter.setPen(selected ? QColor(Qt::white) : palette().color(QPalette::Text));
    painter.drawText(QRect(titleLeft, y, left + width - titleLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(m_titleFont).elidedText(shownTitle(node->title, node->url), Qt::ElideRight,
                                                          left + width - titleLeft));
    y += titleHeight;

    // Each extra line adds the spacing above itself and then advances y by its own height, the
    // same sum that rowHeight makes.
    const auto line = [&](const QString &text, const QFont &font, int height, const QColor &colour) {
        y += kLineSpacing;
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRect(left, y, width, height), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        y += height;
    };
    if (node->url)
        line(*node->url, m_urlFont, m_urlHeight, SystemColors::secondary(palette()));
    line(m_model.getBreadcrumbPath(*node), m_pathFont, m_pathHeight, BrowserPalette::grey());
}

void BookmarkSearchList::rowClicked(int row, const QPoint &)
{
    if (const BookmarkNodePtr node = nodeAt(row))
        m_model.setSelectedId(node->id);
}

QMenu *BookmarkSearchList::contextMenu(int row)
{
    const BookmarkNodePtr node = nodeAt(row);
    if (!node)
        return nullptr;
    auto *menu = new QMenu(this);
    // Only a leaf whose URL parses gets Open and Copy URL; folders and unparsable URLs get only
    // Copy ID and Reveal.
    const auto url = node->type == BookmarkType::leaf ? BookmarksTreeModel::parsedUrl(node->url) : std::nullopt;
    if (url) {
        menu->addAction(QStringLiteral("Open in Browser"), this, [this, url = *url] { m_model.openUrl(url); });
        // Each action captures its text or id by value, so it does not depend on the node once the
        // menu is open.
        menu->addAction(QStringLiteral("Copy URL"), this, [text = *node->url] { Clipboard::copyText(text); });
    }
    menu->addAction(QStringLiteral("Copy ID"), this, [id = node->id] { Clipboard::copyText(id); });
    // Reveal changes the search text, which rebuilds this list: work on a copy.
    menu->addAction(QStringLiteral("Reveal in Tree"), this, [this, copy = *node] { m_model.revealInTree(copy); });
    return menu;
}

void BookmarkSearchList::rowContextMenu(int row, const QPoint &globalPos)
{
    QMenu *menu = contextMenu(row);
    if (!menu)
        return;
    // The menu deletes itself once closed, so no pointer to it is kept here; a menu from
    // contextMenu alone stays parented to this list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

} // namespace plovermantle
