/*
 * Tests the Linux lookup that maps a bundle id to an installed desktop entry. A parameterised
 * suite checks DesktopEntry::programOfExec, which takes the program out of an Exec value. The
 * fixture writes entries into a TemporaryHome and asks a DesktopEntryLocator built from
 * BrowserLayout::linuxDesktop() for them. Each find is expected to return an InstalledApplication
 * holding the entry's path and icon, or nullopt.
 */
#include "platform/BrowserLayout.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopEntryLocator.h"

#include "TemporaryHome.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

using namespace plovermantle;

namespace {

// Bundle ids passed to find; the programs that count for each come from the layout the locator is
// built with.
const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");

// One Exec value and the program programOfExec must give for it; name becomes the test's suffix
// through the naming lambda.
struct ExecCase {
    const char *name;
    const char *exec;
    const char *program;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ExecCase &c, std::ostream *os) { *os << c.name; }

class ExecProgramTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecProgramTest, FindsTheProgram)
{
    EXPECT_EQ(QString::fromUtf8(GetParam().program), DesktopEntry::programOfExec(QString::fromUtf8(GetParam().exec)));
}

// The cases expect these rules: the first word is the program and field codes like %U are dropped;
// quotes keep spaces and undo the escapes \" and \\; an env command, by name or by path, and its
// NAME=value words are skipped; tabs separate like spaces; an empty value gives an empty program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecProgramTest,
    ::testing::Values(ExecCase{"absolute_with_field_code", "/usr/bin/chromium %U", "/usr/bin/chromium"},
                      ExecCase{"bare_name", "firefox-esr", "firefox-esr"},
                      ExecCase{"quoted_path_with_spaces", R"("/opt/My Browsers/chromium" --incognito %U)", "/opt/My Browsers/chromium"},
                      ExecCase{"escapes_inside_quotes", R"("/opt/a\"b\\c/chromium" %U)", R"(/opt/a"b\c/chromium)"},
                      ExecCase{"env_prefix", "env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/chromium %U", "/snap/bin/chromium"},
                      ExecCase{"env_by_path", "/usr/bin/env A=1 B=2 vivaldi-stable", "vivaldi-stable"},
                      ExecCase{"tabs_and_leading_spaces", "  \tbrave-browser\t%U", "brave-browser"},
                      ExecCase{"empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// home is declared before the locator, so it exists first.
class DesktopEntryLocatorTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    DesktopEntryLocator locator{BrowserLayout::linuxDesktop()};
};

TEST_F(DesktopEntryLocatorTest, FindsBrowsersByTheProgramTheirEntryStarts)
{
    // Only this entry's Exec program, /usr/bin/chromium, ties it to kChromium; its path and icon
    // are what find must return.
    const QString chromium = home.addDesktopEntry(home.systemApplications(), QStringLiteral("chromium.desktop"),
                                                  QStringLiteral("/usr/bin/chromium %U"), QStringLiteral("chromium"));
    // Not one of Firefox's programs, though its name starts like one.
    home.addDesktopEntry(home.systemApplications(), QStringLiteral("firefox-launcher.desktop"),
                         QStringLiteral("firefox-launcher %u"), QStringLiteral("firefox"));
    // An entry that only mentions a browser in its arguments.
    home.addDesktopEntry(home.systemApplications(), QStringLiteral("opener.desktop"),
                         QStringLiteral("/usr/bin/xdg-open google-chrome"), QStringLiteral("opener"));

    // kFirefox and kChrome find nothing: firefox-launcher is another program, and in the opener
    // entry google-chrome is only an argument of xdg-open.
    EXPECT_EQ(InstalledApplication({chromium, QStringLiteral("chromium")}), locator.find(kChromium));
    EXPECT_EQ(std::nullopt, locator.find(kFirefox));
    EXPECT_EQ(std::nullopt, locator.find(kChrome));
    EXPECT_EQ(std::nullopt, locator.find(QStringLiteral("com.apple.Safari")));
    EXPECT_EQ(std::nullopt, locator.find(QStringLiteral("com.example.Unknown")));
}

TEST_F(DesktopEntryLocatorTest, UserEntriesTakePrecedenceAndHiddenOnesHide)
{
    home.addDesktopEntry(home.systemApplications(), QStringLiteral("chromium.desktop"), QStringLiteral("chromium"),
                         QStringLiteral("chromium"));
    const QString mine = home.addDesktopEntry(home.userApplications(), QStringLiteral("chromium.desktop"),
                                              QStringLiteral("chromium --ozone-platform=wayland"), QStringLiteral("/home/me/chromium.png"));
    home.addDesktopEntry(home.systemApplications(), QStringLiteral("firefox-esr.desktop"), QStringLiteral("firefox-esr"),
                         QStringLiteral("firefox-esr"));
    // A user entry with Hidden=true hides the visible system entry of the same file name, so
    // kFirefox finds nothing.
    test::writeFile(home.userApplications() + QStringLiteral("/firefox-esr.desktop"),
                    "[Desktop Entry]\nType=Application\nExec=firefox-esr\nHidden=true\n");

    EXPECT_EQ(InstalledApplication({mine, QStringLiteral("/home/me/chromium.png")}), locator.find(kChromium));
    EXPECT_EQ(std::nullopt, locator.find(kFirefox));
}

TEST_F(DesktopEntryLocatorTest, ReadsOnlyTheMainGroup)
{
    // Exec=chromium before any group and in the [Desktop Action browse] group must be ignored;
    // only the main group's Exec counts, here mail-client with spaces around the equals sign.
    test::writeFile(QDir(home.makeFolder(QStringLiteral("usr/share/applications"))).filePath(QStringLiteral("mail.desktop")),
                    "# comment\nExec=chromium\n[Desktop Entry]\nType=Application\nExec = mail-client\nIcon=mail\n"
                    "[Desktop Action browse]\nExec=chromium --app=mail\n");
    // In the file \s is the escape for a space, and Icon[de] must not replace Icon.
    test::writeFile(home.systemApplications() + QStringLiteral("/vivaldi.desktop"),
                    "[Desktop Entry]\nType=Application\nIcon=vivaldi\\sicon\nExec=vivaldi\\s%U\n"
                    "Icon[de]=vivaldi-de\n");
    home.addDesktopEntry(home.systemApplications() + QStringLiteral("/vendor"), QStringLiteral("brave.desktop"),
                         QStringLiteral("brave %U"), QStringLiteral("brave"));

    EXPECT_EQ(std::nullopt, locator.find(kChromium));
    // A subfolder's entries count too.
    EXPECT_EQ(QStringLiteral("brave"), locator.find(QStringLiteral("com.brave.Browser")).value_or(InstalledApplication{}).icon);
    // Values are unescaped; localized keys are not the key itself.
    EXPECT_EQ(QStringLiteral("vivaldi icon"), locator.find(QStringLiteral("com.vivaldi.Vivaldi")).value_or(InstalledApplication{}).icon);
}

TEST_F(DesktopEntryLocatorTest, FollowsLauncherLinksToAKnownProgram)
{
    const QString target = home.writeFile(QStringLiteral("opt/google/chrome/google-chrome"), "#!/bin/sh\n");
    const QString launcher = home.makeFolder(QStringLiteral("bin")) + QStringLiteral("/google-chrome-stable");
    ASSERT_TRUE(QFile::link(target, launcher));
    const QString entry = home.addDesktopEntry(home.systemApplications(), QStringLiteral("google-chrome.desktop"),
                                               launcher + QStringLiteral(" %U"), QStringLiteral("google-chrome"));

    EXPECT_EQ(InstalledApplication({entry, QStringLiteral("google-chrome")}), locator.find(kChrome));
}

TEST_F(DesktopEntryLocatorTest, SeesEntriesAddedAndRemovedBetweenLookups)
{
    // A miss first, then the same locator must see the new file and then its removal, so no result
    // is kept from an earlier call.
    EXPECT_EQ(std::nullopt, locator.find(kChromium));
    const QString entry = home.addDesktopEntry(home.systemApplications(), QStringLiteral("chromium.desktop"),
                                               QStringLiteral("chromium"), QStringLiteral("chromium"));
    EXPECT_EQ(entry, locator.find(kChromium).value_or(InstalledApplication{}).path);
    ASSERT_TRUE(QFile::remove(entry));
    EXPECT_EQ(std::nullopt, locator.find(kChromium));

    // Another home, other folders.
    test::TemporaryHome other;
    const QString otherEntry = other.addDesktopEntry(other.userApplications(), QStringLiteral("chromium.desktop"),
                                                     QStringLiteral("chromium"));
    // No icon is given, so the expected icon is an empty QString; the new home's folders are the
    // ones searched now.
    EXPECT_EQ(InstalledApplication({otherEntry, QString()}), locator.find(kChromium));
}

TEST_F(DesktopEntryLocatorTest, LinkLoopsInTheApplicationsFolderEndNothing)
{
    const QString folder = home.makeFolder(QStringLiteral("usr/share/applications"));
    // A folder link to itself and a file link to itself: the search must end and still find the
    // real entry beside them.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("/again")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/self.desktop"), folder + QStringLiteral("/self.desktop")));
    home.addDesktopEntry(folder, QStringLiteral("chromium.desktop"), QStringLiteral("chromium"));
    EXPECT_TRUE(locator.find(kChromium).has_value());
}

} // namespace
