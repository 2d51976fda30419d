/*
 * Builds the small text widgets the windows share: plain-text labels in a given font and colour,
 * and a sunken horizontal divider. textLabel colours its label through setTextColour, which
 * recolours any widget's text through its palette.
 */
#include "views/TextKit.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace plovermantle {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (colour.isValid())
        setTextColour(*label, colour);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// All three text roles are set, so labels (WindowText), buttons (ButtonText) and editable fields
// (Text) all take the colour; the palette is copied, changed and set back whole.
void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

} // namespace plovermantle
