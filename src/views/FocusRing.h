#pragma once

#include <QWidget>

class QPainter;
class QPalette;

namespace plovermantle {

// The mark of keyboard focus on a control that draws its own face out of
// child widgets (a badge, a label on a tinted panel), which would hide a
// mark the control drew itself: a ring in the highlight colour over the
// whole control. Like the style's own marks it shows only while the
// control has focus that came by keyboard.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Lies over `control` for as long as it lives; `radius` rounds the ring.
    FocusRing(QWidget *control, qreal radius);

    // Whether `control` shows its focus now.
    static bool isShown(const QWidget &control);
    // The ring, inside `rect`.
    static void paint(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal m_radius;
};

} // namespace plovermantle
