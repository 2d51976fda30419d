/*
 * Draws one left-aligned, vertically centred line that is cut with an ellipsis at the widget's
 * current width; the full text is kept and only the drawn copy is shortened.
 */
#include "views/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace plovermantle {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    // Asks for the whole text's width but may shrink to zero width, so a layout squeezes it and
    // the text is elided rather than pushing neighbours away.
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace plovermantle
