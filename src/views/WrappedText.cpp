#include "views/WrappedText.h"

#include "views/TextStyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace plovermantle {

namespace {

// Lays the text out at `width`; stops after `maxLines` lines when positive.
template<class Visit>
int layOut(const QString &text, const QFont &font, int width, int maxLines, Visit &&visit)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Whole points per line, as heightForWidth() counts them.
    const int lineSpacing = TextStyles::lineHeight(font);
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (maxLines > 0 && count == maxLines)
            break;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, qreal(count * lineSpacing)));
        ++count;
    }
    layout.endLayout();
    visit(layout, count);
    return count;
}

} // namespace

WrappedText::WrappedText(const QString &text, int maxLines, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines), m_alignment(alignment)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

int WrappedText::lineCount(int width) const
{
    return layOut(m_text, font(), width, m_maxLines, [](const QTextLayout &, int) {});
}

int WrappedText::heightForWidth(int width) const
{
    return std::max(1, lineCount(width)) * TextStyles::lineHeight(font());
}

QSize WrappedText::sizeHint() const
{
    const int natural = QFontMetrics(font()).horizontalAdvance(m_text) + 1;
    const int width = std::min(natural, 260);
    return QSize(width, heightForWidth(width));
}

QSize WrappedText::minimumSizeHint() const
{
    return QSize(40, TextStyles::lineHeight(font()));
}

void WrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layOut(m_text, font(), width(), m_maxLines, [&](const QTextLayout &layout, int count) {
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            qreal x = 0;
            if (m_alignment & Qt::AlignRight)
                x = width() - line.naturalTextWidth();
            line.draw(&painter, QPointF(x, 0));
        }
    });
}

} // namespace plovermantle
