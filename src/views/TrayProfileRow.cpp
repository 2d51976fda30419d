/*
 * Builds one profile row under a browser header: a tree glyph, then one of two forms. Profiles
 * with no set, or in the selected set, get a checkbox; profiles in another set get their name and
 * a badge for that set. The checkbox's clicks are passed on as toggled, leaving the change itself
 * to the owner, and the row keeps only the config id for lookups. The checkbox form adds a
 * pending-changes badge when there are pending changes, and a green dot after a recent sync.
 */
#include "views/TrayProfileRow.h"

#include "base/Clock.h"
#include "state/AppViewModel.h"
#include "state/PendingChanges.h"
#include "state/ProfileSetNames.h"
#include "state/ProfileToggle.h"
#include "views/PendingBadge.h"
#include "views/ProfileSetIcon.h"
#include "views/RoundedPanel.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace plovermantle {

namespace {

bool isRecent(const std::optional<QDateTime> &syncTime)
{
    // A missing time is never recent; otherwise the milliseconds since the sync must be under
    // kRecentSyncSeconds * 1000, and a time later than now gives a negative difference, which
    // passes.
    return syncTime && syncTime->msecsTo(now()) < TrayProfileRow::kRecentSyncSeconds * 1000;
}

} // namespace

TrayProfileRow::TrayProfileRow(const BrowserConfig &config, bool isLast, const AppViewModel &viewModel,
                               const PendingChanges &pending, QWidget *parent)
    : QWidget(parent), m_configId(config.id)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);

    // The last row takes the closing corner, so the glyph column reads as a tree under the header.
    m_glyph = new QLabel(isLast ? QStringLiteral("└─") : QStringLiteral("├─"), this);
    // A monospaced font gives the box-drawing glyphs the same width in every row, so the names
    // line up.
    m_glyph->setFont(TextStyles::monospaced(10));
    setTextColour(*m_glyph, SystemColors::secondary(palette()));
    layout->addWidget(m_glyph, 0, Qt::AlignVCenter);

    // A row gets the checkbox form when the config has no set or is in the selected set, and the
    // read-only form only when it belongs to a different set.
    if (config.profileSetId && config.profileSetId != viewModel.selectedProfileSetId())
        addOtherSetForm(config, viewModel);
    else
        addToggleForm(config, viewModel, pending);
}

QString TrayProfileRow::glyph() const
{
    return m_glyph->text();
}

void TrayProfileRow::addOtherSetForm(const BrowserConfig &config, const AppViewModel &viewModel)
{
    // The cast relies on the constructor having installed a QHBoxLayout before calling this.
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    layout->addWidget(textLabel(config.profileName, TextStyles::sized(11), SystemColors::secondary(palette()), this), 0,
                      Qt::AlignVCenter);
    layout->addStretch(1);
    const QString setName =
        ProfileSetNames::nameOf(viewModel.profileSets(), *config.profileSetId, QStringLiteral("Other Set"));
    m_setBadge = new ProfileSetIcon(setName, false, this);
    m_setBadge->setToolTip(QStringLiteral("Syncing in ") + setName);
    layout->addWidget(m_setBadge, 0, Qt::AlignVCenter);
}

void TrayProfileRow::addToggleForm(const BrowserConfig &config, const AppViewModel &viewModel,
                                   const PendingChanges &pending)
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    m_toggle = new QCheckBox(config.profileName, this);
    // The object name, built from the config id, lets the checkbox be found by name.
    m_toggle->setObjectName(QStringLiteral("toggle:") + config.id);
    m_toggle->setFont(TextStyles::sized(11));
    m_toggle->setChecked(ProfileToggle::isOn(config, viewModel));
    // clicked fires only on user clicks, not on setChecked, so the initial state set above emits
    // no toggled.
    connect(m_toggle, &QCheckBox::clicked, this, &TrayProfileRow::toggled);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);

    // The badge and the space before it appear only when the profile has pending changes.
    if (!pending.isEmpty()) {
        layout->addSpacing(4);
        m_pendingBadge = new PendingBadge(pending, this);
        layout->addWidget(m_pendingBadge, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    if (isRecent(config.lastSyncTime)) {
        // A 6-pixel square with a radius of 3 is drawn as a round dot.
        m_syncDot = new RoundedPanel(SystemColors::green(), 3, this);
        m_syncDot->setFixedSize(6, 6);
        layout->addWidget(m_syncDot, 0, Qt::AlignVCenter);
    }
}

} // namespace plovermantle
