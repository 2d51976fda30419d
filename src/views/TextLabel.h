#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace plovermantle {

// A label in the system font at `pixelSize` and `weight`, drawn in `colour`
// (the palette's text colour when invalid).
QLabel *textLabel(const QString &text, int pixelSize, QFont::Weight weight = QFont::Normal,
                  const QColor &colour = {}, QWidget *parent = nullptr);

// Draws the widget's text in `colour`.
void setTextColour(QWidget &widget, const QColor &colour);

} // namespace plovermantle

namespace plovermantle {

// A system symbol drawn at `pixelSize` in `colour`, as a label.
QLabel *symbolLabel(const QString &systemName, int pixelSize, const QColor &colour, QWidget *parent = nullptr);

} // namespace plovermantle
