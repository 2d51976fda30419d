#include "views/RoundedPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plovermantle {

RoundedPanel::RoundedPanel(const QColor &background, qreal radius, QWidget *parent)
    : QWidget(parent), m_background(background), m_radius(radius)
{
}

void RoundedPanel::setBackground(const QColor &background)
{
    m_background = background;
    update();
}

void RoundedPanel::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_background);
}

void RoundedPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

QColor tint(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace plovermantle
