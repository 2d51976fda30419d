#include "views/FocusRing.h"

#include <QEvent>
#include <algorithm>
#include <QPainter>
#include <QPalette>
#include <QPen>

namespace plovermantle {

namespace {

constexpr qreal kWidth = 2.0;

} // namespace

FocusRing::FocusRing(QWidget *control, qreal radius) : QWidget(control), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
}

bool FocusRing::isShown(const QWidget &control)
{
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void FocusRing::paint(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The ring in the highlight colour with a thin line of the base colour
    // inside it, so it shows on faces of the highlight colour too.
    const auto ring = [&](const QColor &colour, qreal width, qreal inset) {
        painter.setPen(QPen(colour, width));
        const qreal corner = std::max(0.0, radius - inset);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), corner, corner);
    };
    ring(palette.color(QPalette::Highlight), kWidth, kWidth / 2);
    ring(palette.color(QPalette::Base), 1.0, kWidth + 0.5);
    painter.restore();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!isShown(*parentWidget()))
        return;
    QPainter painter(this);
    paint(painter, rect(), m_radius, parentWidget()->palette());
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        break;
    case QEvent::ChildAdded:
        // Over the face, whatever was added to it since.
        raise();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plovermantle
