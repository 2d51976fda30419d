#pragma once

#include <QColor>
#include <QWidget>

namespace plovermantle {

// A container drawn as a filled rectangle with rounded corners; its children
// lie on top.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor &fill, qreal radius, QWidget *parent = nullptr);

    const QColor &fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// `colour` at `opacity`, the light tint behind notices and badges.
QColor tint(QColor colour, qreal opacity);

} // namespace plovermantle
