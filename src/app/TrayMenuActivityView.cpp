/*
 * Builds the tray's activity section anew on each redraw: a header with the filter toggle and the
 * clear button, an error banner when the view model holds a queue error, then either the filtered
 * records in a scrolling list or one status line. Any change of the view model or of the model
 * context schedules a redraw, and makeContent() rebuilds the whole content, reading the filter
 * flag, the history and the stored browser configurations at that moment. The header's buttons
 * only write to the view model, and the visible result comes from the rebuild that follows.
 */
#include "app/TrayMenuActivityView.h"

#include "state/AppViewModel.h"
#include "state/BestEffortStore.h"
#include "state/ProfileSetNames.h"
#include "store/ModelContext.h"
#include "views/ActivityRow.h"
#include "views/PlainButton.h"
#include "views/RoundedPanel.h"
#include "views/SymbolButton.h"
#include "views/SystemColors.h"
#include "views/TextLabel.h"
#include "views/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace plovermantle {

namespace {

// Background of the filter label, used at a 0.1 tint.
const QColor kGrey(142, 142, 147);

// `child` with space around it.
QWidget *padded(QWidget *child, const QMargins &margins, QWidget *parent)
{
    // The box gets `parent`, and the layout reparents `child` into it, so the caller adds only the
    // box to its own layout.
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return box;
}

} // namespace

// The view model and the model context are held by reference and must outlive the view.
TrayMenuActivityView::TrayMenuActivityView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent)
    : LiveView(parent), m_viewModel(viewModel), m_modelContext(modelContext)
{
    connect(&m_viewModel, &AppViewModel::changed, this, &TrayMenuActivityView::scheduleRedraw);
    connect(&m_modelContext, &ModelContext::changed, this, &TrayMenuActivityView::scheduleRedraw);
    // Drawn once here so the view has content before any change arrives.
    redraw();
}

QString TrayMenuActivityView::filterText() const
{
    // Reads the label of the last build, so it reflects the filter as it was when the header was
    // made.
    return m_filterLabel->text();
}

QList<const DiffRecord *> TrayMenuActivityView::shownRecords() const
{
    QList<const DiffRecord *> shown;
    // With the global filter every record passes; otherwise only records whose set id equals the
    // selected set's.
    const bool global = m_viewModel.isActivityFilterGlobal();
    // The pointers point into the view model's history, in the history's own order.
    for (const DiffRecord &record : m_viewModel.diffHistory()) {
        if (global || record.profileSetId == m_viewModel.selectedProfileSetId())
            shown << &record;
    }
    return shown;
}

QWidget *TrayMenuActivityView::makeContent()
{
    // Cleared before each build so that the accessors return null for the parts this build leaves
    // out, e.g. errorBanner() while there is no queue error.
    m_errorBanner = nullptr;
    m_emptyLine = nullptr;
    m_list = nullptr;
    m_rows.clear();

    auto *content = new QWidget(this);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader(content));
    if (const std::optional<QString> &error = m_viewModel.queueError())
        stack->addWidget(makeBanner(*error, content));
    const QList<const DiffRecord *> records = shownRecords();
    // Exactly one of the empty line and the list is built, so emptyLine() and list() are never
    // both non-null after a build.
    stack->addWidget(records.isEmpty() ? makeEmptyLine(content) : makeList(records, content));
    return content;
}

