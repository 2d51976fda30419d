#include "views/ProfileSetIcon.h"

#include "views/Symbols.h"
#include "views/SystemColors.h"

#include <QFont>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace plovermantle {
namespace {

constexpr int kLabelPointSize = 12;

QFont badgeFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kLabelPointSize);
    font.setBold(true);
    return font;
}

// The circle behind a badge's content.
void paintCircle(QWidget &badge, QPainter &painter, bool isActive)
{
    QColor fill = SystemColors::accent(badge.palette());
    if (!isActive) {
        fill = QColor(142, 142, 147);
        fill.setAlphaF(0.6f);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge.rect());
}

} // namespace

ProfileSetIcon::ProfileSetIcon(const QString &name, bool isActive, QWidget *parent)
    : QWidget(parent), m_name(name), m_isActive(isActive)
{
    setFixedSize(16, 16);
}

QString ProfileSetIcon::label(const QString &name)
{
    QString digits;
    for (const char32_t code : name.toUcs4()) {
        if (QChar::isDigit(code))
            digits += QString::fromUcs4(&code, 1);
    }
    if (!digits.isEmpty() || name.isEmpty())
        return digits;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size());
}

void ProfileSetIcon::setActive(bool isActive)
{
    m_isActive = isActive;
    update();
}

void ProfileSetIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCircle(*this, painter, m_isActive);
    painter.setFont(badgeFont(font()));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, label(m_name));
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
    paintCircle(*this, painter, m_isActive);
    const int side = kLabelPointSize;
    const QRect symbol((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::icon(QStringLiteral("globe"), Qt::white).paint(&painter, symbol);
}

} // namespace plovermantle
