#pragma once

#include <QList>
#include <QVariant>

class QAbstractButton;
class QWidget;

namespace plovermantle::FocusChain {

// The widgets under `root` that Tab can reach, in the order the view built
// them (children before later siblings), which is the order they show in.
QList<QWidget *> tabbable(const QWidget *root);

// Makes Tab go through `widgets` in this order. A view calls it again after
// building parts anew, since Qt puts new widgets at the end of the window's
// order whatever their place.
void order(const QList<QWidget *> &widgets);

// The value of `property` on whichever of `buttons` has the focus; invalid
// while none has. With refocus() a view that builds its buttons anew keeps
// the focus on the button the user was on.
QVariant focusedKey(const QList<QAbstractButton *> &buttons, const char *property);
// Gives the focus to the button of `buttons` whose `property` is `key`.
void refocus(const QList<QAbstractButton *> &buttons, const char *property, const QVariant &key);

} // namespace plovermantle::FocusChain
