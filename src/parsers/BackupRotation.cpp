#include "parsers/BackupRotation.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/RegularFile.h"
#include "parsers/FileCopy.h"
#include "parsers/ReplacementFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace plovermantle {

namespace {

constexpr int kDailyCopiesKept = 7;

const QString kBackupInfix = QStringLiteral(".backup.");
const QString kDailyInfix = QStringLiteral(".backup.daily.");
const QString kEngineSuffixes[] = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// Hidden, so that no listing of backups takes it for one.
QString temporaryPrefix(const QString &liveName)
{
    return QLatin1Char('.') + liveName + QStringLiteral(".backup-");
}

// A regular file as lstat sees it; a file changed or replaced since differs.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t seconds;
    long nanoseconds;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// The daily copy of each live file last found or made sound in this
// process: while it is unchanged, a backup need not read it again.
class KnownSoundDailies {
public:
    static KnownSoundDailies &shared()
    {
        static KnownSoundDailies known;
        return known;
    }

    bool contains(const QString &livePath, const QString &daily, const FileStamp &stamp)
    {
        const std::lock_guard guard(m_lock);
        const auto found = m_dailies.constFind(livePath);
        return found != m_dailies.cend() && found->first == daily && found->second == stamp;
    }

    void insert(const QString &livePath, const QString &daily, const FileStamp &stamp)
    {
        const std::lock_guard guard(m_lock);
        m_dailies.insert(livePath, {daily, stamp});
    }

private:
    std::mutex m_lock; // backups of different files may run on several threads
    QHash<QString, std::pair<QString, FileStamp>> m_dailies;
};

} // namespace

BackupRotation::BackupRotation(QString livePath, Copy copy, Check check)
    : m_livePath(std::move(livePath))
    , m_folder(QFileInfo(m_livePath).absolutePath())
    , m_name(QFileInfo(m_livePath).fileName())
    , m_copy(std::move(copy))
    , m_check(std::move(check))
{
}

bool BackupRotation::isBackup(const QString &liveName, const QString &entry)
{
    return entry.startsWith(liveName + kBackupInfix)
        && std::none_of(std::begin(kEngineSuffixes), std::end(kEngineSuffixes),
                        [&](const QString &suffix) { return entry.endsWith(suffix); });
}

QDate BackupRotation::dailyDate(const QString &liveName, const QString &entry)
{
    const QString prefix = liveName + kDailyInfix;
    if (!isBackup(liveName, entry) || !entry.startsWith(prefix))
        return {};
    // "yyyy-MM-dd" in any decimal digits, read as ASCII.
    QString text;
    for (const char32_t c : entry.mid(prefix.size()).toUcs4()) {
        const int digit = QChar::digitValue(c);
        if (c == U'-')
            text += QLatin1Char('-');
        else if (digit >= 0)
            text += QLatin1Char(char('0' + digit));
        else
            return {};
    }
    if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return {};
    bool yearRead = false;
    bool monthRead = false;
    bool dayRead = false;
    const QDate date(text.left(4).toInt(&yearRead), text.mid(5, 2).toInt(&monthRead), text.mid(8, 2).toInt(&dayRead));
    return yearRead && monthRead && dayRead ? date : QDate();
}

bool BackupRotation::copyBytes(const QString &source, const QString &target, QString &error)
{
    QFile out(target);
    // Unbuffered: a failing write is seen with its reason, not as a flush
    // that failed for no reason given.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = out.errorString();
        return false;
    }
    try {
        copyFileContent(source, out);
    } catch (const Error &failure) {
        error = failure.description();
        return false;
    }
    return true;
}

