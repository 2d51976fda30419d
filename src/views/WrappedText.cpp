/*
 * Draws text wrapped to the widget's width and capped at m_maxLines, with the last shown line
 * elided when text is left out. A single helper, layOut(), runs QTextLayout and hands the layout,
 * the line count and a cut flag to a visitor. lineCount() uses only the count, shownLines() turns
 * the lines into strings, and paintEvent() draws those strings one line height apart.
 * heightForWidth() and the size hints turn the same line count into a height through
 * heightOfLines(), so the measured height matches the painted lines.
 */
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
// `cut` tells the visitor whether text was left out.
template<class Visit>
int layOut(const QString &text, const QFont &font, int width, int maxLines, Visit &&visit)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int count = 0;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The limit is checked before a line is set. When text remains after maxLines lines, the
        // extra line is never counted and cut is raised. Text that fits in exactly maxLines lines
        // ends on an invalid line, so it is not cut.
        if (maxLines > 0 && count == maxLines) {
            cut = true;
            break;
        }
        // A width of zero or less is raised to 1 so the layout still produces lines.
        line.setLineWidth(std::max(1, width));
        ++count;
    }
    layout.endLayout();
    visit(layout, count, cut);
    return count;
}

// The height of `lines` lines. The last one needs room for the lowest ink
// as well: some fonts draw the underscore below their stated descent, where
// a box of whole line spacings would cut it off.
int heightOfLines(const QFont &font, int lines)
{
    const QFontMetrics metrics(font);
    const int lineHeight = TextStyles::lineHeight(font);
    const int inkBelowBaseline = metrics.boundingRect(QStringLiteral("_gjpqy")).bottom() + 1;
    // The last line takes the larger of one line height and the ascent plus the deeper of descent
    // and ink. With line height 17, ascent 13, descent 3 and ink 5 below the baseline, the last
    // line is max(17, 18) = 18, and three lines take 2 * 17 + 18 = 52.
    const int lastLine = std::max(lineHeight, metrics.ascent() + std::max(metrics.descent(), inkBelowBaseline));
    // Zero lines count as one, so empty text still gets one line's height.
    return (std::max(1, lines) - 1) * lineHeight + lastLine;
}

QString withoutTrailingSpace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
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
    return layOut(m_text, font(), width, m_maxLines, [](const QTextLayout &, int, bool) {});
}

QStringList WrappedText::shownLines() const
{
    QStringList lines;
    const QFontMetrics metrics(font());
    layOut(m_text, font(), width(), m_maxLines, [&](const QTextLayout &layout, int count, bool cut) {
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            // On a cut, the last kept line takes all the remaining text and elides it at the
            // widget's width, so the ellipsis marks what was left out.
            if (cut && i == count - 1)
                lines << metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, std::max(1, width()));
            else
                lines << withoutTrailingSpace(m_text.mid(line.textStart(), line.textLength()));
        }
    });
    return lines;
}

int WrappedText::heightForWidth(int width) const
{
    return heightOfLines(font(), lineCount(width));
}

QSize WrappedText::sizeHint() const
{
    // The natural width is the one-line advance plus one pixel, capped at 260. Longer text then
    // asks for a wrapped layout rather than a single wide line.
    const int natural = QFontMetrics(font()).horizontalAdvance(m_text) + 1;
    const int width = std::min(natural, 260);
    return QSize(width, heightForWidth(width));
}

QSize WrappedText::minimumSizeHint() const
{
    return QSize(40, heightOfLines(font(), 1));
}

void WrappedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    int baseline = metrics.ascent();
    for (const QString &line : shownLines()) {
        // Each line is right-aligned by its own advance. Any other alignment draws at the left
        // edge.
        const int x = (m_alignment & Qt::AlignRight) ? width() - metrics.horizontalAdvance(line) : 0;
        painter.drawText(QPoint(x, baseline), line);
        baseline += TextStyles::lineHeight(font());
    }
}

} // namespace plovermantle
