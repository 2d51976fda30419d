/*
 * Shows the activity part of the tray menu. The constructor builds a header, an error banner, an
 * empty-state line and an ActivityList once; later refreshes change only their contents and
 * visibility. Changes from the view model or the model context go through scheduleRefresh, which
 * uses m_refreshScheduled to queue a single refresh for the next event-loop turn. refresh updates
 * the filter, the banner and the records, in that order, and then emits redrawn. The accessors
 * return the banner, the empty line or the list only while it is shown, and nullptr while it is
 * hidden.
 */
#include "views/TrayMenuActivityView.h"

#include "state/AppViewModel.h"
#include "state/BestEffortStore.h"
#include "store/ModelContext.h"
#include "views/ActivityList.h"
#include "views/PlainButton.h"
#include "views/RoundedPanel.h"
#include "views/SymbolButton.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"
#include "views/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace plovermantle {

namespace {

// The neutral grey whose light tint forms the filter pill's background.
const QColor kGrey(142, 142, 147);
// Used both for the symbol label's fixed size and for its pixmap size, so the two always match.
constexpr int kFilterSymbolSize = 14;

// `child` with space around it.
QWidget *padded(QWidget *child, const QMargins &margins, QWidget *parent)
{
    // The layout reparents the child into the box, so hiding the box hides the child and its
    // margins together.
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return box;
}

} // namespace

TrayMenuActivityView::TrayMenuActivityView(AppViewModel &viewModel, ModelContext &modelContext, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_modelContext(modelContext)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeHeader());
    stack->addWidget(makeBanner());
    stack->addWidget(makeEmptyLine());
    // Every part must exist before the refresh below, since refresh works on each member pointer.
    m_list = new ActivityList(this);
    stack->addWidget(m_list);

    // A pass announces a change for every activity record it finds.
    connect(&m_viewModel, &AppViewModel::changed, this, &TrayMenuActivityView::scheduleRefresh);
    connect(&m_modelContext, &ModelContext::changed, this, &TrayMenuActivityView::scheduleRefresh);
    refresh();
}

void TrayMenuActivityView::scheduleRefresh()
{
    // Further changes before the queued call runs are absorbed, so five changes in one turn lead
    // to one refresh.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Queued, so the refresh runs in a later turn of the event loop, after the current burst of
    // signals.
    QMetaObject::invokeMethod(this, &TrayMenuActivityView::refresh, Qt::QueuedConnection);
}

void TrayMenuActivityView::refresh()
{
    // Cleared first, so a change raised while the refresh runs queues another refresh instead of
    // being dropped.
    m_refreshScheduled = false;
    refreshFilter();
    refreshBanner();
    refreshRecords();
    emit redrawn();
}

QString TrayMenuActivityView::filterText() const
{
    return m_filterLabel->text();
}

WrappedText *TrayMenuActivityView::errorBanner() const
{
    // Tests the padded box that refreshBanner hides, not the text widget inside it.
    return m_banner->isHidden() ? nullptr : m_errorText;
}

QLabel *TrayMenuActivityView::emptyLine() const
{
    return m_emptyBox->isHidden() ? nullptr : m_emptyLine;
}

ActivityList *TrayMenuActivityView::list() const
{
    return m_list->isHidden() ? nullptr : m_list;
}

QWidget *TrayMenuActivityView::makeHeader()
{
    const QColor secondary = SystemColors::secondary(palette());
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(textLabel(QStringLiteral("Activity"), TextStyles::sized(12, QFont::Bold), secondary, header), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);

    constexpr qreal kFilterRadius = 4;
    // The pill holds the symbol and the text; PlainButton wraps the whole pill, so a click
    // anywhere on it toggles the filter.
    auto *filterLabel = new RoundedPanel(tint(kGrey, 0.1), kFilterRadius, header);
    auto *labelRow = new QHBoxLayout(filterLabel);
    labelRow->setSpacing(3);
    labelRow->setContentsMargins(6, 4, 6, 4);
    m_filterSymbol = new QLabel(filterLabel);
    m_filterSymbol->setFixedSize(kFilterSymbolSize, kFilterSymbolSize);
    labelRow->addWidget(m_filterSymbol, 0, Qt::AlignVCenter);
    m_filterLabel = textLabel(QString(), TextStyles::sized(12, QFont::Medium), secondary, filterLabel);
    labelRow->addWidget(m_filterLabel, 0, Qt::AlignVCenter);
    m_filterButton = new PlainButton(filterLabel, kFilterRadius, header, filterLabel->background());
    m_filterButton->setToolTip(QStringLiteral("Toggle Global/Profile Set Activity Filter"));
    connect(m_filterButton, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setActivityFilterGlobal(!m_viewModel.isActivityFilterGlobal()); });
    row->addWidget(m_filterButton, 0, Qt::AlignVCenter);

    auto *clear = new SymbolButton(QStringLiteral("trash"), 14, QSize(22, 22), header);
    clear->setTint(secondary);
    clear->setToolTip(QStringLiteral("Clear Activity"));
    // An empty history leaves nothing to show, so the next refreshRecords shows the empty line.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_viewModel.setDiffHistory({}); });
    m_clearButton = clear;
    row->addWidget(clear, 0, Qt::AlignVCenter);
    return header;
}

