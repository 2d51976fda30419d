#pragma once

#include "models/BrowserConfig.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace plovermantle {

class AppViewModel;
class PendingBadge;
struct PendingChanges;
class ProfileSetIcon;

// One profile in a browser section of the tray: a tree glyph, then either a
// toggle with the pending badge and the recent-sync dot, or, for a profile
// that syncs in another set, its name and that set's badge.
class TrayProfileRow : public QWidget {
    Q_OBJECT
public:
    // A sync less than this long ago shows the dot.
    static constexpr qint64 kRecentSyncSeconds = 300;

    // `pending` counts the changes waiting for this profile.
    TrayProfileRow(const BrowserConfig &config, bool isLast, const AppViewModel &viewModel,
                   const PendingChanges &pending, QWidget *parent = nullptr);

    const QString &configId() const { return m_configId; }
    QString glyph() const;
    // Exactly one of toggle() and setBadge() is present.
    QCheckBox *toggle() const { return m_toggle; }
    ProfileSetIcon *setBadge() const { return m_setBadge; }
    PendingBadge *pendingBadge() const { return m_pendingBadge; }
    bool hasSyncDot() const { return m_syncDot != nullptr; }

signals:
    // The user switched the toggle.
    void toggled(bool on);

private:
    void addOtherSetForm(const BrowserConfig &config, const AppViewModel &viewModel);
    void addToggleForm(const BrowserConfig &config, const AppViewModel &viewModel, const PendingChanges &pending);

    QString m_configId;
    QLabel *m_glyph = nullptr;
    QCheckBox *m_toggle = nullptr;
    ProfileSetIcon *m_setBadge = nullptr;
    PendingBadge *m_pendingBadge = nullptr;
    QWidget *m_syncDot = nullptr;
};

} // namespace plovermantle
