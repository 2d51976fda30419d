/*
 * Draws round profile-set badges: a filled circle with white text taken from the set's name for
 * ProfileSetIcon, or a white globe symbol for GlobalSetIcon. Both go through paintCircle and fill,
 * so an active badge takes the accent colour and an inactive one translucent grey. The static
 * paint lets views that paint their own rows draw the same badge without creating a widget.
 */
#include "views/ProfileSetIcon.h"

#include "views/BrowserPalette.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextStyles.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace plovermantle {
namespace {

constexpr int kLabelPointSize = 12;

// The circle behind a badge's content.
void paintCircle(QPainter &painter, const QRect &box, bool isActive, const QPalette &palette)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ProfileSetIcon::fill(isActive, palette));
    painter.drawEllipse(box);
}

} // namespace

ProfileSetIcon::ProfileSetIcon(const QString &name, bool isActive, QWidget *parent)
    : QWidget(parent), m_name(name), m_isActive(isActive)
{
    setFixedSize(kSize, kSize);
}

QString ProfileSetIcon::label(const QString &name)
{
    QString digits;
    // QChar::isDigit accepts any Unicode decimal digit, and walking UCS-4 code points keeps digits
    // outside the BMP whole. For example, "A1B2" gives "12".
    for (const char32_t code : name.toUcs4()) {
        if (QChar::isDigit(code))
            digits += QString::fromUcs4(&code, 1);
    }
    if (!digits.isEmpty() || name.isEmpty())
        return digits;
    // The fallback takes the first grapheme cluster, so a letter followed by combining marks stays
    // whole. A result of −1 (no boundary found) takes the whole name. An empty name has already
    // returned empty.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size());
}

QColor ProfileSetIcon::fill(bool isActive, const QPalette &palette)
{
    return isActive ? SystemColors::accent(palette) : BrowserPalette::withAlpha(BrowserPalette::grey(), 0.6);
}

void ProfileSetIcon::setActive(bool isActive)
{
    m_isActive = isActive;
    update();
}

void ProfileSetIcon::paint(QPainter &painter, const QRect &box, const QString &name, bool isActive,
                           const QPalette &palette, const QFont &font)
{
    paintCircle(painter, box, isActive, palette);
    painter.setFont(TextStyles::sized(kLabelPointSize, QFont::Bold, font));
    painter.setPen(Qt::white);
    // TextDontClip lets a long label such as "123" run past the 16-pixel circle instead of being
    // cut off.
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, label(name));
}

void ProfileSetIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_name, m_isActive, palette(), font());
}

GlobalSetIcon::GlobalSetIcon(bool isActive, QWidget *parent) : QWidget(parent), m_isActive(isActive)
{
    setFixedSize(18, 18);
}

void GlobalSetIcon::setActive(bool isActive)
{
    m_isActive = isActive;
    update();
}

void GlobalSetIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCircle(painter, rect(), m_isActive, palette());
    const int side = kLabelPointSize;
    // This centres a 12-pixel square in the 18-pixel widget: the offset is (18 − 12) / 2 = 3 on
    // each axis.
    const QRect symbol((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::icon(QStringLiteral("globe"), Qt::white).paint(&painter, symbol);
}

} // namespace plovermantle
