#include "StandInProcess.h"
#include "TestSupport.h"
#include "platform/linux/ProcRunningApplications.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// One process as /proc shows it.
struct ProcEntry {
    QString entryName;          // the folder under /proc
    QString exeTarget;          // empty: the exe link is unreadable (another user's process)
    QString comm;
    char state = 'S';
};

struct ScanCase {
    const char *name;
    ProcEntry entry;
    QSet<QString> expected;
};

void PrintTo(const ScanCase &scanCase, std::ostream *out)
{
    *out << scanCase.name;
}

void writeEntry(const QString &procRoot, const ProcEntry &entry)
{
    const QString folder = procRoot + '/' + entry.entryName;
    QDir().mkpath(folder);
    if (!entry.exeTarget.isEmpty())
        QFile::link(entry.exeTarget, folder + "/exe");
    test::writeFile(folder + "/comm", entry.comm.toUtf8() + '\n');
    test::writeFile(folder + "/stat", QByteArray("4242 (") + entry.comm.toUtf8() + ") " + entry.state + " 1 4242 4242 0 -1");
}

class ProcScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ProcScanTest, MapsExecutableNamesToBundleIds)
{
    QTemporaryDir procRoot;
    writeEntry(procRoot.path(), GetParam().entry);
    ProcRunningApplications applications(nullptr, procRoot.path().toStdString());
    EXPECT_EQ(applications.runningBundleIds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcScanTest,
    ::testing::Values(
        ScanCase{"ExeBaseName", {"100", "/opt/google/chrome/chrome", "chrome"}, {"com.google.Chrome"}},
        ScanCase{"ExeWinsOverAnUnknownComm", {"101", "/usr/lib/chromium/chromium", "ThreadPoolForeg"}, {"org.chromium.Chromium"}},
        ScanCase{"ExeReplacedOnDisk", {"102", "/usr/lib/firefox-esr/firefox-esr (deleted)", "x"}, {"org.mozilla.firefox"}},
        ScanCase{"CommWhenExeIsHidden", {"103", "", "vivaldi-bin"}, {"com.vivaldi.Vivaldi"}},
        ScanCase{"OtherCaseIsNotTheBrowser", {"104", "/usr/bin/Opera", "Opera"}, {}},
        ScanCase{"UnknownProgram", {"105", "/usr/bin/bash", "bash"}, {}},
        ScanCase{"ZombieDoesNotCount", {"106", "", "brave", 'Z'}, {}},
        ScanCase{"NotAProcessFolder", {"self", "/usr/bin/msedge", "msedge"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

class RealProcessTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ProcRunningApplications applications;
};

TEST_F(RealProcessTest, SeesAStandInBrowserAndItsQuit)
{
    if (applications.runningBundleIds().contains("com.vivaldi.Vivaldi"))
        GTEST_SKIP() << "a real Vivaldi is running";
    test::StandInProcess browser(dir.path(), "vivaldi-bin");
    EXPECT_TRUE(applications.runningBundleIds().contains("com.vivaldi.Vivaldi"));

    QSignalSpy quit(&applications, &RunningApplications::applicationQuit);
    applications.setWatching(true);
    browser.end();
    EXPECT_TRUE(quit.wait(2500)) << "a quit is seen within about a second";
    EXPECT_FALSE(applications.runningBundleIds().contains("com.vivaldi.Vivaldi"));
}

TEST_F(RealProcessTest, ANameInAnotherCaseIsNotTheBrowser)
{
    test::StandInProcess lookalike(dir.path(), "Opera");
    EXPECT_FALSE(applications.runningBundleIds().contains("com.operasoftware.Opera"));
}

} // namespace