QString BackupRotation::sibling(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

QStringList BackupRotation::entries() const
{
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void BackupRotation::run() const
{
    if (!QFileInfo::exists(m_livePath))
        return;
    // Nothing moves for a live file that can't be copied (a FIFO, a folder):
    // the rotating copies would shift for a backup that never comes.
    if (const RegularFile live(m_livePath); !live.isOpen())
        throw Error(QStringLiteral("backup"), 1, QStringLiteral("Could not back up %1: %2").arg(m_livePath, live.errorString()));
    removeLeftovers();

    // The date in the user's own locale (its digits), as the backups have
    // always been named; pruning reads the date back in any digits.
    const QString today = QLocale::system().toString(now().toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    const QString daily = sibling(m_name + kDailyInfix + today);
    if (!isSoundDaily(daily)) {
        QString ignored;
        if (place(daily, ignored)) {
            if (const std::optional<FileStamp> stamp = stampOf(daily))
                KnownSoundDailies::shared().insert(m_livePath, daily, *stamp);
        }
    }
    pruneDailies();

    // The new copy is whole before any older one moves: a copy that fails
    // (a full disk) leaves the three rotating copies as they were.
    QString error;
    std::unique_ptr<QTemporaryFile> copy = copied(error);
    if (!copy)
        throw Error(QStringLiteral("backup"), 1, QStringLiteral("Could not back up %1: %2").arg(m_livePath, error));
    const auto rotating = [&](int n) { return sibling(m_name + kBackupInfix + QString::number(n)); };
    QFile::remove(rotating(3));
    if (QFileInfo::exists(rotating(2)))
        QFile::rename(rotating(2), rotating(3));
    if (QFileInfo::exists(rotating(1)))
        QFile::rename(rotating(1), rotating(2));
    if (!renameOver(*copy, rotating(1), error))
        throw Error(QStringLiteral("backup"), 1, QStringLiteral("Could not back up %1: %2").arg(m_livePath, error));
}

void BackupRotation::removeLeftovers() const
{
    const QString temporary = temporaryPrefix(m_name);
    const QString backups = m_name + kBackupInfix;
    for (const QString &entry : entries()) {
        if (entry.startsWith(temporary) || (entry.startsWith(backups) && !isBackup(m_name, entry))
            || ReplacementFile::isLeftover(m_folder, m_name, entry))
            QFile::remove(sibling(entry));
    }
}

bool BackupRotation::isSoundDaily(const QString &daily) const
{
    const std::optional<FileStamp> stamp = stampOf(daily);
    if (!stamp)
        return false;
    KnownSoundDailies &known = KnownSoundDailies::shared();
    if (known.contains(m_livePath, daily, *stamp))
        return true;
    if (!m_check(daily))
        return false;
    known.insert(m_livePath, daily, *stamp);
    return true;
}

void BackupRotation::pruneDailies() const
{
    std::vector<std::pair<QDate, QString>> dailies;
    for (const QString &entry : entries()) {
        if (const QDate date = dailyDate(m_name, entry); date.isValid())
            dailies.emplace_back(date, entry);
    }
    if (dailies.size() <= size_t(kDailyCopiesKept))
        return;
    std::sort(dailies.begin(), dailies.end());
    for (size_t i = 0; i + kDailyCopiesKept < dailies.size(); ++i)
        QFile::remove(sibling(dailies[i].second));
}

std::unique_ptr<QTemporaryFile> BackupRotation::copied(QString &error) const
{
    auto temporary = std::make_unique<QTemporaryFile>(sibling(temporaryPrefix(m_name) + QStringLiteral("XXXXXX")));
    if (!temporary->open()) {
        error = temporary->errorString();
        return nullptr;
    }
    temporary->close();
    if (!m_copy(temporary->fileName(), error))
        return nullptr;
    // As a plain copy would have it.
    QFile::setPermissions(temporary->fileName(), QFileInfo(m_livePath).permissions());
    return temporary;
}

bool BackupRotation::place(const QString &target, QString &error) const
{
    const std::unique_ptr<QTemporaryFile> copy = copied(error);
    return copy && renameOver(*copy, target, error);
}

} // namespace plovermantle
