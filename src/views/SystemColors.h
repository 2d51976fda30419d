#pragma once

#include <QColor>
#include <QPalette>

namespace plovermantle::SystemColors {

// The named colours the windows use, at their usual desktop values.
inline QColor red() { return QColor(255, 59, 48); }
inline QColor orange() { return QColor(255, 149, 0); }
inline QColor green() { return QColor(40, 205, 65); }
inline QColor blue() { return QColor(0, 122, 255); }

// Secondary text and symbols: the text colour at half strength.
inline QColor secondary(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.5f);
    return colour;
}

// Highlighted controls and badges.
inline QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

} // namespace plovermantle::SystemColors
