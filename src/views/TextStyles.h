#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtMath>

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

// The named text styles at their desktop sizes.
inline QFont body(QFont::Weight weight = QFont::Normal) { return sized(13, weight); }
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
    body.setPointSizeF(body.pointSizeF() * factor);
    body.setWeight(weight);
    return body;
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
