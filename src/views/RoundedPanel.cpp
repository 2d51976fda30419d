/*
 * Fills a widget's rect with one colour inside rounded corners, and makes translucent copies of
 * colours for such fills.
 */
#include "views/RoundedPanel.h"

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

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_background);
}

QColor tint(QColor colour, qreal opacity)
{
    // colour arrives by value, so the caller's colour keeps its own alpha. For example, tint(grey,
    // 0.1) returns that grey at alpha 0.1.
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace plovermantle
