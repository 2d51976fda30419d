/*
 * Builds the tray panel: a title row with three sync-state buttons, a profile-set row, a scrolling
 * body with the browser sections and the activity list, and a bottom bar that opens the bookmarks,
 * backups and help windows or quits. The view model drives it: its sync-state and profile-set
 * signals retint the state buttons or rebuild the set chips. Each rebuild or body redraw refits
 * the panel's height and redoes the tab order. A show made by the program enables the window
 * buttons, opens the welcome window once, loads the profile sets once the hub is read, and then
 * emits appeared().
 */
#include "app/TrayMenu.h"

#include "app/WindowFit.h"
#include "app/WindowRegistry.h"
#include "platform/Platform.h"
#include "state/AppViewModel.h"
#include "state/UserDefaults.h"
#include "store/ModelContext.h"
#include "sync/SyncTrigger.h"
#include "views/BackupsView.h"
#include "views/BookmarksTreeView.h"
#include "views/BookmarksTreeViewHelpers.h"
#include "views/FocusChain.h"
#include "views/OnboardingView.h"
#include "views/ProfileSetIcon.h"
#include "views/SymbolButton.h"
#include "views/SystemColors.h"
#include "views/TextKit.h"
#include "views/TrayBrowserSections.h"
#include "views/TrayMenuActivityView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace plovermantle {
namespace {

// One sync-state button: the state it sets, its symbol, its tint while that state is current, and
// its tooltip.
struct StateButtonSpec {
    SyncState state;
    const char *symbol;
    QColor colour;
    const char *help;
};

const QList<StateButtonSpec> &stateButtonSpecs()
{
    // This order is the left-to-right order of the header buttons and the index into
    // m_stateButtons, which stateButton() and refreshStateButtons() both rely on.
    static const QList<StateButtonSpec> specs = {
        {SyncState::stopped, "stop.fill", SystemColors::red(), "Stop Syncing"},
        {SyncState::readOnly, "pause.fill", SystemColors::orange(), "Pause (Read-Only Mode)"},
        {SyncState::active, "play.fill", SystemColors::green(), "Start (Active Syncing)"},
    };
    return specs;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(TextStyles::sized(11));
    return button;
}

// Tells the set buttons apart.
const char *const kProfileSetIdProperty = "profileSetId";

// A plain button whose label is a profile-set badge, like the chips of the
// bookmarks window.
QAbstractButton *profileSetButton(const ProfileSet &set, bool isActive, QWidget *parent)
{
    QAbstractButton *button =
        BookmarksTreeViewHelpers::makeChip(new ProfileSetIcon(set.name, isActive), isActive, set.name, parent);
    // The set's id, not its name, identifies the chip to FocusChain across rebuilds.
    button->setProperty(kProfileSetIdProperty, set.id);
    return button;
}

} // namespace

TrayMenu::TrayMenu(AppViewModel &viewModel, ModelContext &modelContext, WindowRegistry &windows, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_modelContext(modelContext), m_windows(windows)
{
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    layout->addLayout(makeHeader());
    layout->addWidget(divider(this));
    layout->addLayout(makeProfilesRow());
    // makeBody() must run before the connections below, which use the two views it creates.
    layout->addWidget(makeBody());
    layout->addWidget(divider(this));
    layout->addLayout(makeBottomBar());

    connect(&m_viewModel, &AppViewModel::syncStateChanged, this, &TrayMenu::refreshStateButtons);
    connect(&m_viewModel, &AppViewModel::profileSetsChanged, this, &TrayMenu::rebuildSetButtons);
    connect(&m_viewModel, &AppViewModel::selectedProfileSetIdChanged, this, &TrayMenu::rebuildSetButtons);
    connect(m_browserSectionsView, &LiveView::redrawn, this, [this] {
        fitHeight();
        orderFocus();
    });
    connect(m_activityView, &TrayMenuActivityView::redrawn, this, &TrayMenu::fitHeight);

    // The signals report only later changes, so the buttons are brought in line with the view
    // model once here.
    refreshStateButtons();
    rebuildSetButtons();
}

QScrollArea *TrayMenu::makeBody()
{
    // The browser sections and the activity list scroll together where the
    // screen is too small for the whole panel; the rows above and the
    // window buttons below stay in view.
    m_body = new QScrollArea(this);
    // Tab goes through its controls (scrolling each into view), not to it.
    m_body->setFocusPolicy(Qt::NoFocus);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setWidgetResizable(true);
    // With the viewport unfilled, the panel's own background, and the popup frame drawn in
    // paintEvent(), shows under the body.
    m_body->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_body);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);
    m_browserSectionsView = new TrayBrowserSections(m_viewModel, m_modelContext, browserLayout(), content);
    stack->addWidget(m_browserSectionsView);
    stack->addWidget(divider(content));
    m_activityView = new TrayMenuActivityView(m_viewModel, m_modelContext, content);
    stack->addWidget(m_activityView);
    m_body->setWidget(content);
    // The panel's own background shows through (setWidget() fills it).
    content->setAutoFillBackground(false);
    return m_body;
}

