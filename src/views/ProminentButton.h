#pragma once

#include <QMargins>
#include <QPushButton>

namespace plovermantle {

// A button filled with the accent colour, its text in the colour the
// palette gives text on that colour: the action a window leads the user to
// ("Next", "Get Started", "Restore"). Its focus ring stands out from the
// fill.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    // `padding` lies between the text and the edge of the fill, whose
    // corners `radius` rounds.
    ProminentButton(const QString &text, const QMargins &padding, qreal radius, QWidget *parent = nullptr);

    // The fill: the accent colour, darker while pressed.
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMargins m_padding;
    qreal m_radius;
};

} // namespace plovermantle
