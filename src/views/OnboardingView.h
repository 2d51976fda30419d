#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace plovermantle {

class OnboardingSlide;

// The content of the "Welcome to Plovermantle" window: six slides shown one
// at a time with page dots, "Back", "Next" and "Get Started". It reads and
// stores nothing; "Get Started" closes the window.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowId = QStringLiteral("onboarding");
    static inline const QString kWindowTitle = QStringLiteral("Welcome to Plovermantle");

    struct Slide {
        QString systemImage;
        QString title;
        QString description;
    };
    static const QList<Slide> &slides();

    explicit OnboardingView(QWidget *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    // Shows slide `page` with a cross-fade; a page out of range is ignored.
    void setCurrentPage(int page);

    OnboardingSlide *currentSlide() const { return m_slide; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *getStartedButton() const { return m_getStarted; }
    const QList<QAbstractButton *> &dots() const { return m_dots; }

private:
    void showSlide(int page);
    void updateControls();

    int m_currentPage = 0;
    QWidget *m_slideArea = nullptr;
    QVBoxLayout *m_slideLayout = nullptr;
    OnboardingSlide *m_slide = nullptr;
    QPointer<QWidget> m_fadingOut;
    QList<QAbstractButton *> m_dots;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_getStarted = nullptr;
};

} // namespace plovermantle
