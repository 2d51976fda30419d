/*
 * Lays out one welcome page: equal stretches above and below centre a blue symbol on a pale disc,
 * a bold 24-point title and a wrapped 14-point description, 20 points apart. The disc is a private
 * widget that paints itself at a fixed size. The description is set as rich text so that extra
 * line spacing can be given through the paragraph's line-height.
 */
#include "views/OnboardingSlide.h"

#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace plovermantle {
namespace {

constexpr int kSymbolSide = 80;
constexpr int kSymbolInset = 16;

// The slide's symbol in blue on a pale blue disc.
class SymbolDisc : public QWidget {
public:
    SymbolDisc(const QString &systemImage, QWidget *parent)
        : QWidget(parent), m_icon(Symbols::icon(systemImage, SystemColors::blue()))
    {
        // The widget is 80 + 2 × 16 = 112 points square, and the symbol is drawn in the middle 80
        // points.
        setFixedSize(kSymbolSide + 2 * kSymbolInset, kSymbolSide + 2 * kSymbolInset);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(rect());
        // Clipping to the disc keeps the fill and the icon inside the circle.
        painter.setClipPath(disc);
        QColor pale = SystemColors::blue();
        // The same blue at 10 percent opacity.
        pale.setAlphaF(0.1f);
        painter.fillPath(disc, pale);
        m_icon.paint(&painter, rect().adjusted(kSymbolInset, kSymbolInset, -kSymbolInset, -kSymbolInset));
    }

private:
    QIcon m_icon;
};

QLabel *centredLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *label = textLabel(text, font, colour, parent);
    // Top alignment keeps wrapped lines starting at the label's top when the layout gives it extra
    // height.
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

OnboardingSlide::OnboardingSlide(const QString &systemImage, const QString &title,
                                 const QString &description, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addStretch(1);
    layout->addWidget(new SymbolDisc(systemImage, this), 0, Qt::AlignHCenter);

    layout->addWidget(centredLabel(title, TextStyles::sized(24, QFont::Bold), {}, this));

    // 4 points between lines on top of the font's own spacing.
    auto *descriptionLabel = centredLabel({}, TextStyles::sized(14), SystemColors::secondary(palette()), this);
    const int lineSpacing = QFontMetrics(descriptionLabel->font()).lineSpacing();
    descriptionLabel->setTextFormat(Qt::RichText);
    // The percentage is the line spacing plus 4 over the line spacing, in integer division: with a
    // line spacing of 17, 21 × 100 / 17 gives 123. The description is HTML-escaped so its text
    // shows literally inside the paragraph.
    descriptionLabel->setText(QStringLiteral("<p align=\"center\" style=\"line-height:%1%\">%2</p>")
                                  .arg((lineSpacing + 4) * 100 / lineSpacing)
                                  .arg(description.toHtmlEscaped()));
    // 40 points on each side narrow the width the description wraps in.
    descriptionLabel->setContentsMargins(40, 0, 40, 0);
    layout->addWidget(descriptionLabel);
    layout->addStretch(1);
}

} // namespace plovermantle