QHBoxLayout *TrayMenu::makeHeader()
{
    auto *row = new QHBoxLayout;
    row->addWidget(textLabel(QStringLiteral("Plovermantle"), TextStyles::sized(14, QFont::Bold), {}, this), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    for (const StateButtonSpec &spec : stateButtonSpecs()) {
        auto *button = new SymbolButton(QString::fromLatin1(spec.symbol), 14, QSize(22, 22), this);
        button->setToolTip(QString::fromLatin1(spec.help));
        // Copied into the lambda by value, so each button keeps its own state after the loop.
        const SyncState state = spec.state;
        connect(button, &QAbstractButton::clicked, this, [this, state] { m_viewModel.setSyncState(state); });
        buttons->addWidget(button, 0, Qt::AlignVCenter);
        m_stateButtons << button;
    }
    row->addLayout(buttons);
    return row;
}

QHBoxLayout *TrayMenu::makeProfilesRow()
{
    auto *row = new QHBoxLayout;
    const QColor secondary = SystemColors::secondary(palette());
    row->addWidget(textLabel(QStringLiteral("Profiles"), TextStyles::sized(12, QFont::Bold), secondary, this), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    // The set chips go into this layout ahead of the plus button, which stays last.
    m_setButtonsLayout = new QHBoxLayout;
    m_setButtonsLayout->setSpacing(4);
    m_addSetButton = new SymbolButton(QStringLiteral("plus"), 14, QSize(22, 22), this);
    m_addSetButton->setTint(secondary);
    m_addSetButton->setToolTip(QStringLiteral("Add Profile Set"));
    connect(m_addSetButton, &QAbstractButton::clicked, this, [this] { m_viewModel.addProfileSet(); });
    m_setButtonsLayout->addWidget(m_addSetButton, 0, Qt::AlignVCenter);
    row->addLayout(m_setButtonsLayout);
    return row;
}

QHBoxLayout *TrayMenu::makeBottomBar()
{
    auto *row = new QHBoxLayout;
    auto *windowButtons = new QHBoxLayout;
    windowButtons->setSpacing(8);

    // Option (Alt) held at the click opens another window.
    const auto openGroup = [this](const QString &id, const QString &title) {
        // The modifier is read when the button is clicked, not when the bar is built.
        const bool forceNew = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
        handleWindow(id, title, forceNew);
    };
    m_bookmarksButton = smallButton(QStringLiteral("Bookmarks"), this);
    connect(m_bookmarksButton, &QPushButton::clicked, this,
            [openGroup] { openGroup(BookmarksTreeView::kWindowId, BookmarksTreeView::kWindowTitle); });
    m_backupsButton = smallButton(QStringLiteral("Backups"), this);
    connect(m_backupsButton, &QPushButton::clicked, this,
            [openGroup] { openGroup(BackupsView::kWindowId, BackupsView::kWindowTitle); });
    m_helpButton = new SymbolButton(QStringLiteral("questionmark.circle"), 14, QSize(18, 18), this);
    m_helpButton->setTint(SystemColors::secondary(palette()));
    m_helpButton->setToolTip(QStringLiteral("Open Onboarding & Help"));
    connect(m_helpButton, &QAbstractButton::clicked, this,
            [this] { handleWindow(OnboardingView::kWindowId, OnboardingView::kWindowTitle, false); });

    windowButtons->addWidget(m_bookmarksButton);
    windowButtons->addWidget(m_backupsButton);
    windowButtons->addWidget(m_helpButton);
    row->addLayout(windowButtons);
    row->addStretch(1);
    m_quitButton = smallButton(QStringLiteral("Quit"), this);
    connect(m_quitButton, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    row->addWidget(m_quitButton);
    return row;
}

void TrayMenu::handleWindow(const QString &id, const QString &title, bool forceNew)
{
    m_windows.handleWindow(id, title, forceNew);
}

SymbolButton *TrayMenu::stateButton(SyncState state) const
{
    // Finds the spec index for the state and returns the button at that index; a state with no
    // spec gives nullptr.
    for (int index = 0; index < stateButtonSpecs().size(); ++index) {
        if (stateButtonSpecs()[index].state == state)
            return m_stateButtons[index];
    }
    return nullptr;
}

QAbstractButton *TrayMenu::addSetButton() const
{
    return m_addSetButton;
}

QAbstractButton *TrayMenu::helpButton() const
{
    return m_helpButton;
}

void TrayMenu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a show the program makes refreshes the panel and emits appeared(); a show from the
    // window system does neither.
    if (event->spontaneous())
        return;
    handleAppearance();
    emit appeared();
}

void TrayMenu::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // As a popup the panel wears the background and frame of the platform's
    // popup menus, so it stands apart from the window below it; the frame
    // lies within the panel's inset.
    if (windowType() != Qt::Popup)
        return;
    QPainter painter(this);
    QStyleOption panel;
    panel.initFrom(this);
    // State_None draws the panel neither focused nor hovered, whatever the widget's own state.
    panel.state = QStyle::State_None;
    style()->drawPrimitive(QStyle::PE_PanelMenu, &panel, &painter, this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.state = QStyle::State_None;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_MenuPanelWidth, &frame, this);
    frame.midLineWidth = 0;
    style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
}

void TrayMenu::handleAppearance()
{
    // A group without content yet has nothing to open.
    m_bookmarksButton->setEnabled(m_windows.hasGroup(BookmarksTreeView::kWindowId));
    m_backupsButton->setEnabled(m_windows.hasGroup(BackupsView::kWindowId));
    QSettings defaults = userDefaults();
    if (!defaults.value(kHasSeenOnboardingKey, false).toBool()) {
        handleWindow(OnboardingView::kWindowId, OnboardingView::kWindowTitle, false);
        // Set right after opening, so the welcome window opens on the first appearance only, even
        // if the user closes it at once.
        defaults.setValue(kHasSeenOnboardingKey, true);
    }
    m_viewModel.setModelContext(&m_modelContext);
    // With the hub's records, which the program may still be reading.
    m_modelContext.whenLoaded(this, [this] {
        m_viewModel.loadProfileSets();
        // Runs on every appearance, so the profiles are rescanned each time the panel opens.
        m_viewModel.rescanProfiles();
    });
}

void TrayMenu::refreshStateButtons()
{
    for (int index = 0; index < stateButtonSpecs().size(); ++index) {
        const StateButtonSpec &spec = stateButtonSpecs()[index];
        // The current state's button takes its spec colour; the other two take the palette's
        // secondary colour.
        m_stateButtons[index]->setTint(m_viewModel.syncState() == spec.state ? spec.colour
                                                                             : SystemColors::secondary(palette()));
    }
}

void TrayMenu::rebuildSetButtons()
{
    // Remembers which set's chip had focus, so focus can return to that set's new chip.
    const QVariant focused = FocusChain::focusedKey(m_setButtons, kProfileSetIdProperty);
    // A button may be the sender of the click that led here: delete it later.
    for (QAbstractButton *button : std::as_const(m_setButtons)) {
        // Taken out of the layout and hidden now so the new chips lay out at once, although the
        // objects live until the event loop deletes them.
        m_setButtonsLayout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_setButtons.clear();
    const QList<ProfileSet> &sets = m_viewModel.profileSets();
    // Fewer than two sets shows no chips. For example, 1 set leaves only the plus button, while 3
    // sets give 3 chips and then the plus button.
    if (sets.size() >= 2) {
        int position = 0;
        for (const ProfileSet &set : sets) {
            const bool isActive = m_viewModel.selectedProfileSetId() == set.id;
            QAbstractButton *button = profileSetButton(set, isActive, this);
            const QString id = set.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { selectProfileSet(id); });
            // Inserted at 0, 1, 2 and so on, so the chips keep the view model's order, all ahead
            // of the plus button.
            m_setButtonsLayout->insertWidget(position++, button, 0, Qt::AlignVCenter);
            m_setButtons << button;
        }
    }
    // With 8 sets the plus button still shows, so a ninth can be added; from 9 sets on it is
    // hidden.
    m_addSetButton->setVisible(sets.size() <= 8);
    fitHeight();
    orderFocus();
    // Runs after orderFocus(), so the restored focus lands inside the new tab chain.
    FocusChain::refocus(m_setButtons, kProfileSetIdProperty, focused);
}

void TrayMenu::selectProfileSet(const QString &id)
{
    m_viewModel.setSelectedProfileSetId(id);
    // The choice is saved in the user defaults; before the engine is wired syncEngine() is null,
    // so nothing more happens, and afterwards a sync pass starts at once.
    userDefaults().setValue(QString::fromLatin1(kSelectedProfileSetIdKey), id);
    if (SyncTrigger *engine = m_viewModel.syncEngine())
        engine->triggerSync({}, true);
}

void TrayMenu::orderFocus()
{
    // Top to bottom, as the panel shows them.
    QList<QWidget *> order;
    for (SymbolButton *button : std::as_const(m_stateButtons))
        order << button;
    for (QAbstractButton *button : std::as_const(m_setButtons))
        order << button;
    // tabbable() supplies the focusable controls of each body view, which keep their place between
    // the set row and the window buttons.
    order << m_addSetButton << FocusChain::tabbable(m_browserSectionsView) << FocusChain::tabbable(m_activityView)
          << m_bookmarksButton << m_backupsButton << m_helpButton << m_quitButton;
    FocusChain::order(order);
}

void TrayMenu::fitHeight()
{
    // The panel's height follows its content up to what its screen has room
    // for; below that, the body scrolls.
    const auto heightAt = [](QWidget &widget, int width) {
        // Invalidating first lets the hint reflect content that has changed since the last layout
        // pass.
        widget.layout()->invalidate();
        return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    };
    const QMargins margins = layout()->contentsMargins();
    // The body content is measured at the panel's inner width: kWidth less the layout's left and
    // right margins.
    const int contentHeight = heightAt(*m_body->widget(), kWidth - margins.left() - margins.right());
    // The body first gets its whole content height, so the panel's measured height is what it
    // would need without scrolling.
    m_body->setFixedHeight(contentHeight);
    const int whole = heightAt(*this, kWidth);
    const int limit = WindowFit::room(*this, *screen()).height();
    // Any excess comes off the body alone. For example, with content 500, whole 620 and limit 560,
    // the body gets 440 and the panel 560; with a limit of 700 the body keeps 500 and the panel is
    // 620.
    if (whole > limit)
        m_body->setFixedHeight(std::max(0, contentHeight - (whole - limit)));
    setFixedHeight(std::min(whole, limit));
}

} // namespace plovermantle
