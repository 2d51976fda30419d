#pragma once

#include <QColor>
#include <QPalette>
#include <QtMath>
#include <algorithm>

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

// `colour` laid over the opaque `below`, as it shows.
inline QColor over(const QColor &colour, const QColor &below)
{
    const float alpha = colour.alphaF();
    const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1.0f - alpha); };
    return QColor::fromRgbF(mix(colour.redF(), below.redF()), mix(colour.greenF(), below.greenF()),
                            mix(colour.blueF(), below.blueF()));
}

// How far apart two opaque colours stand to the eye: the ratio of their
// relative luminances (each plus 0.05), from 1 (alike) to 21 (black and
// white), as the web's accessibility guidelines measure it. Marks and
// outlines want 3 or more against what lies beside them.
inline qreal contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](float channel) {
            return channel <= 0.04045f ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace plovermantle::SystemColors
