#pragma once

#include "views/TextStyles.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace plovermantle {

// The pieces every window builds its texts from, in the fonts of TextStyles.

// A plain-text label in `font` (the parent's font where it sets nothing),
// drawn in `colour` (the palette's text colour when invalid).
QLabel *textLabel(const QString &text, const QFont &font = {}, const QColor &colour = {}, QWidget *parent = nullptr);

// A horizontal line between two parts of a window.
QFrame *divider(QWidget *parent);

// Draws the widget's text in `colour`.
void setTextColour(QWidget &widget, const QColor &colour);

} // namespace plovermantle
