#include "store/HubStore.h"
#include "core/Error.h"

#include <QApplication>
#include <cstdio>
#include <memory>

using namespace plovermantle;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Plovermantle"));
    QApplication::setApplicationName(QStringLiteral("Plovermantle"));

    std::unique_ptr<HubStore> store;
    try {
        store = std::make_unique<HubStore>(HubStore::defaultPath());
    } catch (const Error &error) {
        std::fprintf(stderr, "Could not create ModelContainer: %s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}
