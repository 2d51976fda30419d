#pragma once

#include <QColor>

namespace plovermantle::BrowserPalette {

// Grey for hover backgrounds, paths and disabled badges.
inline QColor grey() { return QColor(142, 142, 147); }

inline QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace plovermantle::BrowserPalette
