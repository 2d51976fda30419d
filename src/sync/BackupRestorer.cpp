#include "sync/BackupRestorer.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/BackupRotation.h"
#include "parsers/BrowserParser.h"
#include "parsers/FileCopy.h"
#include "parsers/ParserFactory.h"
#include "parsers/ReplacementFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace plovermantle {

namespace {

const QString kDomain = QStringLiteral("backup");

// The path of `item` when it is one of the live file's own backups: a plain
// name beside it, a regular file and not a link that could lead elsewhere.
QString verifiedBackupPath(const QFileInfo &live, const BackupItem &item)
{
    const bool plainName = !item.name.contains(QLatin1Char('/')) && !item.name.contains(QLatin1Char('\\'))
        && BackupRotation::isBackup(live.fileName(), item.name);
    const QString path = QDir(live.absolutePath()).filePath(item.name);
    if (!plainName || QDir::cleanPath(QFileInfo(item.path).absoluteFilePath()) != QDir::cleanPath(path))
        throw Error(kDomain, 2, QStringLiteral("\"%1\" is not a backup of %2.").arg(item.name, live.fileName()));
    const QFileInfo file(path);
    if (file.isSymLink())
        throw Error(kDomain, 3, QStringLiteral("\"%1\" is a symbolic link, not a backup file.").arg(item.name));
    if (!file.isFile())
        throw Error(kDomain, 4, QStringLiteral("The backup \"%1\" no longer exists.").arg(item.name));
    return path;
}

} // namespace

BackupRestorer::BackupRestorer(PassRequest requestPass, std::unique_ptr<RunningApplications> runningApplications)
    : m_requestPass(std::move(requestPass))
    , m_runningApplications(runningApplications ? std::move(runningApplications) : createRunningApplications())
{
}

std::vector<BackupItem> BackupRestorer::loadBackups(const BrowserConfig &config)
{
    const QFileInfo live(config.bookmarkFilePath);
    const QFileInfoList entries = QDir(live.absolutePath())
        .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    std::vector<BackupItem> items;
    for (const QFileInfo &entry : entries) {
        if (!BackupRotation::isBackup(live.fileName(), entry.fileName()))
            continue;
        const QDateTime modified = entry.lastModified();
        items.push_back({QUuid::createUuid(), entry.absoluteFilePath(), entry.fileName(),
                         modified.isValid() ? modified.toUTC() : now(),
                         entry.fileName().contains(QStringLiteral(".daily."))});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const BackupItem &a, const BackupItem &b) { return a.dateModified > b.dateModified; });
    return items;
}

BackupRestorer::Result BackupRestorer::restoreBackup(const BrowserConfig &config, const BackupItem &item) const
{
    try {
        const std::shared_ptr<BrowserParser> parser = makeParser(config);
        // A running browser keeps its own picture of the bookmarks and would
        // save it over the restored file.
        if (parser->isInUse() || m_runningApplications->runningBundleIds().contains(config.bundleId))
            throw Error(kDomain, 8, QStringLiteral("%1 is using this profile. Quit %1, then restore the backup again.")
                                        .arg(config.browserName));
        replaceLiveFile(*parser, item);
    } catch (const Error &error) {
        return {false, QStringLiteral("Restore failed: ") + error.description()};
    }
    if (m_requestPass)
        m_requestPass();
    return {true, QStringLiteral("Successfully restored %1 over live bookmarks.").arg(item.name)};
}

void BackupRestorer::replaceLiveFile(const BrowserParser &parser, const BackupItem &item)
{
    const QString &livePath = parser.filePath();
    const QFileInfo live(livePath);
    const QString chosen = verifiedBackupPath(live, item);

    // The chosen content is taken now, before the backup step renames the
    // rotating copies, into a hidden file beside the live one that then
    // replaces it in one rename: the live file is never missing or half written.
    ReplacementFile replacement(livePath);
    if (!replacement.open())
        throw Error(kDomain, 6, QStringLiteral("Could not write beside %1: %2").arg(livePath, replacement.errorString()));
    copyFileContent(chosen, replacement);
    replacement.setPermissions(QFileInfo(chosen).permissions());
    replacement.close();
    try {
        parser.checkCopy(replacement.fileName());
    } catch (const Error &) {
        throw Error(kDomain, 10, QStringLiteral("The backup \"%1\" is damaged and cannot be restored.").arg(item.name));
    }

    parser.performBackup();

    // What the old file's log and index hold belongs to the old file (and is
    // in the backup now): beside the restored one they would be read into it.
    for (const QString &companion : parser.companionFiles()) {
        QFile file(companion);
        if (file.exists() && !file.remove())
            throw Error(kDomain, 9, QStringLiteral("Could not remove %1: %2").arg(companion, file.errorString()));
    }

    QString error;
    if (!renameOver(replacement, livePath, error))
        throw Error(kDomain, 7, QStringLiteral("Could not replace %1: %2").arg(livePath, error));
}

} // namespace plovermantle
