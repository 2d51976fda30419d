#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace plovermantle {

// The icon of the installed application with the bundle identifier (its
// desktop entry's icon: a theme name or an image path); null when none is
// installed or its icon cannot be found.
QIcon browserIcon(const QString &bundleId);

// The icon drawn at `size` points in a label; nullptr without an icon.
// `greyscale` takes the colour out.
QLabel *browserIconLabel(const QString &bundleId, int size, bool greyscale, QWidget *parent);

// The same picture in shades of grey, keeping its transparency.
QPixmap greyscaled(const QPixmap &pixmap);

} // namespace plovermantle
