// Discovery runs each time the tray opens and icons are looked up on every
// repaint: time both on a home folder with several browsers and a realistic
// number of desktop entries.
#include "BenchFiles.h"
#include "platform/BrowserLayout.h"
#include "platform/Platform.h"
#include "platform/linux/DesktopEntryLocator.h"
#include "sync/BrowserDiscoverer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

using namespace plovermantle;
using plovermantle::bench::writeOrDie;

namespace {

// A home folder with Chrome, Chromium and Firefox profiles and 300 desktop entries.
class BenchHome {
public:
    BenchHome()
    {
        const QString home = m_dir.path();
        // HOME points at the temporary folder and XDG_DATA_HOME is unset, so under the XDG base
        // directory rules it falls back beneath this HOME; XDG_DATA_DIRS names only the folder's
        // usr/share, so just the entries written here are found.
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home + QStringLiteral("/usr/share")));
        // The Bookmarks and places.sqlite files hold only 20,000 spaces: they exist and have a
        // size, with no parsable content.
        const QByteArray bookmarks(20000, ' ');
        // Each of the 300 entries, app0 to app299, has an Exec with a %U field code and a desktop
        // action section with its own Exec, so the index reads more than one Exec per file.
        for (int i = 0; i < 300; ++i) {
            writeOrDie(home + QStringLiteral("/usr/share/applications/app%1.desktop").arg(i),
                  "[Desktop Entry]\nType=Application\nName=App\nExec=/usr/bin/app" + QByteArray::number(i) +
                      " %U\nIcon=app\n[Desktop Action new]\nExec=app --new\n");
        }
        // Entries for the three browser programs, to be found among the 300 others.
        for (const char *program : {"google-chrome", "chromium", "firefox-esr"})
            writeOrDie(home + QStringLiteral("/usr/share/applications/%1.desktop").arg(QLatin1String(program)),
                  QByteArray("[Desktop Entry]\nExec=/usr/bin/") + program + " %U\nIcon=" + program + "\n");
        for (const char *browser : {".config/google-chrome", ".config/chromium"}) {
            QByteArray localState = R"({"profile":{"info_cache":{)";
            // Five profiles per browser, Default and Profile 1 to 4; Local State lists each under
            // info_cache, such as "Profile 2":{"name":"Person 2"}, with a comma before every one
            // after the first.
            for (int i = 0; i < 5; ++i) {
                const QString folder = i == 0 ? QStringLiteral("Default") : QStringLiteral("Profile %1").arg(i);
                writeOrDie(home + u'/' + QLatin1String(browser) + u'/' + folder + QStringLiteral("/Bookmarks"), bookmarks);
                localState += (i ? "," : "") + ("\"" + folder.toUtf8() + R"(":{"name":"Person )" + QByteArray::number(i) + "\"}");
            }
            writeOrDie(home + u'/' + QLatin1String(browser) + QStringLiteral("/Local State"), localState + "}}}");
        }
        const QString firefox = home + QStringLiteral("/.mozilla/firefox");
        // Three Firefox profiles; the profile group database below names only two of them,
        // a1.default-release as Main and c3.work as Work, leaving b2.default out.
        for (const char *profile : {"a1.default-release", "b2.default", "c3.work"})
            writeOrDie(firefox + u'/' + QLatin1String(profile) + QStringLiteral("/places.sqlite"), bookmarks);
        QDir().mkpath(firefox + QStringLiteral("/Profile Groups"));
        SQLite::Database group(QFile::encodeName(firefox + QStringLiteral("/Profile Groups/group.sqlite")).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        group.exec("CREATE TABLE Profiles (id INTEGER PRIMARY KEY, path TEXT, name TEXT)");
        group.exec("INSERT INTO Profiles (path, name) VALUES ('a1.default-release', 'Main'), ('c3.work', 'Work')");
    }

private:
    QTemporaryDir m_dir;
};

BenchHome &benchHome()
{
    // Built on the first call and kept for the whole run, so every benchmark shares one home and
    // the environment it set.
    static BenchHome home;
    return home;
}

void BM_Discover(benchmark::State &state)
{
    // Called before the timed loop so building the home is never timed.
    benchHome();
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserDiscoverer::discover());
}
BENCHMARK(BM_Discover)->Unit(benchmark::kMicrosecond);

void BM_GetIcon(benchmark::State &state)
{
    benchHome();
    // The same lookup through applicationLocator() in every iteration, where
    // BM_IndexDesktopEntries builds a new locator each time.
    for (auto _ : state)
        benchmark::DoNotOptimize(applicationLocator().find(QStringLiteral("org.chromium.Chromium")));
}
BENCHMARK(BM_GetIcon)->Unit(benchmark::kMicrosecond);

// The first lookup, or one after an applications folder changed: all entries are read.
void BM_IndexDesktopEntries(benchmark::State &state)
{
    benchHome();
    for (auto _ : state) {
        // A new locator per iteration, so each find starts without an index.
        DesktopEntryLocator locator(BrowserLayout::linuxDesktop());
        benchmark::DoNotOptimize(locator.find(QStringLiteral("org.chromium.Chromium")));
    }
}
BENCHMARK(BM_IndexDesktopEntries)->Unit(benchmark::kMicrosecond);

} // namespace
