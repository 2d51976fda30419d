#pragma once

#include "models/BrowserConfig.h"
#include "sync/BackupItem.h"
#include "sync/BackupRestorer.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QMessageBox;
class QStackedWidget;

namespace plovermantle {

class AppViewModel;
class ModelContext;

// The "Backups Manager" window: pick a profile, see the backups beside its
// live bookmark file, newest first, and restore one over the live file.
class BackupsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowId = QStringLiteral("backups");
    static inline const QString kWindowTitle = QStringLiteral("Backups Manager");

    // After each successful restore, asks `viewModel`'s sync engine, the
    // application's one, for a pass.
    BackupsView(ModelContext &context, AppViewModel &viewModel, QWidget *parent = nullptr);
    // Restores through `restorer`.
    BackupsView(ModelContext &context, BackupRestorer restorer, QWidget *parent = nullptr);
    ~BackupsView() override;

    const std::optional<QString> &selectedConfigId() const { return m_selectedConfigId; }
    // Selects a profile, as the picker does, and lists its backups.
    void selectConfig(const QString &configId);

    const std::vector<BackupItem> &backups() const { return m_backups; }
    const std::optional<QString> &alertMessage() const { return m_alertMessage; }
    bool isAlertShown() const { return m_showAlert; }

    // Lists the selected profile's backups again.
    void loadBackups();
    // Restores `item` over the selected profile's live file and tells the
    // user the outcome.
    void restoreBackup(const BackupItem &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshConfigs();
    void selectFirstConfig();
    BrowserConfigPtr selectedConfig() const;
    void showStatus(const QString &message);
    void updatePicker();
    void updateList();
    QWidget *makeRow(const BackupItem &item);

    ModelContext &m_context;
    BackupRestorer m_restorer;
    std::vector<BrowserConfigPtr> m_configs; // by browser name
    std::optional<QString> m_selectedConfigId;
    std::vector<BackupItem> m_backups;
    std::optional<QString> m_alertMessage;
    bool m_showAlert = false;

    QStackedWidget *m_content = nullptr;
    QWidget *m_picker = nullptr;
    QComboBox *m_profiles = nullptr;
    QStackedWidget *m_listPages = nullptr;
    QListWidget *m_list = nullptr;
    QMessageBox *m_alert = nullptr;
};

} // namespace plovermantle
