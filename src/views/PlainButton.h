#pragma once

#include <QAbstractButton>

namespace plovermantle {

// A button that draws nothing of its own: its label is the `content` widget,
// and clicks anywhere on it reach the button.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(QWidget *content, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace plovermantle
