#pragma once

#include <QList>

class QWidget;

namespace plovermantle::FocusChain {

// The widgets under `root` that Tab can reach, in the order the view built
// them (children before later siblings), which is the order they show in.
QList<QWidget *> tabbable(const QWidget *root);

// Makes Tab go through `widgets` in this order. A view calls it again after
// building parts anew, since Qt puts new widgets at the end of the window's
// order whatever their place.
void order(const QList<QWidget *> &widgets);

} // namespace plovermantle::FocusChain
