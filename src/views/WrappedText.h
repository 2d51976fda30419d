#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace plovermantle {

// Text that wraps at word boundaries, or anywhere when a word is longer than
// the width (ids and URLs have no spaces), and is cut after `maxLines` lines
// (0: no limit), the last line then ending in an ellipsis. Its height
// follows its width.
class WrappedText : public QWidget {
    Q_OBJECT
public:
    WrappedText(const QString &text, int maxLines, Qt::Alignment alignment, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    int maxLines() const { return m_maxLines; }
    // The lines the text takes at the widget's current width, or at `width`,
    // up to maxLines.
    int lineCount() const { return lineCount(width()); }
    int lineCount(int width) const;
    // The lines as drawn at the widget's current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
    Qt::Alignment m_alignment;
};

} // namespace plovermantle
