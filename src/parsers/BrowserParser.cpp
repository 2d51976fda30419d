#include "parsers/BrowserParser.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace plovermantle {

namespace {
constexpr int kDailyCopiesKept = 7;
}

QStringList BrowserParser::writableRoots() const
{
    return {kBookmarkBarRoot, kOtherRoot, kSyncedRoot};
}

BookmarkNode BrowserParser::withPathIds(const BookmarkNode &node)
{
    BookmarkNode copy = node;
    copy.id = stripProfileSetPrefix(node.id);
    if (node.parentId)
        copy.parentId = stripProfileSetPrefix(*node.parentId);
    copy.profileSetId.reset();
    return copy;
}

namespace {

bool plainCopy(const QString &livePath, const QString &target, QString &error)
{
    QFile source(livePath);
    if (source.copy(target))
        return true;
    error = source.errorString();
    return false;
}

} // namespace

bool BrowserParser::copyForBackup(const QString &target, QString &error) const
{
    return plainCopy(m_filePath, target, error);
}

void BrowserParser::performBackup() const
{
    backupFile(m_filePath, [this](const QString &target, QString &error) { return copyForBackup(target, error); });
}

void BrowserParser::backupFile(const QString &livePath)
{
    backupFile(livePath, [&](const QString &target, QString &error) { return plainCopy(livePath, target, error); });
}

void BrowserParser::backupFile(const QString &livePath, const BackupCopy &copy)
{
    const QFileInfo live(livePath);
    if (!live.exists())
        return;
    const QDir folder = live.absoluteDir();
    const QString name = live.fileName();
    const auto sibling = [&](const QString &suffix) { return folder.filePath(name + suffix); };

    // The date in the user's own locale (its calendar and digits), as the
    // backups have always been named.
    const QString today = QLocale::system().toString(now().toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    const QString dailyPrefix = name + QStringLiteral(".backup.daily.");
    const QString daily = folder.filePath(dailyPrefix + today);
    QString ignored;
    if (!QFileInfo::exists(daily))
        copy(daily, ignored);

    QStringList dailies = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dailies.removeIf([&](const QString &entry) { return !entry.startsWith(dailyPrefix); });
    std::sort(dailies.begin(), dailies.end());
    for (qsizetype i = 0; i + kDailyCopiesKept < dailies.size(); ++i)
        QFile::remove(folder.filePath(dailies.at(i)));

    QFile::remove(sibling(QStringLiteral(".backup.3")));
    if (QFileInfo::exists(sibling(QStringLiteral(".backup.2"))))
        QFile::rename(sibling(QStringLiteral(".backup.2")), sibling(QStringLiteral(".backup.3")));
    if (QFileInfo::exists(sibling(QStringLiteral(".backup.1"))))
        QFile::rename(sibling(QStringLiteral(".backup.1")), sibling(QStringLiteral(".backup.2")));
    QFile::remove(sibling(QStringLiteral(".backup.1")));

    QString error;
    if (!copy(sibling(QStringLiteral(".backup.1")), error))
        throw Error(QStringLiteral("backup"), 1, QStringLiteral("Could not back up %1: %2").arg(livePath, error));
}

} // namespace plovermantle
