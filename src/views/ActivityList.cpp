/*
 * Shows activity records through the row list it derives from: for each row it lays out, paints or
 * asks for a tooltip, it builds a short-lived ActivityRow over the stored record, the title font
 * and one shared icon source. Browser icons are looked up through that source and cached by bundle
 * id and greyness until setRecords() brings new records. Tooltip events on the viewport are
 * answered from the icon under the pointer.
 */
#include "views/ActivityList.h"

#include "state/ProfileSetNames.h"
#include "views/BrowserIcon.h"
#include "views/TextStyles.h"

#include <QHelpEvent>
#include <QToolTip>

namespace plovermantle {

ActivityList::ActivityList(QWidget *parent)
    : VirtualRowList(parent), m_iconSource([this](const QString &bundleId, bool greyscale) {
          return icon(bundleId, greyscale);
      })
{
    m_titleFont = TextStyles::sized(12, QFont::Normal, font());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void ActivityList::setRecords(QList<DiffRecord> records, bool setBadges, QList<ProfileSet> sets)
{
    m_records = std::move(records);
    m_setBadges = setBadges;
    m_sets = std::move(sets);
    // An application installed or removed since shows at the next change.
    m_icons.clear();
    relayout();
}

QPixmap ActivityList::icon(const QString &bundleId, bool greyscale) const
{
    const QPair<QString, bool> key(bundleId, greyscale);
    // Null pixmaps are cached too, so a browser that is not installed is looked up once per set of
    // records, not once per paint.
    const auto cached = m_icons.constFind(key);
    if (cached != m_icons.cend())
        return cached.value();
    QPixmap pixmap;
    const QIcon found = browserIcon(bundleId);
    if (!found.isNull()) {
        // Drawn at the screen's device pixel ratio, so the icon stays sharp on high-density
        // screens.
        pixmap = found.pixmap(QSize(ActivityRow::kIconSize, ActivityRow::kIconSize), devicePixelRatioF());
        if (greyscale)
            pixmap = greyscaled(pixmap);
    }
    m_icons.insert(key, pixmap);
    return pixmap;
}

ActivityRow ActivityList::rowPainter(int row) const
{
    const DiffRecord &shown = m_records[row];
    std::optional<QString> setName;
    if (m_setBadges && shown.profileSetId)
        setName = ProfileSetNames::nameOf(m_sets, *shown.profileSetId, QStringLiteral("Set"));
    // The row refers to this record, this font and this icon source rather than copying them, so
    // it is used at once and not kept past a change of records.
    return ActivityRow(shown, std::move(setName), m_titleFont, m_iconSource);
}

ActivityRow::Layout ActivityList::rowLayout(int row) const
{
    return rowPainter(row).layout(rowRect(row));
}

QString ActivityList::toolTipAt(const QPoint &viewportPoint) const
{
    const int row = rowAt(viewportPoint);
    // A point below the last row or in a gap gives a negative row and so no tooltip.
    return row < 0 ? QString() : rowPainter(row).toolTipAt(rowRect(row), viewportPoint);
}

void ActivityList::paintRow(QPainter &painter, int row, const QRect &rect)
{
    rowPainter(row).paint(painter, rect, palette());
}

bool ActivityList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return VirtualRowList::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    // Tooltip events are always consumed here, so the base class never shows its own; an empty tip
    // hides any tooltip still on screen.
    return true;
}

} // namespace plovermantle
