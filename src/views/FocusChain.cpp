#include "views/FocusChain.h"

#include <QAbstractButton>
#include <QWidget>

namespace plovermantle::FocusChain {

QList<QWidget *> tabbable(const QWidget *root)
{
    QList<QWidget *> found;
    if (!root)
        return found;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            found << widget;
    }
    return found;
}

void order(const QList<QWidget *> &widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QVariant focusedKey(const QList<QAbstractButton *> &buttons, const char *property)
{
    for (const QAbstractButton *button : buttons) {
        if (button && button->hasFocus())
            return button->property(property);
    }
    return {};
}

void refocus(const QList<QAbstractButton *> &buttons, const char *property, const QVariant &key)
{
    if (!key.isValid())
        return;
    for (QAbstractButton *button : buttons) {
        if (button && button->property(property) == key) {
            // Its layout would show it at the next turn of the event loop,
            // too late to take the focus now.
            if (!button->isVisible() && button->parentWidget() && button->parentWidget()->isVisible())
                button->show();
            // Not a focus change the user made: the mark shows as it did.
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace plovermantle::FocusChain
