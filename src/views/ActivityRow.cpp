/*
 * Lays out, paints and answers tooltips for one activity row. layout() places the optional set
 * badge and the source icons from the left edge, the target icons and the arrow from the right
 * edge, and gives the title whatever room is left between them; paint() and toolTipAt() each
 * compute that layout again from the rectangle they receive. Icons come from the IconSource, and a
 * null pixmap means the browser takes no room. The row holds references to its record, font and
 * icon source, so it must not outlive them.
 */
#include "views/ActivityRow.h"

#include "base/BundleIds.h"
#include "views/ProfileSetIcon.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextStyles.h"

#include <QFontMetrics>
#include <QPainter>

namespace plovermantle {

namespace {

// Space between parts of the row; icons within one group are 2 apart, and the badge is followed by
// 2 before its part gap.
constexpr int kSpacing = 4;
constexpr int kIconSpacing = 2;
constexpr int kBadgeTrailing = 2;
constexpr int kArrowSize = 8;

} // namespace

ActivityRow::ActivityRow(const DiffRecord &record, std::optional<QString> setName, const QFont &titleFont,
                         const IconSource &icons)
    : m_record(record), m_setName(std::move(setName)), m_titleFont(titleFont), m_icons(icons)
{
}

// `x` moves past each placed icon and comes back to the caller: three installed icons from x = 10
// end at 10 + 16 + 2 + 16 + 2 + 16 = 62.
std::vector<ActivityRow::Icon> ActivityRow::placeIcons(const QStringList &bundleIds, const QStringList &profileNames,
                                                       bool greyscale, int &x, int top) const
{
    std::vector<Icon> icons;
    for (qsizetype position = 0; position < bundleIds.size(); ++position) {
        // A browser that is not installed shows nothing and takes no room.
        if (m_icons(bundleIds[position], greyscale).isNull())
            continue;
        // The icon spacing goes only between icons, never before the first, so skipped browsers
        // leave no gap either.
        if (!icons.empty())
            x += kIconSpacing;
        icons.push_back({bundleIds[position], QRect(x, top, kIconSize, kIconSize),
                         iconToolTip(bundleIds[position], profileNames, position), greyscale});
        x += kIconSize;
    }
    return icons;
}

ActivityRow::Layout ActivityRow::layout(const QRect &rect) const
{
    // Parts without content take no spacing, as in a box layout.
    Layout layout;
    // Icons are centred vertically: in a row of kHeight 20, top is rect.top() + 2.
    const int top = rect.top() + (rect.height() - kIconSize) / 2;
    int x = rect.left();
    int spacedAt = x;
    // `spacedAt` marks where the last gap ended; a gap is added only if something was placed
    // since, so a row with no badge gets no leading space.
    const auto gap = [&x, &spacedAt] {
        if (x > spacedAt) {
            x += kSpacing;
            spacedAt = x;
        }
    };
    if (m_setName) {
        layout.badge = Badge{QRect(x, rect.top() + (rect.height() - ProfileSetIcon::kSize) / 2,
                                   ProfileSetIcon::kSize, ProfileSetIcon::kSize),
                             *m_setName};
        x += ProfileSetIcon::kSize + kBadgeTrailing;
    }
    gap();
    layout.sources = placeIcons(m_record.sourceBundleIds, m_record.sourceProfileNames, false, x, top);

    // From the trailing edge: the target icons, then the arrow.
    int right = rect.right() + 1;
    int targetsWidth = 0;
    // The width is measured with the same null test and greyness as placeIcons(), so the icons end
    // exactly at the right edge: two installed targets take 16 + 2 + 16 = 34.
    for (const QString &bundleId : m_record.targetBundleIds) {
        if (!m_icons(bundleId, m_record.isWaiting).isNull())
            targetsWidth += (targetsWidth > 0 ? kIconSpacing : 0) + kIconSize;
    }
    int targetsLeft = right - targetsWidth;
    layout.targets = placeIcons(m_record.targetBundleIds, m_record.targetProfileNames, m_record.isWaiting,
                                targetsLeft, top);
    right -= targetsWidth;
    // With no target icons the arrow sits against the edge, without spacing.
    if (targetsWidth > 0)
        right -= kSpacing;
    layout.arrow = QRect(right - kArrowSize, rect.top() + (rect.height() - kArrowSize) / 2, kArrowSize, kArrowSize);
    right = layout.arrow.left() - kSpacing;

    // Nothing may have been placed since the last gap, in which case the title starts right at
    // `x`.
    gap();
    const int titleHeight = TextStyles::lineHeight(m_titleFont);
    // On a row too narrow for both sides the title width is clamped to 0 rather than going
    // negative.
    layout.title = QRect(x, rect.top() + (rect.height() - titleHeight) / 2, std::max(0, right - x), titleHeight);
    return layout;
}

void ActivityRow::paint(QPainter &painter, const QRect &rect, const QPalette &palette) const
{
    const Layout parts = layout(rect);
    if (parts.badge)
        ProfileSetIcon::paint(painter, parts.badge->rect, parts.badge->setName, false, palette, m_titleFont);
    for (const std::vector<Icon> *icons : {&parts.sources, &parts.targets}) {
        for (const Icon &icon : *icons)
            painter.drawPixmap(icon.rect, m_icons(icon.bundleId, icon.greyscale));
    }
    painter.setFont(m_titleFont);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(m_titleFont).elidedText(m_record.bookmarkTitle, Qt::ElideRight, parts.title.width()));
    Symbols::icon(QStringLiteral("arrow.right"), SystemColors::secondary(palette)).paint(&painter, parts.arrow);
}

QString ActivityRow::toolTipAt(const QRect &rect, const QPoint &point) const
{
    const Layout parts = layout(rect);
    // Source icons are checked before target icons, so where the two overlap on a narrow row the
    // source tooltip wins.
    for (const std::vector<Icon> *icons : {&parts.sources, &parts.targets}) {
        for (const Icon &icon : *icons) {
            if (icon.rect.contains(point))
                return icon.toolTip;
        }
    }
    return {};
}

QString ActivityRow::displayName(const QString &bundleId)
{
    if (bundleId == BundleIds::kSafari)
        return QStringLiteral("Safari");
    if (bundleId == BundleIds::kChrome)
        return QStringLiteral("Chrome");
    if (bundleId == BundleIds::kFirefox)
        return QStringLiteral("Firefox");
    return bundleId;
}

QString ActivityRow::iconToolTip(const QString &bundleId, const QStringList &profileNames, qsizetype position)
{
    QString tip = displayName(bundleId);
    // A missing or empty profile name leaves just the display name, e.g. "Chrome"; otherwise
    // "Chrome (Work)".
    if (position < profileNames.size() && !profileNames[position].isEmpty())
        tip += QStringLiteral(" (") + profileNames[position] + QLatin1Char(')');
    return tip;
}

} // namespace plovermantle
