#include "views/PlainButton.h"

#include "views/FocusRing.h"

#include <QHBoxLayout>

namespace plovermantle {

PlainButton::PlainButton(QWidget *content, qreal cornerRadius, QWidget *parent)
    : QAbstractButton(parent), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new FocusRing(this, cornerRadius);
}

QSize PlainButton::sizeHint() const
{
    // A face of a fixed size (a badge) gives no hint of its own.
    return m_content->sizeHint().expandedTo(m_content->minimumSize());
}

void PlainButton::paintEvent(QPaintEvent *) {}

} // namespace plovermantle