QWidget *TrayMenuActivityView::makeHeader(QWidget *parent)
{
    const QColor secondary = SystemColors::secondary(palette());
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(textLabel(QStringLiteral("Activity"), 12, QFont::Bold, secondary, header), 0, Qt::AlignVCenter);
    row->addStretch(1);

    const bool global = m_viewModel.isActivityFilterGlobal();
    // The label is a plain panel, and the button wrapping it below makes the whole panel
    // clickable.
    auto *filterLabel = new RoundedPanel(tint(kGrey, 0.1), 4, header);
    auto *labelRow = new QHBoxLayout(filterLabel);
    labelRow->setSpacing(3);
    labelRow->setContentsMargins(6, 4, 6, 4);
    labelRow->addWidget(symbolLabel(global ? QStringLiteral("globe") : QStringLiteral("person.crop.circle"), 14,
                                    secondary, filterLabel),
                        0, Qt::AlignVCenter);
    m_filterLabel = textLabel(global ? QStringLiteral("Global") : QStringLiteral("Profile"), 12, QFont::Medium,
                              secondary, filterLabel);
    labelRow->addWidget(m_filterLabel, 0, Qt::AlignVCenter);
    m_filterButton = new PlainButton(filterLabel, header);
    m_filterButton->setToolTip(QStringLiteral("Toggle Global/Profile Set Activity Filter"));
    // Only flips the flag in the view model; the icon and the "Global"/"Profile" text come from
    // the flag on the next build.
    connect(m_filterButton, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setActivityFilterGlobal(!m_viewModel.isActivityFilterGlobal()); });
    row->addWidget(m_filterButton, 0, Qt::AlignVCenter);

    auto *clear = new SymbolButton(QStringLiteral("trash"), 14, QSize(22, 22), header);
    clear->setTint(secondary);
    clear->setToolTip(QStringLiteral("Clear Activity"));
    // Replaces the history with an empty one, so the next build finds no records and shows the
    // empty line.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_viewModel.setDiffHistory({}); });
    m_clearButton = clear;
    row->addWidget(clear, 0, Qt::AlignVCenter);
    return header;
}

QWidget *TrayMenuActivityView::makeBanner(const QString &error, QWidget *parent)
{
    auto *banner = new RoundedPanel(tint(SystemColors::red(), 0.1), 4, parent);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, SystemColors::red(), banner), 0,
                   Qt::AlignTop);
    // The banner text wraps, so a long error makes the banner taller rather than wider than the
    // panel.
    m_errorBanner = new WrappedText(error, 0, Qt::AlignLeft, banner);
    QFont font = m_errorBanner->font();
    font.setPixelSize(11);
    m_errorBanner->setFont(font);
    setTextColour(*m_errorBanner, SystemColors::red());
    row->addWidget(m_errorBanner, 1, Qt::AlignTop);
    return padded(banner, QMargins(0, 4, 0, 4), parent);
}

QWidget *TrayMenuActivityView::makeEmptyLine(QWidget *parent)
{
    // Whether the selected set is being synced, whichever filter is chosen.
    bool inSync = false;
    // When the configurations cannot be read, `inSync` stays false and the line says "Idle".
    if (const auto configs = fetchAllIfReadable<BrowserConfig>(m_modelContext)) {
        inSync = std::any_of(configs->begin(), configs->end(), [this](const BrowserConfigPtr &config) {
            // Example: one enabled configuration with the selected set's id gives "In sync";
            // configurations that are disabled or belong to another set give "Idle".
            return config->isEnabled && config->profileSetId == m_viewModel.selectedProfileSetId();
        });
    }
    m_emptyLine = textLabel(inSync ? QStringLiteral("In sync") : QStringLiteral("Idle"), 11, QFont::Normal,
                            SystemColors::secondary(palette()), parent);
    m_emptyLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return padded(m_emptyLine, QMargins(8, 4, 0, 4), parent);
}

QWidget *TrayMenuActivityView::makeList(const QList<const DiffRecord *> &records, QWidget *parent)
{
    const bool global = m_viewModel.isActivityFilterGlobal();
    // Created without a parent: setWidget() below reparents it into the scroll area.
    auto *rows = new QWidget;
    auto *stack = new QVBoxLayout(rows);
    stack->setSpacing(4);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (const DiffRecord *record : records) {
        std::optional<QString> setName;
        // A set name is shown only under the global filter, where rows of different sets mix, and
        // only for records that carry a set id.
        if (global && record->profileSetId)
            setName = ProfileSetNames::nameOf(m_viewModel.profileSets(), *record->profileSetId, QStringLiteral("Set"));
        auto *row = new ActivityRow(*record, setName, rows);
        stack->addWidget(row);
        m_rows << row;
    }

    m_list = new QScrollArea(parent);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setWidget(rows);
    // Example: 3 records give 3 × 24 = 72 pixels; 7 give 168, capped at 150, so from 7 records on
    // the rows scroll.
    m_list->setFixedHeight(std::min(kRowHeight * int(records.size()), kMaximumListHeight));
    return m_list;
}

} // namespace plovermantle
