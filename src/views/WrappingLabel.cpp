/*
 * Wraps its text onto as many lines as the width needs, with no line limit. A single layOut()
 * helper places each QTextLine below the last and returns the summed height. lineCount(),
 * heightForWidth() and paintEvent() each build a fresh layout through it, so the measured height
 * and the drawn text come from the same wrapping.
 */
#include "views/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace plovermantle {

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout &layout, int width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(m_text);
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(width, 1));
        // Each line is placed at the running height so that layout.draw() stacks it below the
        // previous one.
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::lineCount(int width) const
{
    QTextLayout layout;
    layOut(layout, width);
    return layout.lineCount();
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout;
    // The fractional height is rounded up so the bottom of the last line is never clipped.
    return int(std::ceil(layOut(layout, width)));
}

QSize WrappingLabel::sizeHint() const
{
    // The hint asks for the whole text on one line and for that line's height.
    const int width = fontMetrics().horizontalAdvance(m_text);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth(), fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QTextLayout layout;
    layOut(layout, width());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace plovermantle
