#pragma once

#include <QColor>
#include <QWidget>

namespace plovermantle {

// A box drawn on a background colour with rounded corners; when clickable,
// a left click anywhere on it emits clicked().
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const QColor &background, qreal radius, QWidget *parent = nullptr);

    const QColor &background() const { return m_background; }
    void setBackground(const QColor &background);
    qreal radius() const { return m_radius; }
    void setClickable(bool clickable);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_background;
    qreal m_radius;
    bool m_clickable = false;
};

// `colour` at `opacity`, the light tint behind notices and badges.
QColor tint(QColor colour, qreal opacity);

} // namespace plovermantle
