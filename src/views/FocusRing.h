#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QPalette;

namespace plovermantle {

// The mark of keyboard focus: a ring over the edge of the control, in a
// colour that stands out from the control's face in light and dark
// palettes alike. Like the style's own marks it shows only while the
// control has focus that came by keyboard, or on a text field while it has
// the focus at all.
//
// As a widget it lies over a control that draws its own face out of child
// widgets (a badge, a label on a tinted panel), which would hide a mark the
// control drew itself.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Lies over `control` for as long as it lives; `radius` rounds the ring,
    // which lies on `face` (the window's background when invalid). With
    // `shownFor` the ring shows while that widget has the focus instead (a
    // text field on a panel of its own).
    FocusRing(QWidget *control, qreal radius, const QColor &face = {}, QWidget *shownFor = nullptr);

    // The widget whose focus the ring shows.
    QWidget *shownFor() const { return m_shownFor; }

    // Whether `control` shows its focus now.
    static bool isShown(const QWidget &control);
    // The colour of a mark on the edge of `face` (blended over the window's
    // background where it is translucent): the highlight colour where it
    // stands out from both the face and the window, else the window text's
    // (or the highlighted text's) colour.
    static QColor colour(const QPalette &palette, const QColor &face);
    // The ring, inside `rect`, on `face`.
    static void paint(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                      const QColor &face);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal m_radius;
    QColor m_face;
    QWidget *m_shownFor;
};

} // namespace plovermantle
