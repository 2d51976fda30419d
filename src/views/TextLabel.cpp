/*
 * Makes labels sized by pixel height and weight, and square labels that show a system symbol from
 * Symbols. The text label takes its colour the same way as elsewhere, through setTextColour. The
 * symbol label records the symbol name as a property that callers can read back.
 */
#include "views/TextLabel.h"

#include "views/Symbols.h"

#include <QLabel>
#include <QPalette>

namespace plovermantle {

QLabel *textLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Starting from the label's current font keeps its family and other attributes; only size and
    // weight change.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (colour.isValid())
        setTextColour(*label, colour);
    return label;
}

void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

QLabel *symbolLabel(const QString &systemName, int pixelSize, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The fixed square matches the pixmap's size, so layouts neither stretch nor squeeze the
    // symbol.
    label->setFixedSize(pixelSize, pixelSize);
    label->setPixmap(Symbols::icon(systemName, colour).pixmap(QSize(pixelSize, pixelSize)));
    // Stored so callers can later tell which symbol the label shows without keeping their own
    // record.
    label->setProperty("systemName", systemName);
    return label;
}

} // namespace plovermantle
