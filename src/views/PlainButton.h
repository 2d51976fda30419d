#pragma once

#include <QAbstractButton>

namespace plovermantle {

// A button that draws nothing of its own: its label is the `content` widget,
// and clicks anywhere on it reach the button; Space and Return press it. Keyboard focus shows as a ring
// over the content, its corners rounded by `cornerRadius` like the content's,
// in a colour that stands out from `face`, the colour the content shows at
// its edge (the window's background when invalid).
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(QWidget *content, qreal cornerRadius, QWidget *parent = nullptr, const QColor &face = {});

    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace plovermantle
