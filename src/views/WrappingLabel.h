#pragma once

#include <QString>
#include <QWidget>

class QTextLayout;

namespace plovermantle {

// Text that wraps onto as many lines as its width needs, at word boundaries
// where it can and anywhere inside a word too long for one line, so no part
// of it is ever cut off. Its height follows its width.
class WrappingLabel : public QWidget {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at `width`; returns the height it takes.
    qreal layOut(QTextLayout &layout, int width) const;

    QString m_text;
};

} // namespace plovermantle
