#pragma once

#include <QProxyStyle>

namespace plovermantle {

// The desktop's style, with the program's focus ring (FocusRing) wherever
// the style marks the control that has keyboard focus. Fusion, the style
// most Linux desktops give Qt programs, marks it with a faint tint or a
// one-pixel outline in a shade of the highlight colour, which a dark
// palette's highlight hides.
class FocusMarkStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style named `key`.
    explicit FocusMarkStyle(const QString &key);

    // Makes the application draw with a FocusMarkStyle over the style it
    // has now.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

} // namespace plovermantle
