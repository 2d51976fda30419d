#include "sync/BackupRestorer.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "parsers/BrowserParser.h"
#include "parsers/ParserFactory.h"
#include "sync/SyncEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace plovermantle {

namespace {

const QString kDomain = QStringLiteral("backup");

QString backupPrefix(const QFileInfo &live)
{
    return live.fileName() + QStringLiteral(".backup.");
}

// The path of `item` when it is one of the live file's own backups: a plain
// name beside it, a regular file and not a link that could lead elsewhere.
QString verifiedBackupPath(const QFileInfo &live, const BackupItem &item)
{
    const bool plainName = !item.name.contains(QLatin1Char('/')) && !item.name.contains(QLatin1Char('\\'))
        && item.name.startsWith(backupPrefix(live));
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

// Copies `source` into the open `target` and flushes it to disk.
void copyContent(QFile &source, QFile &target)
{
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw Error(kDomain, 5, QStringLiteral("Could not read %1: %2").arg(source.fileName(), source.errorString()));
        if (target.write(chunk) != chunk.size())
            throw Error(kDomain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
    }
    if (!target.flush())
        throw Error(kDomain, 6, QStringLiteral("Could not write %1: %2").arg(target.fileName(), target.errorString()));
}

} // namespace

BackupRestorer::BackupRestorer(PassRequest requestPass) : m_requestPass(std::move(requestPass)) {}

BackupRestorer::PassRequest BackupRestorer::passOnShortLivedEngine(ModelContext &context, SyncReport &report,
                                                                   QObject &owner)
{
    return [&context, &report, owner = QPointer<QObject>(&owner)] {
        if (!owner)
            return;
        // Held by the owner (the application state), so it outlives the
        // window that asked.
        auto *engine = new SyncEngine(context, report, nullptr, owner.data());
        QObject::connect(engine, &SyncEngine::settled, engine, &QObject::deleteLater);
        engine->triggerSync({}, false);
    };
}

std::vector<BackupItem> BackupRestorer::loadBackups(const BrowserConfig &config)
{
    const QFileInfo live(config.bookmarkFilePath);
    const QString prefix = backupPrefix(live);
    const QFileInfoList entries = QDir(live.absolutePath())
        .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    std::vector<BackupItem> items;
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().startsWith(prefix))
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
        if (parser->isInUse())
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
    QFile chosen(verifiedBackupPath(live, item));
    if (!chosen.open(QIODevice::ReadOnly))
        throw Error(kDomain, 5, QStringLiteral("Could not read %1: %2").arg(chosen.fileName(), chosen.errorString()));

    // The chosen content is taken now, before the backup step renames the
    // rotating copies, into a hidden file beside the live one that then
    // replaces it in one rename: the live file is never missing or half written.
    QTemporaryFile replacement(QDir(live.absolutePath()).filePath(QStringLiteral(".%1.restore.XXXXXX").arg(live.fileName())));
    if (!replacement.open())
        throw Error(kDomain, 6, QStringLiteral("Could not write beside %1: %2").arg(livePath, replacement.errorString()));
    copyContent(chosen, replacement);
    replacement.setPermissions(chosen.permissions());
    replacement.close();

    parser.performBackup();

    // What the old file's log and index hold belongs to the old file (and is
    // in the backup now): beside the restored one they would be read into it.
    for (const QString &companion : parser.companionFiles()) {
        QFile file(companion);
        if (file.exists() && !file.remove())
            throw Error(kDomain, 9, QStringLiteral("Could not remove %1: %2").arg(companion, file.errorString()));
    }

    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(replacement.fileName()).toStdString(),
                            QFile::encodeName(livePath).toStdString(), failure);
    if (failure)
        throw Error(kDomain, 7, QStringLiteral("Could not replace %1: %2")
                                    .arg(livePath, QString::fromStdString(failure.message())));
    replacement.setAutoRemove(false);
}

} // namespace plovermantle
