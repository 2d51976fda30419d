#include "views/OnboardingSlide.h"

#include "views/Symbols.h"
#include "views/SystemColors.h"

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
        setFixedSize(kSymbolSide + 2 * kSymbolInset, kSymbolSide + 2 * kSymbolInset);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(rect());
        painter.setClipPath(disc);
        QColor pale = SystemColors::blue();
        pale.setAlphaF(0.1f);
        painter.fillPath(disc, pale);
        m_icon.paint(&painter, rect().adjusted(kSymbolInset, kSymbolInset, -kSymbolInset, -kSymbolInset));
    }

private:
    QIcon m_icon;
};

QLabel *centredLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setText(text);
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

    auto *titleLabel = centredLabel(title, 24, true, this);
    titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(titleLabel);

    // 4 points between lines on top of the font's own spacing.
    auto *descriptionLabel = centredLabel({}, 14, false, this);
    const int lineSpacing = QFontMetrics(descriptionLabel->font()).lineSpacing();
    descriptionLabel->setTextFormat(Qt::RichText);
    descriptionLabel->setText(QStringLiteral("<p align=\"center\" style=\"line-height:%1%\">%2</p>")
                                  .arg((lineSpacing + 4) * 100 / lineSpacing)
                                  .arg(description.toHtmlEscaped()));
    descriptionLabel->setContentsMargins(40, 0, 40, 0);
    QPalette palette = descriptionLabel->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondary(palette));
    descriptionLabel->setPalette(palette);
    layout->addWidget(descriptionLabel);
    layout->addStretch(1);
}

} // namespace plovermantle
