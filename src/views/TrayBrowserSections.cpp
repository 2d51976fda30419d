/*
 * Builds the tray's per-browser sections whenever LiveView asks for fresh content. makeContent
 * reads the stored browser configurations (none while the context is loading), groups them with
 * browserSections, and lays out a header and a body for each browser. Widgets are tagged with
 * dynamic properties (section name, body, icon), so the lookup methods find them by walking the
 * child widgets and need no stored pointers. Each profile row's toggled signal goes to
 * ProfileToggle::change with that row's config. Changes from the view model or the context
 * schedule a redraw.
 */
#include "views/TrayBrowserSections.h"

#include "platform/BrowserLayout.h"
#include "state/AppViewModel.h"
#include "state/BestEffortStore.h"
#include "state/BrowserSections.h"
#include "state/PendingChanges.h"
#include "state/ProfileToggle.h"
#include "store/ModelContext.h"
#include "views/BrowserIcon.h"
#include "views/FullDiskAccessNotice.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"
#include "views/TrayProfileRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace plovermantle {

namespace {

// Property names that tag widgets for the lookups: the section container carries its browser name,
// and each body widget and the header icon carry true.
const char *const kSectionName = "sectionName";
const char *const kSectionBody = "sectionBody";
const char *const kSectionIcon = "sectionIcon";

QWidget *sectionHeader(const BrowserSection &section, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    // browserIconLabel can give null, and then the header shows only the name; the icon tag is set
    // only when a label exists, so sectionIcon returns nullptr for that browser.
    if (QLabel *icon = browserIconLabel(section.bundleId, 18, false, header)) {
        icon->setProperty(kSectionIcon, true);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    layout->addWidget(textLabel(section.name, TextStyles::sized(12, QFont::DemiBold), {}, header), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return header;
}

// The 8-pixel left margin lines the text up with the profile rows, which use the same indent.
QWidget *noProfilesLabel(QWidget *parent)
{
    auto *indent = new QWidget(parent);
    auto *layout = new QHBoxLayout(indent);
    layout->setContentsMargins(8, 0, 0, 0);
    // parent must not be null, since its palette supplies the secondary colour.
    layout->addWidget(textLabel(QStringLiteral("No profiles found. Click Rescan."), TextStyles::sized(11),
                                SystemColors::secondary(parent->palette()), indent));
    return indent;
}

} // namespace

TrayBrowserSections::TrayBrowserSections(AppViewModel &viewModel, ModelContext &modelContext,
                                         const BrowserLayout &layout, QWidget *parent)
    : LiveView(parent), m_viewModel(viewModel), m_modelContext(modelContext), m_layout(layout)
{
    connect(&m_viewModel, &AppViewModel::changed, this, &TrayBrowserSections::scheduleRedraw);
    connect(&m_modelContext, &ModelContext::changed, this, &TrayBrowserSections::scheduleRedraw);
    // The first build runs at once, so the sections exist before any change arrives.
    redraw();
}

QWidget *TrayBrowserSections::makeContent()
{
    auto *content = new QWidget(this);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The profiles come once the hub's records are read (a change of the context).
    const auto configs = m_modelContext.isLoading() ? std::nullopt : fetchAllIfReadable<BrowserConfig>(m_modelContext);
    // hasSafari decides both whether browserSections adds a Safari section and whether the Full
    // Disk Access notice may replace its body.
    const bool withSafari = m_layout.hasSafari();
    // Pending changes are grouped by profile once, from the whole diff history; each row then
    // takes its own share through PendingChanges::of.
    const PendingChanges::ByProfile pending = PendingChanges::byProfile(m_viewModel.diffHistory());
    // With no configurations (loading or unreadable), browserSections is given an empty list
    // rather than nothing.
    for (const BrowserSection &browser :
         browserSections(configs.value_or(std::vector<BrowserConfigPtr>{}), withSafari)) {
        auto *section = new QWidget(content);
        section->setProperty(kSectionName, browser.name);
        auto *layout = new QVBoxLayout(section);
        layout->setSpacing(4);
        layout->setContentsMargins(0, 0, 0, 4);
        layout->addWidget(sectionHeader(browser, section));

        QList<QWidget *> body;
        // The notice replaces the profiles only for the section named Safari, only where the
        // platform has Safari, and only while access is not granted; once access is granted the
        // Safari profiles show like any others.
        if (withSafari && browser.name == QLatin1String("Safari") && !m_viewModel.isFullDiskAccessGranted()) {
            body << new FullDiskAccessNotice(section);
        } else if (browser.configs.empty()) {
            body << noProfilesLabel(section);
        } else {
            // position + 1 == count marks the last row, which draws the closing glyph; with 3
            // profiles, positions 0, 1 and 2, only 2 is last.
            const size_t count = browser.configs.size();
            for (size_t position = 0; position < count; ++position) {
                const BrowserConfigPtr &config = browser.configs[position];
                auto *row = new TrayProfileRow(*config, position + 1 == count, m_viewModel,
                                               PendingChanges::of(*config, pending), section);
                // The lambda holds its own copy of the config pointer, so a click acts on the
                // configuration the row was built from.
                connect(row, &TrayProfileRow::toggled, this, [this, config](bool on) {
                    ProfileToggle::change(*config, on, m_viewModel, m_modelContext);
                });
                body << row;
            }
        }
        // Only body widgets get this tag, not the header, so sectionBody returns exactly the
        // notice, the empty label or the rows.
        for (QWidget *widget : body) {
            widget->setProperty(kSectionBody, true);
            layout->addWidget(widget);
        }
        stack->addWidget(section);
    }
    return content;
}

QWidget *TrayBrowserSections::section(const QString &name) const
{
    // Searches all descendants; only section containers carry the name, so the first match is that
    // browser's section.
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property(kSectionName).toString() == name)
            return widget;
    }
    return nullptr;
}

QStringList TrayBrowserSections::sectionNames() const
{
    QStringList names;
    for (QWidget *widget : findChildren<QWidget *>()) {
        const QVariant name = widget->property(kSectionName);
        // Only the section containers have the property set, so each section contributes one name.
        if (name.isValid())
            names << name.toString();
    }
    return names;
}

QList<QWidget *> TrayBrowserSections::sectionBody(const QString &name) const
{
    QList<QWidget *> body;
    if (QWidget *owner = section(name)) {
        // Direct children only: body widgets are children of the section itself, while the
        // header's labels sit one level deeper.
        for (QWidget *widget : owner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (widget->property(kSectionBody).toBool())
                body << widget;
        }
    }
    return body;
}

QWidget *TrayBrowserSections::sectionIcon(const QString &name) const
{
    if (QWidget *owner = section(name)) {
        // A recursive search is needed because the icon is a child of the header, which is a child
        // of the section.
        for (QWidget *widget : owner->findChildren<QWidget *>()) {
            if (widget->property(kSectionIcon).toBool())
                return widget;
        }
    }
    return nullptr;
}

TrayProfileRow *TrayBrowserSections::row(const QString &configId) const
{
    // Rows of every section are searched; nullptr when no row was built for the id, for instance
    // while the context is loading.
    for (TrayProfileRow *row : findChildren<TrayProfileRow *>()) {
        if (row->configId() == configId)
            return row;
    }
    return nullptr;
}

} // namespace plovermantle
