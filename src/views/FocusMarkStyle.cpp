#include "views/FocusMarkStyle.h"

#include "views/FocusRing.h"

#include <QApplication>
#include <QStyleOption>

namespace plovermantle {

namespace {

// The corners of the style's buttons and fields.
constexpr qreal kRadius = 3;

bool showsFocus(const QStyleOption &option)
{
    return option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

} // namespace

FocusMarkStyle::FocusMarkStyle(const QString &key) : QProxyStyle(key) {}

void FocusMarkStyle::install()
{
    if (!qobject_cast<FocusMarkStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusMarkStyle(QApplication::style()->name()));
}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The style asks for it only while the control has the focus.
    if (!option->state.testFlag(State_KeyboardFocusChange))
        return;
    QColor face;
    if (const auto *frame = qstyleoption_cast<const QStyleOptionFocusRect *>(option))
        face = frame->backgroundColor;
    FocusRing::paint(*painter, option->rect, kRadius, option->palette, face);
}

void FocusMarkStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion marks a push button by its outline alone.
    if (element == CE_PushButton && showsFocus(*option))
        FocusRing::paint(*painter, option->rect, kRadius, option->palette, option->palette.color(QPalette::Button));
}

void FocusMarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // Fusion marks a combo box by its outline alone.
    if (control == CC_ComboBox && showsFocus(*option))
        FocusRing::paint(*painter, option->rect, kRadius, option->palette, option->palette.color(QPalette::Button));
}

} // namespace plovermantle
