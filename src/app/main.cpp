/*
 * Starts the tray program: sets up the application, opens the data store, and hands it to the app
 * object before running the event loop. A store that cannot be created ends the program with a
 * message and a failure status.
 */
#include "app/PlovermantleApp.h"
#include "base/Error.h"
#include "platform/TrayHostWatcher.h"
#include "store/HubStore.h"
#include "views/FocusMarkStyle.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace plovermantle;

namespace {

std::unique_ptr<HubStore> openContainer()
{
    // Both the program's own Error and standard exceptions end up as one message.
    QString failure;
    try {
        return std::make_unique<HubStore>(HubStore::defaultPath());
    } catch (const Error &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    std::fprintf(stderr, "Could not create ModelContainer: %s\n", qPrintable(failure));
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // These names decide where Qt keeps the program's settings.
    QApplication::setOrganizationName(QStringLiteral("Plovermantle"));
    QApplication::setApplicationName(QStringLiteral("Plovermantle"));
    // A tray program: closing its windows never ends it; "Quit" does.
    QApplication::setQuitOnLastWindowClosed(false);
    FocusMarkStyle::install();

    std::unique_ptr<HubStore> container = openContainer();
    if (!container)
        return EXIT_FAILURE;

    PlovermantleApp app(std::move(container));
    // The tray host watcher is chosen by the Qt platform in use.
    app.start(createTrayHostWatcher(QApplication::platformName()));
    return QApplication::exec();
}
