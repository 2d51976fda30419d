#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSize>
#include <QtMath>
#include <algorithm>

namespace plovermantle::TextStyles {

// Every font the windows draw text in comes from here. Sizes are in points
// (logical pixels), so texts keep their size whatever the screen's density.

// The system font (or `font`) at `pixelSize` and `weight`.
inline QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal, QFont font = QFont())
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The size of body text that the windows' sizes were laid out for.
constexpr int kBodyPixelSize = 13;

// The named text styles at their desktop sizes.
inline QFont body(QFont::Weight weight = QFont::Normal) { return sized(kBodyPixelSize, weight); }
inline QFont headline() { return sized(13, QFont::Bold); }
inline QFont title3(QFont::Weight weight = QFont::Normal) { return sized(15, weight); }
inline QFont caption(QFont::Weight weight = QFont::Normal) { return sized(10, weight); }
inline QFont monospaced(int pixelSize)
{
    return sized(pixelSize, QFont::Normal, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// `body` scaled by `factor`, for windows whose texts follow the desktop's
// own font size rather than fixed sizes.
inline QFont scaled(QFont body, double factor, QFont::Weight weight = QFont::Normal)
{
    // A desktop font may be given in pixels rather than points.
    if (body.pointSizeF() > 0)
        body.setPointSizeF(body.pointSizeF() * factor);
    else
        body.setPixelSize(std::max(1, qRound(body.pixelSize() * factor)));
    body.setWeight(weight);
    return body;
}

// A window's fixed `size`, grown in step with its texts where they follow a
// desktop font (`font`) larger than the body size, so that they keep the
// room they were given.
inline QSize grownWithFont(const QSize &size, const QFont &font)
{
    const qreal factor = std::max(1.0, qreal(QFontInfo(font).pixelSize()) / kBodyPixelSize);
    return QSize(qCeil(size.width() * factor), qCeil(size.height() * factor));
}

// The height of one line of text in `font`, below the baseline included:
// the font's line spacing rounded up. QFontMetrics rounds it to the nearest
// whole point, which at some sizes leaves the underscore and the descenders
// outside a box of that height, where drawing clips them.
inline int lineHeight(const QFont &font)
{
    return qCeil(QFontMetricsF(font).lineSpacing());
}

} // namespace plovermantle::TextStyles
