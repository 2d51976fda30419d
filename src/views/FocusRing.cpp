/*
 * Draws the keyboard focus ring, either as a child widget laid over a control or through static
 * calls from other painters. The widget follows its control's size and stacking through an event
 * filter and repaints when a watched widget gains or loses focus. paintEvent asks isShown whether
 * to draw, then calls paint, which picks a colour with colour() and strokes a rounded rectangle
 * inside the given rect.
 */
#include "views/FocusRing.h"

#include "views/SystemColors.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <algorithm>

namespace plovermantle {

namespace {

// Pen width of the ring; half of it is the inset that keeps the stroke inside the rect.
constexpr qreal kWidth = 2.0;
// The contrast a mark needs against what it lies on to be seen at once.
constexpr qreal kVisibleContrast = 3.0;

} // namespace

FocusRing::FocusRing(QWidget *control, qreal radius, const QColor &face, QWidget *shownFor)
    : QWidget(control), m_radius(radius), m_face(face), m_shownFor(shownFor ? shownFor : control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Starts covering the control's whole rect, which the Resize case of eventFilter keeps up;
    // being transparent to mouse events, it leaves clicks to the control beneath.
    setGeometry(control->rect());
    control->installEventFilter(this);
    // A separate shownFor is watched too, so its focus changes repaint the ring.
    if (m_shownFor != control)
        m_shownFor->installEventFilter(this);
}

bool FocusRing::isShown(const QWidget &control)
{
    // A text field shows where typing goes however it got the focus.
    const bool typedInto = control.testAttribute(Qt::WA_InputMethodEnabled);
    // Keyboard-driven focus is read from the window's WA_KeyboardFocusChange attribute, so a
    // control focused by mouse shows no ring unless it takes typed input.
    return control.hasFocus() && (typedInto || control.window()->testAttribute(Qt::WA_KeyboardFocusChange));
}

QColor FocusRing::colour(const QPalette &palette, const QColor &face)
{
    // The ring lies on the edge of the face: the face borders it inside,
    // the window outside.
    const QColor window = palette.color(QPalette::Window);
    // A translucent face is first blended over the window, so contrast is measured against the
    // colour actually seen.
    const QColor beneath = face.isValid() ? SystemColors::over(face, window) : window;
    const QColor candidates[] = {palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                                 palette.color(QPalette::HighlightedText)};
    QColor best;
    qreal bestContrast = 0;
    for (const QColor &candidate : candidates) {
        // A candidate must stand out on both sides of the edge, so its score is the lesser of its
        // contrast with the face and with the window. The first to reach 3, tried as highlight,
        // window text, highlighted text, wins at once; otherwise the highest scorer is returned,
        // and an invalid colour if none scores above zero.
        const qreal contrast = std::min(SystemColors::contrast(SystemColors::over(candidate, beneath), beneath),
                                        SystemColors::contrast(SystemColors::over(candidate, window), window));
        if (contrast >= kVisibleContrast)
            return candidate;
        if (contrast > bestContrast) {
            best = candidate;
            bestContrast = contrast;
        }
    }
    return best;
}

void FocusRing::paint(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette, const QColor &face)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(palette, face), kWidth));
    const qreal inset = kWidth / 2;
    // The stroke is centred on the path, so the rect shrinks by half the width on each side and
    // the corner by the same: radius 3 gives a path corner of 2 with the outer edge still rounded
    // at 3. A radius under 1 clamps to 0.
    const qreal corner = std::max(0.0, radius - inset);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), corner, corner);
    painter.restore();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!isShown(*m_shownFor))
        return;
    QPainter painter(this);
    // The palette is the control's (the parent's), since the ring has no colours of its own.
    paint(painter, rect(), m_radius, parentWidget()->palette(), m_face);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Geometry and stacking follow only the control; events from shownFor reach only the focus
        // cases.
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        break;
    case QEvent::ChildAdded:
        // Over the face, whatever was added to it since.
        if (watched == parentWidget())
            raise();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Repaints on focus changes of either watched widget; paintEvent then decides whether the
        // ring shows.
        update();
        break;
    default:
        break;
    }
    // No event is consumed, so the control and shownFor still receive all of them.
    return QWidget::eventFilter(watched, event);
}

} // namespace plovermantle
