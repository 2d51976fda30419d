#include "views/PlainButton.h"

#include <QHBoxLayout>

namespace plovermantle {

PlainButton::PlainButton(QWidget *content, QWidget *parent) : QAbstractButton(parent), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PlainButton::sizeHint() const
{
    return m_content->sizeHint();
}

void PlainButton::paintEvent(QPaintEvent *) {}

} // namespace plovermantle