QWidget *TrayMenuActivityView::makeBanner()
{
    auto *banner = new RoundedPanel(tint(SystemColors::red(), 0.1), 4, this);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 11, SystemColors::red(), banner), 0,
                   Qt::AlignTop);
    m_errorText = new WrappedText(QString(), 0, Qt::AlignLeft, banner);
    m_errorText->setFont(TextStyles::sized(11));
    setTextColour(*m_errorText, SystemColors::red());
    row->addWidget(m_errorText, 1, Qt::AlignTop);
    // The padded box, not the panel, is kept as m_banner, so hiding it also removes its vertical
    // margins.
    m_banner = padded(banner, QMargins(0, 4, 0, 4), this);
    return m_banner;
}

QWidget *TrayMenuActivityView::makeEmptyLine()
{
    m_emptyLine = textLabel(QString(), TextStyles::sized(11), SystemColors::secondary(palette()), this);
    m_emptyLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As with the banner, the padded box is what gets hidden and shown.
    m_emptyBox = padded(m_emptyLine, QMargins(8, 4, 0, 4), this);
    return m_emptyBox;
}

void TrayMenuActivityView::refreshFilter()
{
    const bool global = m_viewModel.isActivityFilterGlobal();
    const QString symbol = global ? QStringLiteral("globe") : QStringLiteral("person.crop.circle");
    // The pixmap is redrawn only when the symbol changes; the name kept in the label's property is
    // unset at first, so the first refresh always draws.
    if (m_filterSymbol->property("systemName").toString() != symbol) {
        m_filterSymbol->setPixmap(Symbols::icon(symbol, SystemColors::secondary(palette()))
                                      .pixmap(QSize(kFilterSymbolSize, kFilterSymbolSize)));
        m_filterSymbol->setProperty("systemName", symbol);
    }
    m_filterLabel->setText(global ? QStringLiteral("Global") : QStringLiteral("Profile"));
}

void TrayMenuActivityView::refreshBanner()
{
    // A pass that could not save the hub and a write that failed are shown alike.
    QStringList errors;
    // Each error is optional; none, one or both may be present.
    for (const std::optional<QString> &error : {m_viewModel.syncError(), m_viewModel.queueError()}) {
        if (error)
            errors << *error;
    }
    // Hidden when neither error is present; with both, the line separator puts them on separate
    // lines.
    m_banner->setHidden(errors.isEmpty());
    m_errorText->setText(errors.join(QChar::LineSeparator));
}

// false while the context is loading or the configurations cannot be read; true when any enabled
// configuration belongs to the selected set.
bool TrayMenuActivityView::isSelectedSetSynced() const
{
    // Whether the selected set is being synced, whichever filter is chosen
    // (known once the hub's records are read, a change of the context).
    if (m_modelContext.isLoading())
        return false;
    const auto configs = fetchAllIfReadable<BrowserConfig>(m_modelContext);
    // For example, with two configurations in the selected set and one enabled, the result is
    // true.
    return configs && std::any_of(configs->begin(), configs->end(), [this](const BrowserConfigPtr &config) {
               return config->isEnabled && config->profileSetId == m_viewModel.selectedProfileSetId();
           });
}

void TrayMenuActivityView::refreshRecords()
{
    const bool global = m_viewModel.isActivityFilterGlobal();
    // The history itself while every record shows: a copy shares its data.
    QList<DiffRecord> shown = m_viewModel.diffHistory();
    // In Profile mode, records of other sets are dropped; removeIf detaches the shared copy first,
    // so the view model's history stays whole.
    if (!global) {
        shown.removeIf(
            [this](const DiffRecord &record) { return record.profileSetId != m_viewModel.selectedProfileSetId(); });
    }
    const bool empty = shown.isEmpty();
    m_emptyBox->setHidden(!empty);
    m_list->setHidden(empty);
    // The empty line's text is chosen only when it will be shown.
    if (empty)
        m_emptyLine->setText(isSelectedSetSynced() ? QStringLiteral("In sync") : QStringLiteral("Idle"));
    // 24 pixels per record up to 150: 3 records give 72, while 7 would give 168 and so get 150.
    m_list->setFixedHeight(std::min(kRowHeight * int(shown.size()), kMaximumListHeight));
    // shown is moved into the list and not used afterwards.
    m_list->setRecords(std::move(shown), global, m_viewModel.profileSets());
}

} // namespace plovermantle
