#pragma once

#include <QColor>
#include <QWidget>

namespace plovermantle {

// A box drawn on a background colour with rounded corners.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor &background, qreal radius, QWidget *parent = nullptr);

    const QColor &background() const { return m_background; }
    void setBackground(const QColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    qreal m_radius;
};

// `colour` at `opacity`, the light tint behind notices and badges.
QColor tint(QColor colour, qreal opacity);

} // namespace plovermantle
