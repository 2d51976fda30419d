/*
 * Paints a push button as an accent-filled rounded rectangle with centred text, sized from its
 * text plus padding. Dimming for the disabled state and the focus ring are painted on top of that
 * fill.
 */
#include "views/ProminentButton.h"

#include "views/FocusRing.h"
#include "views/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace plovermantle {

namespace {

constexpr int kPressedDarkness = 120;
constexpr qreal kDisabledOpacity = 0.4;

} // namespace

ProminentButton::ProminentButton(const QString &text, const QMargins &padding, qreal radius, QWidget *parent)
    : QPushButton(text, parent), m_padding(padding), m_radius(radius)
{
}

QColor ProminentButton::fill() const
{
    const QColor accent = SystemColors::accent(palette());
    // darker(120) divides the accent's value by 1.2 while the button is held down.
    return isDown() ? accent.darker(kPressedDarkness) : accent;
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(this->text()), metrics.height());
    // The size is the text advance and line height grown by the padding, then raised to any
    // minimum size. For example, 40 × 16 text with margins of 12, 6, 12, 6 gives 64 × 28.
    return text.grownBy(m_padding).expandedTo(minimumSize());
}

QSize ProminentButton::minimumSizeHint() const
{
    // Returning the full hint means a layout never squeezes the text into its padding.
    return sizeHint();
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(face, fill());
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(rect().marginsRemoved(m_padding), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (FocusRing::isShown(*this))
        FocusRing::paint(painter, rect(), m_radius, palette(), fill());
}

} // namespace plovermantle
