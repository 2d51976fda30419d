/*
 * Sets up a flat tool button that shows one symbol from Symbols at a fixed frame size, and
 * rebuilds the icon whenever its tint changes.
 */
#include "views/SymbolButton.h"

#include "views/Symbols.h"

namespace plovermantle {

SymbolButton::SymbolButton(const QString &systemName, int symbolSize, const QSize &frame, QWidget *parent)
    : QToolButton(parent), m_systemName(systemName)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(symbolSize, symbolSize));
    setFixedSize(frame);
    setCursor(Qt::ArrowCursor);
    // The initial tint is the default, invalid QColor, so the icon follows the palette's text
    // colour.
    setIcon(Symbols::icon(m_systemName));
}

void SymbolButton::setTint(const QColor &tint)
{
    // An unchanged tint keeps the current icon rather than building a new one.
    if (tint == m_tint)
        return;
    m_tint = tint;
    setIcon(Symbols::icon(m_systemName, tint));
}

} // namespace plovermantle
