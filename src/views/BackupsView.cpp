/*
 * Builds the backups window: a title, a picker of browser profiles, and a list of the chosen
 * profile's backups, each row with a Restore button. The profile list is fetched from the model
 * context at construction and again at each change it reports, sorted by browser name. The backups
 * of the chosen profile are loaded when the program shows the window, when a profile is picked and
 * after a restore that succeeded. A restore goes through the BackupRestorer, whose pass request
 * asks the application's engine for a sync, and its message is shown in one status box reused each
 * time.
 */
#include "views/BackupsView.h"

#include "base/Error.h"
#include "base/Log.h"
#include "state/AppViewModel.h"
#include "sync/SyncTrigger.h"
#include "store/ModelContext.h"
#include "views/ProminentButton.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace plovermantle {

namespace {

// Text styles as factors of the body font.
constexpr double kTitleScale = 1.7;
// Subheadline text is for the subtitle and the Restore buttons; caption text is for the badges and
// the modified times.
constexpr double kSubheadlineScale = 0.85;
constexpr double kCaptionScale = 0.77;

// A page holding one secondary text between flexible spaces.
QWidget *messagePage(const QString &text, const QString &objectName)
{
    // The page has no parent here; adding it to a stacked widget hands it an owner.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *label = textLabel(text, {}, SystemColors::secondary(page->palette()), page);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    return page;
}

// Medium date and time: the locale's date with its time to the second.
QString mediumDateTime(const QDateTime &time)
{
    const QLocale locale;
    // Converted to local time before the date and time are taken apart, so both read from the same
    // clock.
    const QDateTime local = time.toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // the time zone
    // The short date joined to the long time format, trimmed after the zone is removed so no stray
    // space is left at the end.
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), timeFormat.trimmed());
}

QLabel *badge(bool isDaily, const QFont &body)
{
    QLabel *label = textLabel(isDaily ? QStringLiteral("Daily") : QStringLiteral("Rotating"),
                              TextStyles::scaled(body, kCaptionScale));
    label->setObjectName(QStringLiteral("badge"));
    const QColor colour = isDaily ? SystemColors::blue() : SystemColors::green();
    // The background is the badge colour at 20% opacity, built from its red, green and blue parts,
    // with the full colour for the text.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, 0.2);"
                                        " border-radius: 4px; padding: 2px 4px; }")
                             .arg(colour.name())
                             .arg(colour.red())
                             .arg(colour.green())
                             .arg(colour.blue()));
    return label;
}

// The pass after a restore runs on the application's one engine: passes
// compute away from the main thread, and a second engine would compute
// beside the first. Before the engine is wired no pass is asked for: the
// first pass, which reads every profile, follows anyway.
BackupRestorer::PassRequest passOnTheEngine(AppViewModel &viewModel)
{
    // The view model is held through a QPointer, so a request that runs after it is gone, or
    // before it has an engine, does nothing.
    return [viewModel = QPointer<AppViewModel>(&viewModel)] {
        if (SyncTrigger *engine = viewModel ? viewModel->syncEngine() : nullptr)
            engine->triggerSync({}, false);
    };
}

} // namespace

BackupsView::BackupsView(ModelContext &context, AppViewModel &viewModel, QWidget *parent)
    : BackupsView(context, BackupRestorer(passOnTheEngine(viewModel)), parent)
{
}

