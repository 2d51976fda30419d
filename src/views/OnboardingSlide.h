#pragma once

#include <QString>
#include <QWidget>

namespace plovermantle {

// One page of the welcome window: a round symbol, a title and a description,
// centred vertically.
class OnboardingSlide : public QWidget {
    Q_OBJECT
public:
    OnboardingSlide(const QString &systemImage, const QString &title, const QString &description,
                    QWidget *parent = nullptr);

    const QString &title() const { return m_title; }

private:
    QString m_title;
};

} // namespace plovermantle
