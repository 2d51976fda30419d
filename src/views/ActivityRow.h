#pragma once

#include "models/DiffRecord.h"

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace plovermantle {

// One record of the activity list, drawn by the list: the set badge, the
// icons of the browsers the change came from, its title, an arrow and the
// icons of the browsers it goes to (grey while the write waits).
class ActivityRow {
public:
    static constexpr int kIconSize = 16;
    // The icons and 2 points above and below them.
    static constexpr int kHeight = kIconSize + 4;

    // A browser's icon picture, in grey on request; null when the browser
    // is not installed.
    using IconSource = std::function<QPixmap(const QString &bundleId, bool greyscale)>;

    // One browser icon of the row: where it goes, and its tooltip.
    struct Icon {
        QString bundleId;
        QRect rect;
        QString toolTip;
        bool greyscale = false;
    };
    // The set badge: where it goes and the set it names.
    struct Badge {
        QRect rect;
        QString setName;
    };
    // Where each part of the row goes.
    struct Layout {
        std::optional<Badge> badge;
        std::vector<Icon> sources;
        QRect title;
        QRect arrow;
        std::vector<Icon> targets;
    };

    // `setName` present shows the set badge.
    ActivityRow(const DiffRecord &record, std::optional<QString> setName, const QFont &titleFont,
                const IconSource &icons);

    Layout layout(const QRect &rect) const;
    void paint(QPainter &painter, const QRect &rect, const QPalette &palette) const;
    // The tooltip of the icon under `point`; empty elsewhere.
    QString toolTipAt(const QRect &rect, const QPoint &point) const;

    // "Chrome", "Firefox", "Safari", or the bundle identifier itself.
    static QString displayName(const QString &bundleId);
    // The display name, and " (profile)" when `profileNames` has a non-empty entry at `position`.
    static QString iconToolTip(const QString &bundleId, const QStringList &profileNames, qsizetype position);

private:
    std::vector<Icon> placeIcons(const QStringList &bundleIds, const QStringList &profileNames, bool greyscale,
                                 int &x, int top) const;

    const DiffRecord &m_record;
    std::optional<QString> m_setName;
    const QFont &m_titleFont;
    const IconSource &m_icons;
};

} // namespace plovermantle
