#include "sync/BackupRestorer.h"

#include "parsers/ParserFactory.h"

#include "BookmarkTitles.h"
#include "ChromeFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plovermantle;

namespace {

// A database of the size that showed the fault; the JSON file, read at
// every check of the day's copy, smaller so the test stays quick.
constexpr int kPlaces = 20000;
constexpr int kChromeEntries = 5000;

QString largePlaces(const QString &folder)
{
    const QString live = test::copyData(QStringLiteral("firefox/places.sqlite"), folder, QStringLiteral("places.sqlite"));
    SQLite::Database db(live.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement places(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO moz_places (url, title, url_hash, guid) "
                                 "SELECT 'https://site' || i || '.example/', 'Site ' || i, i, printf('kill%08d', i) FROM n");
    places.bind(1, kPlaces);
    places.exec();
    db.exec("INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, lastModified, guid) "
            "SELECT 1, id, 3, id, title, 1, 1, printf('bm%010d', id) FROM moz_places WHERE guid LIKE 'kill%'");
    transaction.commit();
    return live;
}

QString largeChromeFile(const QString &folder)
{
    QJsonArray bar;
    for (int i = 0; i < kChromeEntries; ++i)
        bar.append(test::chrome::leaf(QString::number(i + 10), QStringLiteral("Site %1").arg(i),
                                      QStringLiteral("https://site%1.example/").arg(i)));
    const QString live = QDir(folder).filePath(QStringLiteral("Bookmarks"));
    test::writeFile(live, test::chrome::file(bar));
    return live;
}

QByteArray nextLine(QProcess &child)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000))
            return {};
    }
    return child.readLine().trimmed();
}

struct KillCase {
    const char *label;
    const char *bundleId;
    std::function<QString(const QString &folder)> makeLive;
    bool restore = false; // restores the newest backup over and over instead
    friend void PrintTo(const KillCase &c, std::ostream *os) { *os << c.label; }
};

class BackupKill : public ::testing::TestWithParam<KillCase> {};

// A backup or a restore killed at any moment leaves the live file and each
// backup the Backups Manager lists whole: they read as their format. A child
// process backs a large file up over and over (a daily copy every other time),
// or restores its newest backup over it, until it is killed with SIGKILL at a
// random moment; the next backup clears what the killed ones left.
TEST_P(BackupKill, EveryListedBackupReadsAfterAKillAtAnyMoment)
{
    constexpr int kKills = 20;
    QTemporaryDir profile;
    BrowserConfig config;
    config.bundleId = QString::fromLatin1(GetParam().bundleId);
    config.profileName = QStringLiteral("Default");
    config.bookmarkFilePath = GetParam().makeLive(profile.path());
    const QString liveTitles = test::bookmarkTitles(config.bundleId, config.bookmarkFilePath);
    ASSERT_FALSE(liveTitles.isEmpty());

    int listed = 0;
    // A backup found whole once is read again only once it has changed.
    QSet<QString> whole;
    const auto state = [](const BackupItem &backup) {
        struct stat file = {};
        if (::lstat(QFile::encodeName(backup.path).constData(), &file) != 0)
            return QString();
        return QStringLiteral("%1|%2|%3|%4.%5")
            .arg(backup.name)
            .arg(file.st_ino)
            .arg(file.st_size)
            .arg(file.st_mtim.tv_sec)
            .arg(file.st_mtim.tv_nsec);
    };
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        QProcess child;
        QStringList arguments{config.bundleId, config.bookmarkFilePath, QString::number(kill * 3)};
        if (GetParam().restore)
            arguments << QStringLiteral("restore");
        child.start(QStringLiteral(PLOVERMANTLE_BACKUP_LOOP), arguments);
        // The kill comes at a random moment of the next two backups, however
        // long one takes on this machine now.
        ASSERT_TRUE(nextLine(child) == "ready") << child.readAllStandardError().toStdString();
        QElapsedTimer cycle;
        cycle.start();
        ASSERT_TRUE(nextLine(child) == "backed up") << child.readAllStandardError().toStdString();
        const qint64 delay = qint64(QRandomGenerator::global()->bounded(2 * double(cycle.elapsed())));
        SCOPED_TRACE("after " + std::to_string(delay) + " ms of a " + std::to_string(cycle.elapsed()) + " ms backup");
        QThread::msleep(ulong(delay));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(20000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
        EXPECT_EQ(test::bookmarkTitles(config.bundleId, config.bookmarkFilePath), liveTitles);

        for (const BackupItem &backup : BackupRestorer::loadBackups(config)) {
            ++listed;
            if (whole.contains(state(backup)))
                continue;
            EXPECT_TRUE(test::bookmarkTitles(config.bundleId, backup.path) == liveTitles) << backup.name.toStdString();
            whole.insert(state(backup));
        }
    }
    EXPECT_GT(listed, kKills);

    makeParser(config)->performBackup();
    QStringList expected{QFileInfo(config.bookmarkFilePath).fileName()};
    for (const BackupItem &backup : BackupRestorer::loadBackups(config))
        expected << backup.name;
    expected.sort();
    EXPECT_EQ(QDir(profile.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, BackupKill, ::testing::Values(
    KillCase{"firefox", "org.mozilla.firefox", largePlaces},
    KillCase{"chrome", "org.chromium.Chromium", largeChromeFile},
    KillCase{"firefoxRestore", "org.mozilla.firefox", largePlaces, true},
    KillCase{"chromeRestore", "org.chromium.Chromium", largeChromeFile, true}
), [](const auto &info) { return std::string(info.param.label); });

} // namespace
