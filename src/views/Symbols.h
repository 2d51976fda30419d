#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace plovermantle::Symbols {

// The picture for a system-symbol name such as "folder.fill" or "trash":
// the desktop theme's symbolic icon of the same meaning when the theme has
// one, otherwise a drawn glyph. Symbols are single-coloured: `tint` colours
// them, and without a tint they take the palette's text colour. An unknown
// name gives a null icon.
QIcon icon(const QString &systemName, const QColor &tint = {});

// Every name icon() knows.
QStringList names();

} // namespace plovermantle::Symbols

namespace plovermantle {

// A system symbol drawn at `pixelSize` in `colour`, as a label.
QLabel *symbolLabel(const QString &systemName, int pixelSize, const QColor &colour, QWidget *parent = nullptr);

} // namespace plovermantle
