#include "views/PlainButton.h"

#include "views/FocusRing.h"

#include <QHBoxLayout>
#include <QKeyEvent>

namespace plovermantle {

PlainButton::PlainButton(QWidget *content, qreal cornerRadius, QWidget *parent, const QColor &face)
    : QAbstractButton(parent), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new FocusRing(this, cornerRadius, face);
}

QSize PlainButton::sizeHint() const
{
    // A face of a fixed size (a badge) gives no hint of its own.
    return m_content->sizeHint().expandedTo(m_content->minimumSize());
}

void PlainButton::paintEvent(QPaintEvent *) {}

void PlainButton::keyPressEvent(QKeyEvent *event)
{
    // Its face may read as a link, which Return opens.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace plovermantle