BackupsView::BackupsView(ModelContext &context, BackupRestorer restorer, QWidget *parent)
    : QWidget(parent), m_context(context), m_restorer(std::move(restorer))
{
    setWindowTitle(kWindowTitle);
    // The 450 by 400 size is grown with the font, and the window cannot be resized.
    setFixedSize(TextStyles::grownWithFont(QSize(450, 400), font()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(0);

    QLabel *title =
        textLabel(kWindowTitle, TextStyles::scaled(font(), kTitleScale, QFont::Bold), {}, this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    title->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(title);

    QLabel *subtitle =
        textLabel(QStringLiteral("Safely restore bookmarks from rotating and daily backups."),
                  TextStyles::scaled(font(), kSubheadlineScale), SystemColors::secondary(palette()), this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setContentsMargins(0, 0, 0, 16);
    layout->addWidget(subtitle);

    m_content = new QStackedWidget(this);
    // Page 0 of the content is the no-browsers message and page 1, added below, the profile page;
    // updatePicker() picks between them by these indexes.
    m_content->addWidget(messagePage(QStringLiteral("No browsers registered."), QStringLiteral("noBrowsers")));

    auto *profilePage = new QWidget;
    auto *profileLayout = new QVBoxLayout(profilePage);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    profileLayout->setSpacing(0);

    m_picker = new QWidget(profilePage);
    auto *pickerLayout = new QHBoxLayout(m_picker);
    pickerLayout->setContentsMargins(16, 0, 16, 16);
    pickerLayout->addWidget(textLabel(QStringLiteral("Select Profile"), {}, {}, m_picker));
    m_profiles = new QComboBox(m_picker);
    m_profiles->setObjectName(QStringLiteral("profilePicker"));
    pickerLayout->addWidget(m_profiles, 1);
    // QComboBox::activated fires only on a user's choice, so the index set by updatePicker() never
    // selects a profile again.
    connect(m_profiles, &QComboBox::activated, this, [this](int index) {
        selectConfig(m_profiles->itemData(index).toString());
    });
    profileLayout->addWidget(m_picker);

    profileLayout->addWidget(divider(profilePage));

    m_listPages = new QStackedWidget(profilePage);
    // Page 0 here is the no-backups message and page 1 the list; updateList() picks by these
    // indexes.
    m_listPages->addWidget(messagePage(QStringLiteral("No backups found for this profile."), QStringLiteral("noBackups")));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("backupList"));
    // Rows take no selection or focus; they act only through their own Restore buttons.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_listPages->addWidget(m_list);
    profileLayout->addWidget(m_listPages, 1);

    m_content->addWidget(profilePage);
    layout->addWidget(m_content, 1);

    // The profile list follows the store, as a live query would.
    connect(&m_context, &ModelContext::changed, this, &BackupsView::refreshConfigs);
    refreshConfigs();
}

BackupsView::~BackupsView() = default;

void BackupsView::refreshConfigs()
{
    std::vector<BrowserConfigPtr> configs;
    // A failed fetch is logged and leaves the list empty, so the window shows the no-browsers
    // page.
    try {
        configs = m_context.fetchAll<BrowserConfig>();
    } catch (const Error &error) {
        logLine(QStringLiteral("BackupsView: Could not read the profiles: %1").arg(error.description()));
    }
    // The sort is stable, so profiles of the same browser keep the order the fetch gave.
    std::stable_sort(configs.begin(), configs.end(), [](const BrowserConfigPtr &a, const BrowserConfigPtr &b) {
        return a->browserName < b->browserName;
    });

    // Only the set of ids is compared, so a renamed or reordered profile does not count as a
    // change here.
    QSet<QString> before;
    for (const BrowserConfigPtr &config : m_configs)
        before.insert(config->id);
    QSet<QString> after;
    for (const BrowserConfigPtr &config : configs)
        after.insert(config->id);
    m_configs = std::move(configs);

    // A profile is chosen here only when the ids changed, nothing is selected yet and the window
    // is on screen; a hidden window chooses in showEvent() instead.
    if (before != after && !m_selectedConfigId && isVisible()) {
        selectFirstConfig();
        loadBackups();
    }
    // The picker is rebuilt on every refresh, so new names and order always show.
    updatePicker();
}

void BackupsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as un-minimising; only a show the
    // program asks for reloads the backups.
    if (event->spontaneous())
        return;
    if (!m_selectedConfigId)
        selectFirstConfig();
    loadBackups();
}

void BackupsView::selectFirstConfig()
{
    // With no profiles the selection is empty, which hides the picker.
    m_selectedConfigId = m_configs.empty() ? std::nullopt : std::optional<QString>(m_configs.front()->id);
    updatePicker();
}

void BackupsView::selectConfig(const QString &configId)
{
    m_selectedConfigId = configId;
    updatePicker();
    loadBackups();
}

BrowserConfigPtr BackupsView::selectedConfig() const
{
    if (!m_selectedConfigId)
        return nullptr;
    const auto found = std::find_if(m_configs.begin(), m_configs.end(),
                                    [&](const BrowserConfigPtr &config) { return config->id == *m_selectedConfigId; });
    // Null when nothing is selected or the selected id is no longer among the fetched profiles.
    return found == m_configs.end() ? nullptr : *found;
}

void BackupsView::loadBackups()
{
    // Cleared first, so a missing profile leaves the list empty and shows the no-backups page.
    m_backups.clear();
    if (const BrowserConfigPtr config = selectedConfig())
        m_backups = BackupRestorer::loadBackups(*config);
    updateList();
}

void BackupsView::restoreBackup(const BackupItem &item)
{
    const BrowserConfigPtr config = selectedConfig();
    if (!config)
        return;
    // The result's message is shown whether the restore succeeded or not; the list is loaded again
    // only after success.
    const BackupRestorer::Result result = m_restorer.restoreBackup(*config, item);
    showStatus(result.alertMessage);
    if (result.succeeded)
        loadBackups();
}

void BackupsView::showStatus(const QString &message)
{
    // m_showAlert tracks whether the box is open; it is cleared when the box finishes.
    m_alertMessage = message;
    m_showAlert = true;
    // The box is made once and reused; open() shows it window-modal and returns at once, so the
    // message only changes its informative text.
    if (!m_alert) {
        m_alert = new QMessageBox(this);
        m_alert->setObjectName(QStringLiteral("statusAlert"));
        m_alert->setWindowTitle(QStringLiteral("Status"));
        m_alert->setText(QStringLiteral("Status"));
        m_alert->setDefaultButton(m_alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
        connect(m_alert, &QMessageBox::finished, this, [this] { m_showAlert = false; });
    }
    m_alert->setInformativeText(message);
    m_alert->open();
}

void BackupsView::updatePicker()
{
    m_content->setCurrentIndex(m_configs.empty() ? 0 : 1);
    // The picker shows only while a profile is selected.
    m_picker->setVisible(m_selectedConfigId.has_value());

    // Signals are blocked while the items are cleared and refilled, so the combo box emits nothing
    // while its contents are rebuilt.
    const QSignalBlocker blocker(m_profiles);
    m_profiles->clear();
    for (const BrowserConfigPtr &config : m_configs)
        m_profiles->addItem(config->browserName + QStringLiteral(" - ") + config->profileName, config->id);
    // If the selected id is not among the items, findData() gives -1 and the box shows no current
    // item.
    m_profiles->setCurrentIndex(m_selectedConfigId ? m_profiles->findData(*m_selectedConfigId) : -1);
}

void BackupsView::updateList()
{
    // The list is rebuilt from scratch: clear() removes every row and its widget.
    m_list->clear();
    for (const BackupItem &item : m_backups) {
        QWidget *row = makeRow(item);
        auto *entry = new QListWidgetItem(m_list);
        // Each entry takes its row widget's size hint, so rows get the height their two lines of
        // text need.
        entry->setSizeHint(row->sizeHint());
        m_list->setItemWidget(entry, row);
    }
    m_listPages->setCurrentIndex(m_backups.empty() ? 0 : 1);
}

QWidget *BackupsView::makeRow(const BackupItem &item)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *heading = new QHBoxLayout;
    // Body size in bold.
    QLabel *name = textLabel(item.name, TextStyles::scaled(font(), 1.0, QFont::Bold), {}, row);
    name->setObjectName(QStringLiteral("backupName"));
    heading->addWidget(name);
    heading->addWidget(badge(item.isDaily, font()));
    heading->addStretch();
    text->addLayout(heading);
    QLabel *modified = textLabel(QStringLiteral("Modified: ") + mediumDateTime(item.dateModified),
                                 TextStyles::scaled(font(), kCaptionScale), SystemColors::secondary(palette()), row);
    modified->setObjectName(QStringLiteral("modified"));
    text->addWidget(modified);
    layout->addLayout(text);
    layout->addStretch();

    auto *restore = new ProminentButton(QStringLiteral("Restore"), QMargins(10, 3, 10, 3), 5, row);
    restore->setFont(TextStyles::scaled(font(), kSubheadlineScale));
    // The item is captured by copy, so the button does not refer into m_backups, which a reload
    // clears.
    connect(restore, &QPushButton::clicked, this, [this, item] { restoreBackup(item); });
    layout->addWidget(restore);
    return row;
}

} // namespace plovermantle
