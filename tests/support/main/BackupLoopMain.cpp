#include "base/Clock.h"
#include "base/Error.h"
#include "models/BrowserConfig.h"
#include "parsers/ParserFactory.h"
#include "sync/BackupRestorer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

using namespace plovermantle;

// Backs one live bookmark file up again and again, the clock half a day later
// each time (so daily copies are taken, checked and pruned), until it is
// killed: the subject of the tests that kill a backup at random moments.
// Arguments: the browser's bundle identifier, the live file, the day of the
// first backup as days after 2024-01-01, and optionally "restore": then each
// round restores the newest rotating copy over the live file, which backs
// it up as well. Prints "ready" before the first round and "backed up"
// after each.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool restore = arguments.size() == 5 && arguments.at(4) == QStringLiteral("restore");
    if (arguments.size() != 4 && !restore) {
        std::fputs("usage: backup_loop <bundle id> <live file> <first day> [restore]\n", stderr);
        return 2;
    }
    BrowserConfig config;
    config.bundleId = arguments.at(1);
    config.profileName = QStringLiteral("Default");
    config.bookmarkFilePath = arguments.at(2);
    ManualClock clock(QDateTime(QDate(2024, 1, 1).addDays(arguments.at(3).toInt()), QTime(12, 0), Qt::UTC));
    setClock(&clock);
    const std::shared_ptr<BrowserParser> parser = makeParser(config);
    const QString newest = config.bookmarkFilePath + QStringLiteral(".backup.1");
    const BackupItem newestItem{QUuid(), newest, QFileInfo(newest).fileName(), QDateTime(), false};

    try {
        if (restore)
            parser->performBackup();
        std::puts("ready");
        std::fflush(stdout);
        for (;;) {
            if (restore)
                BackupRestorer::replaceLiveFile(*parser, newestItem);
            else
                parser->performBackup();
            std::puts("backed up");
            std::fflush(stdout);
            clock.advance(12 * 3600);
        }
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
}
