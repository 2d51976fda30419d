#include "views/FocusChain.h"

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

} // namespace plovermantle::FocusChain
