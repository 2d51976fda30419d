#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

namespace plovermantle {

// A borderless button whose label is one system symbol, centred in a frame
// that takes clicks over its whole area.
class SymbolButton : public QToolButton {
    Q_OBJECT
public:
    SymbolButton(const QString &systemName, int symbolSize, const QSize &frame, QWidget *parent = nullptr);

    const QString &systemName() const { return m_systemName; }
    const QColor &tint() const { return m_tint; }
    void setTint(const QColor &tint);

private:
    QString m_systemName;
    QColor m_tint;
};

} // namespace plovermantle
