/*
 * Tests ProcRunningApplications, which turns running processes into the set of browser bundle ids
 * given by runningBundleIds. ProcScanTest writes one fake process folder with writeEntry into a
 * temporary root and scans only that root, checking how the exe link, comm, state letter and real
 * user decide the result. RealProcessTest uses real child processes from StandInProcess: one
 * started under a browser's program name must appear, and with watching on, its end must raise
 * applicationQuit. Tests skip when a real process already gives the same id.
 */
#include "StandInProcess.h"
#include "TestSupport.h"
#include "platform/linux/ProcRunningApplications.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace plovermantle;

namespace {

const uid_t kOwnUser = ::getuid();
// Any uid other than ours: 65534, or 65533 when we already are 65534.
const uid_t kOtherUser = kOwnUser == 65534 ? 65533 : 65534;

// One process as /proc shows it.
struct ProcEntry {
    QString entryName;          // the folder under /proc
    QString exeTarget;          // empty: the exe link is unreadable (an undumpable process)
    QString comm;
    // Third field of stat and the State line of status; 'Z' is the zombie case.
    char state = 'S';
    uid_t realUser = kOwnUser;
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

// Writes exe, comm, stat and status in the /proc formats; with an empty exeTarget no exe link is
// made.
void writeEntry(const QString &procRoot, const ProcEntry &entry)
{
    const QString folder = procRoot + '/' + entry.entryName;
    QDir().mkpath(folder);
    // A symlink's target need not exist, so text such as a path ending in " (deleted)" can be
    // written as it stands.
    if (!entry.exeTarget.isEmpty())
        QFile::link(entry.exeTarget, folder + "/exe");
    test::writeFile(folder + "/comm", entry.comm.toUtf8() + '\n');
    // stat puts comm in parentheses before the state, e.g. "4242 (chrome) S 1 4242 4242 0 -1".
    test::writeFile(folder + "/stat", QByteArray("4242 (") + entry.comm.toUtf8() + ") " + entry.state + " 1 4242 4242 0 -1");
    // The effective user differs from the real one: only the real one counts.
    test::writeFile(folder + "/status", QStringLiteral("Name:\t%1\nUmask:\t0022\nState:\t%2 (sleeping)\nTgid:\t4242\n"
                                                       "Pid:\t4242\nPPid:\t1\nUid:\t%3\t%4\t%3\t%3\nGid:\t0\t0\t0\t0\n")
                                            .arg(entry.comm, QChar::fromLatin1(entry.state))
                                            .arg(entry.realUser)
                                            .arg(entry.realUser == kOwnUser ? kOtherUser : kOwnUser)
                                            .toUtf8());
}

class ProcScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ProcScanTest, MapsExecutableNamesToBundleIds)
{
    QTemporaryDir procRoot;
    writeEntry(procRoot.path(), GetParam().entry);
    ProcRunningApplications applications(nullptr, procRoot.path().toStdString());
    EXPECT_EQ(applications.runningBundleIds(), GetParam().expected);
}

// Expected: a readable exe link's base name decides, even over an unknown comm, with " (deleted)"
// dropped; comm decides when exe is unreadable; names are case-sensitive; zombies, processes whose
// real user is another, and non-numeric folders like self give nothing.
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
        ScanCase{"AnotherUsersBrowserDoesNotCount", {"107", "/usr/lib/firefox-esr/firefox-esr", "firefox-esr", 'S', kOtherUser}, {}},
        ScanCase{"AnotherUsersHiddenBrowserDoesNotCount", {"108", "", "firefox-esr", 'S', kOtherUser}, {}},
        ScanCase{"NotAProcessFolder", {"self", "/usr/bin/msedge", "msedge"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

class RealProcessTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ProcRunningApplications applications;
};

TEST_F(RealProcessTest, SeesAStandInBrowserAndItsQuit)
{
    // Such a process would make the first check pass whatever the scanner does.
    if (applications.runningBundleIds().contains("com.vivaldi.Vivaldi"))
        GTEST_SKIP() << "a real Vivaldi is running";
    test::StandInProcess browser(dir.path(), "vivaldi-bin");
    EXPECT_TRUE(applications.runningBundleIds().contains("com.vivaldi.Vivaldi"));

    // The spy exists before watching starts, so the quit cannot be missed.
    QSignalSpy quit(&applications, &RunningApplications::applicationQuit);
    applications.setWatching(true);
    browser.end();
    EXPECT_TRUE(quit.wait(2500)) << "a quit is seen within about a second";
    EXPECT_FALSE(applications.runningBundleIds().contains("com.vivaldi.Vivaldi"));
}

// Another user's browser holds none of this user's files: as root the test
// can start one.
TEST_F(RealProcessTest, AnotherUsersBrowserIsNotRunningForThisUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can start a process of another user";
    if (applications.runningBundleIds().contains("com.brave.Browser"))
        GTEST_SKIP() << "a Brave of this user is running";
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    test::StandInProcess browser(dir.path(), "brave-browser", kOtherUser);
    const QByteArray status = test::readFile(QStringLiteral("/proc/%1/status").arg(browser.processId()));
    // Confirms the child's real uid is kOtherUser before its absence means anything.
    ASSERT_TRUE(status.contains(QStringLiteral("\nUid:\t%1\t").arg(kOtherUser).toUtf8())) << status.toStdString();

    EXPECT_FALSE(applications.runningBundleIds().contains("com.brave.Browser"));
}

TEST_F(RealProcessTest, ANameInAnotherCaseIsNotTheBrowser)
{
    test::StandInProcess lookalike(dir.path(), "Opera");
    EXPECT_FALSE(applications.runningBundleIds().contains("com.operasoftware.Opera"));
}

} // namespace
