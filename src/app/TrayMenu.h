#pragma once

#include "models/SyncState.h"

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace plovermantle {

class AppViewModel;
class ModelContext;
class SymbolButton;
class TrayBrowserSections;
class TrayMenuActivityView;
class WindowRegistry;

// The tray panel, 280 points wide: the sync-state buttons, the profile-set
// chooser, the browser sections, the activity list and the window buttons.
// Each time it is shown it opens the welcome window on the first launch,
// reloads the profile sets and rescans the browsers' profiles, then announces
// appeared().
class TrayMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kSpacing = 10;
    static inline const QString kHasSeenOnboardingKey = QStringLiteral("hasSeenOnboarding");

    TrayMenu(AppViewModel &viewModel, ModelContext &modelContext, WindowRegistry &windows,
             QWidget *parent = nullptr);

    // Brings an existing window of the group forward or opens one.
    void handleWindow(const QString &id, const QString &title, bool forceNew);

    SymbolButton *stateButton(SyncState state) const;
    QList<QAbstractButton *> setButtons() const { return m_setButtons; }
    QAbstractButton *addSetButton() const;
    QPushButton *bookmarksButton() const { return m_bookmarksButton; }
    QPushButton *backupsButton() const { return m_backupsButton; }
    QAbstractButton *helpButton() const;
    QPushButton *quitButton() const { return m_quitButton; }
    TrayBrowserSections *browserSections() const { return m_browserSectionsView; }
    TrayMenuActivityView *activityView() const { return m_activityView; }
    // The browser sections and the activity list, which scroll when the
    // panel would not fit its screen.
    QScrollArea *body() const { return m_body; }

    // Takes the height of the content, at most what the panel's screen has
    // room for.
    void fitHeight();

signals:
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *makeBody();
    QHBoxLayout *makeHeader();
    QHBoxLayout *makeProfilesRow();
    QHBoxLayout *makeBottomBar();
    void handleAppearance();
    void refreshStateButtons();
    void rebuildSetButtons();
    void selectProfileSet(const QString &id);
    void orderFocus();

    AppViewModel &m_viewModel;
    ModelContext &m_modelContext;
    WindowRegistry &m_windows;

    QList<SymbolButton *> m_stateButtons; // stopped, readOnly, active
    QHBoxLayout *m_setButtonsLayout = nullptr;
    QList<QAbstractButton *> m_setButtons;
    SymbolButton *m_addSetButton = nullptr;
    QScrollArea *m_body = nullptr;
    TrayBrowserSections *m_browserSectionsView = nullptr;
    TrayMenuActivityView *m_activityView = nullptr;
    QPushButton *m_bookmarksButton = nullptr;
    QPushButton *m_backupsButton = nullptr;
    SymbolButton *m_helpButton = nullptr;
    QPushButton *m_quitButton = nullptr;
};

} // namespace plovermantle
