#include "app/PlovermantleApp.h"

#include "app/DockManager.h"
#include "app/PopupClickThrough.h"
#include "app/WindowFit.h"
#include "app/TrayMenu.h"
#include "app/WindowRegistry.h"
#include "platform/RunningApplications.h"
#include "platform/TrayHostWatcher.h"
#include "state/AppViewModel.h"
#include "store/HubStore.h"
#include "store/ModelContext.h"
#include "sync/ProfileWatch.h"
#include "sync/SyncEngine.h"
#include "sync/WriteQueue.h"
#include "views/BackupsView.h"
#include "views/BookmarksTreeView.h"
#include "views/OnboardingView.h"
#include "views/Symbols.h"
#include "views/SystemColors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace plovermantle {
namespace {

// A click on the icon while the panel is open first closes the panel (a
// click outside a popup); the icon's own click must not reopen it.
constexpr qint64 kReopenGuardMilliseconds = 300;

} // namespace

PlovermantleApp::PlovermantleApp(std::unique_ptr<HubStore> container, QObject *parent)
    : QObject(parent),
      m_container(std::move(container)),
      m_context(std::make_unique<ModelContext>(*m_container)),
      m_sharedWriteQueue(std::make_unique<WriteQueue>(createRunningApplications())),
      m_viewModel(std::make_unique<AppViewModel>(*m_sharedWriteQueue)),
      m_watch(std::make_unique<ProfileWatch>()),
      m_windows(std::make_unique<WindowRegistry>(DockManager::shared()))
{
    // A large hub takes seconds to read: the tray does not wait for it.
    m_context->loadInBackground();
    m_windows->registerGroup(OnboardingView::kWindowId, OnboardingView::kWindowTitle,
                             [] { return new OnboardingView; });
    m_windows->registerGroup(BackupsView::kWindowId, BackupsView::kWindowTitle,
                             [this] { return new BackupsView(*m_context, *m_viewModel); });
    m_windows->registerGroup(BookmarksTreeView::kWindowId, BookmarksTreeView::kWindowTitle,
                             [this] { return new BookmarksTreeView(*m_viewModel, *m_context); });
    m_tray = std::make_unique<TrayMenu>(*m_viewModel, *m_context, *m_windows);
    m_tray->setWindowTitle(kTitle);
    m_tray->installEventFilter(this);
    new PopupClickThrough(m_tray.get());
    connect(m_tray.get(), &TrayMenu::appeared, this, &PlovermantleApp::setupSync);
}

PlovermantleApp::~PlovermantleApp() = default;

void PlovermantleApp::start(std::unique_ptr<TrayHostWatcher> trayHosts)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        showTrayIcon();
        return;
    }
    m_tray->setWindowFlags(Qt::Window);
    m_tray->show();
    m_trayHosts = std::move(trayHosts);
    if (m_trayHosts)
        connect(m_trayHosts.get(), &TrayHostWatcher::trayHostStarted, this, &PlovermantleApp::moveIntoTray);
}

void PlovermantleApp::moveIntoTray()
{
    if (m_trayIcon)
        return;
    // Called from the watcher's own signal: it goes once that is over.
    m_trayHosts.release()->deleteLater();
    m_tray->hide();
    showTrayIcon();
}

void PlovermantleApp::showTrayIcon()
{
    m_tray->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_trayIcon = new QSystemTrayIcon(Symbols::icon(QStringLiteral("bookmark.fill"), SystemColors::blue()), this);
    m_trayIcon->setToolTip(kTitle);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
    m_trayIcon->show();
}

void PlovermantleApp::togglePanel()
{
    if (m_tray->isVisible()) {
        m_tray->hide();
        return;
    }
    if (m_sincePanelHidden.isValid() && m_sincePanelHidden.elapsed() < kReopenGuardMilliseconds)
        return;
    placePanelByIcon();
    m_tray->show();
    m_tray->activateWindow();
}

void PlovermantleApp::placePanelByIcon()
{
    m_panelAnchor = m_trayIcon->geometry();
    if (!m_panelAnchor.isValid())
        m_panelAnchor = QRect(QCursor::pos(), QSize(1, 1));
    placePanel();
}

void PlovermantleApp::placePanel()
{
    const QRect &icon = m_panelAnchor;
    QScreen *screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    m_tray->setScreen(screen);
    m_tray->fitHeight();
    const QSize size = m_tray->size();
    const int x = qBound(available.left(), icon.left(), available.right() + 1 - size.width());
    const bool fitsBelow = icon.bottom() + 1 + size.height() <= available.bottom() + 1;
    const int y = fitsBelow ? icon.bottom() + 1 : qMax(available.top(), icon.top() - size.height());
    m_tray->move(x, y);
}

bool PlovermantleApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tray.get()) {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Hide) {
            m_panelShown = true;
            startFirstPass();
        }
        // The panel's height follows its content: as it changes, the panel
        // stays by the icon and on the screen.
        if (event->type() == QEvent::Resize && m_tray->isVisible()) {
            if (m_trayIcon)
                placePanel();
            else
                WindowFit::moveInside(*m_tray, *m_tray->screen());
        }
        if (event->type() == QEvent::Hide)
            m_sincePanelHidden.start();
        // Without a tray host the panel is the program's only way in.
        else if (event->type() == QEvent::Close && !m_trayIcon)
            QCoreApplication::quit();
    }
    return QObject::eventFilter(watched, event);
}

void PlovermantleApp::setupSync()
{
    // The wiring needs the hub's records; the panel is shown without them.
    m_context->whenLoaded(this, [this] { wireSync(); });
}

void PlovermantleApp::wireSync()
{
    if (m_engine)
        return;
    m_viewModel->setModelContext(m_context.get());
    m_viewModel->loadProfileSets();
    m_engine = std::make_unique<SyncEngine>(*m_context, *m_viewModel, *m_sharedWriteQueue, m_watch.get());
    m_watch->setTarget(m_engine.get());
    m_viewModel->setSyncEngine(m_engine.get());
    m_firstPassPending = true;
    startFirstPass();
    DockManager::shared().startMonitoring();
    DockManager::shared().updateDockIcon();
}

void PlovermantleApp::startFirstPass()
{
    // After the panel's first paint (or once it is closed unpainted), so the
    // click that opened it shows it at once.
    if (!m_firstPassPending || !m_panelShown)
        return;
    m_firstPassPending = false;
    QMetaObject::invokeMethod(this, [this] { m_engine->triggerSync({}, true); }, Qt::QueuedConnection);
}

} // namespace plovermantle
