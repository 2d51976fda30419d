#include "views/LiveView.h"

#include <QVBoxLayout>

namespace plovermantle {

LiveView::LiveView(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void LiveView::redraw()
{
    m_redrawScheduled = false;
    // Keyboard focus on a control of the old content goes on to its
    // counterpart in the new one (named alike), so the user does not lose
    // their place: a profile switched by Space keeps its focus.
    QWidget *focused = window()->focusWidget();
    const QString focusedName =
        focused && m_content && m_content->isAncestorOf(focused) ? focused->objectName() : QString();
    delete m_content;
    m_content = makeContent();
    m_layout->addWidget(m_content);
    // A layout shows a new child of a visible widget only in a later turn of
    // the event loop; its size must count at once.
    m_content->show();
    if (!focusedName.isEmpty()) {
        if (QWidget *counterpart = m_content->findChild<QWidget *>(focusedName))
            counterpart->setFocus(Qt::OtherFocusReason);
    }
    emit redrawn();
}

void LiveView::scheduleRedraw()
{
    if (m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QMetaObject::invokeMethod(this, &LiveView::redraw, Qt::QueuedConnection);
}

} // namespace plovermantle
