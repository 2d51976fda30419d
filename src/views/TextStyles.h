#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QtMath>

namespace plovermantle::TextStyles {

// The named text styles of the windows at their desktop sizes, in points
// (logical pixels).
inline QFont sized(int pixelSize, bool bold = false, QFont font = QFont())
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
inline QFont body(bool bold = false) { return sized(13, bold); }
inline QFont headline() { return sized(13, true); }
inline QFont title3(bool bold = false) { return sized(15, bold); }
inline QFont caption(bool bold = false) { return sized(10, bold); }
inline QFont caption2(bool bold = false) { return sized(10, bold); }
inline QFont monospaced(int pixelSize)
{
    return sized(pixelSize, false, QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
