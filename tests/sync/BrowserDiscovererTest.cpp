/*
 * Checks how BrowserDiscoverer turns installed applications and browser data under a temporary
 * home into a list of bookmark profiles, and when it reports Safari access as granted.
 * DiscoveryTest builds one platform layout, installs applications through a FakeLocator on macOS
 * or desktop entries on Linux, writes profile files, then calls discover() with the locator that
 * matches the layout. Parameterised suites repeat the same checks across both layouts, across
 * Safari property-list shapes, across Chrome name sources, and across Firefox profile-group
 * databases. Each test reads the result only after all files are in place, and most also capture
 * the log and expect it to stay quiet or to hold exactly one line.
 */
#include "platform/ApplicationLocator.h"
#include "platform/BrowserLayout.h"
#include "platform/Platform.h"
#include "platform/linux/DesktopEntryLocator.h"
#include "sync/BrowserDiscoverer.h"

#include "Fifo.h"
#include "SafariTestFiles.h"
#include "TemporaryHome.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

using namespace plovermantle;

namespace {

// Bundle ids used as keys into the layout and the locator; kSafariLog is the start of the single
// log line a failed Safari read produces, and tests check the line is longer than it so a reason
// follows.
const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kBrave = QStringLiteral("com.brave.Browser");
const QString kEdge = QStringLiteral("com.microsoft.edgemac");
const QString kVivaldi = QStringLiteral("com.vivaldi.Vivaldi");
const QString kChromium = QStringLiteral("org.chromium.Chromium");
const QString kFirefox = QStringLiteral("org.mozilla.firefox");
const QString kSafariLog = QStringLiteral("Failed to read Safari Bookmarks.plist: ");

// Answers lookups from the apps map only, so a browser counts as installed on macOS exactly when
// install() has added its bundle id; any other id yields nullopt.
class FakeLocator : public ApplicationLocator {
public:
    std::optional<InstalledApplication> find(const QString &bundleId) override
    {
        const auto app = apps.constFind(bundleId);
        return app == apps.constEnd() ? std::nullopt : std::optional(*app);
    }
    QHash<QString, InstalledApplication> apps;
};

using GroupRow = std::pair<std::optional<QString>, std::optional<QString>>;

// Creates a Profiles table with nullable path and name columns and inserts one row per pair,
// binding SQL NULL for an absent value. CREATE TABLE has no IF NOT EXISTS, so calling this twice
// on the same file throws.
void writeProfileGroup(const QString &path, const std::vector<GroupRow> &rows)
{
    SQLite::Database database(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec("CREATE TABLE Profiles (id INTEGER PRIMARY KEY, path TEXT, name TEXT, avatar TEXT)");
    SQLite::Statement insert(database, "INSERT INTO Profiles (path, name) VALUES (?, ?)");
    for (const auto &[profilePath, name] : rows) {
        if (profilePath)
            insert.bind(1, profilePath->toStdString());
        else
            insert.bind(1);
        if (name)
            insert.bind(2, name->toStdString());
        else
            insert.bind(2);
        insert.exec();
        // Clears the executed statement so the next row can bind and run again; without it the
        // second exec would not insert.
        insert.reset();
    }
}

// Keeps the discovery order, so comparing these lists also checks the order of profiles.
QStringList namesOf(const std::vector<DiscoveredProfile> &profiles)
{
    QStringList names;
    for (const DiscoveredProfile &profile : profiles)
        names.append(profile.profileName);
    return names;
}

enum class Layout { macOS, linuxDesktop };

// A temporary home folder with browser data written into one platform's layout.
class DiscoveryTest : public ::testing::Test {
protected:
    // Members are declared home, kind, layout, fakeApps, desktopEntries, so layout exists before
    // desktopEntries is built from it and home exists before the body uses filePath.
    explicit DiscoveryTest(Layout kind = Layout::macOS)
        : kind(kind)
        , layout(kind == Layout::macOS ? BrowserLayout::macOS() : BrowserLayout::linuxDesktop())
        , desktopEntries(layout)
    {
        // Safari's bundle lies in the temporary home, so tests control whether it exists.
        if (kind == Layout::macOS)
            layout.safariAppPath = home.filePath(QStringLiteral("Applications/Safari.app"));
    }

    // Installs the application: a desktop entry on Linux, a bundle on macOS.
    QString install(const QString &bundleId)
    {
        // Expects bundleId to be listed in the layout, since the entry is used without a check.
        const BrowserEntry *browser = layout.browser(bundleId);
        if (kind == Layout::linuxDesktop) {
            // The last executable name becomes the desktop file name, the command and the icon: a
            // program "p" gives "p.desktop" running "/usr/bin/p %U".
            const QString program = browser->executables.last();
            return home.addDesktopEntry(home.systemApplications(), program + QStringLiteral(".desktop"),
                                        QStringLiteral("/usr/bin/") + program + QStringLiteral(" %U"), program);
        }
        // On macOS nothing is written to disk; the path only has to match what FakeLocator
        // returns, and expected profiles use this returned path as their appPath.
        const QString path = QStringLiteral("/Applications/") + browser->browserName + QStringLiteral(".app");
        fakeApps.apps.insert(bundleId, {path, browser->browserName});
        return path;
    }

    // Safari counts as installed only when this folder exists at layout.safariAppPath, which the
    // constructor pointed inside the temporary home.
    void installSafari() { home.makeFolder(QStringLiteral("Applications/Safari.app")); }

    // Chooses the locator that matches the layout so the same test body runs on both platforms.
    BrowserDiscoverer::Discovery discover()
    {
        if (kind == Layout::linuxDesktop)
            return BrowserDiscoverer::discover(layout, desktopEntries);
        return BrowserDiscoverer::discover(layout, fakeApps);
    }

    QString safariBookmarks() const { return home.filePath(QStringLiteral("Library/Safari/Bookmarks.plist")); }
    // The layout's data folder is relative, so it is resolved under the temporary home.
    QString dataFolder(const QString &bundleId) const { return home.filePath(layout.browser(bundleId)->dataFolder); }

    QString profileFolder(const QString &bundleId, const QString &folder) const
    {
        // cleanPath folds segments such as "..", so a folder like "../Escape" gives the same path
        // the discoverer would reach.
        return QDir::cleanPath(dataFolder(bundleId) + u'/' + folder);
    }

    // A Chrome-family profile folder holding a real "Bookmarks" file; returns that file's path.
    QString addChromiumProfile(const QString &bundleId, const QString &folder) const
    {
        const QString path = profileFolder(bundleId, folder);
        QDir().mkpath(path);
        // The file is copied into the profile folder under the name "Bookmarks", and its path is
        // what expected profiles use as bookmarkFilePath.
        return test::copyData(QStringLiteral("chromium/Bookmarks.json"), path, QStringLiteral("Bookmarks"));
    }

    QString firefoxProfilesFolder() const
    {
        const QString data = dataFolder(kFirefox);
        // An empty firefoxProfilesFolder means profile folders sit directly in the data folder;
        // otherwise they sit one level below it.
        return layout.firefoxProfilesFolder.isEmpty() ? data : data + u'/' + layout.firefoxProfilesFolder;
    }

    // A Firefox profile folder holding a real "places.sqlite"; returns that file's path.
    QString addFirefoxProfile(const QString &folder) const
    {
        const QString path = firefoxProfilesFolder() + u'/' + folder;
        QDir().mkpath(path);
        return test::copyData(QStringLiteral("firefox/places.sqlite"), path, QStringLiteral("places.sqlite"));
    }

    QString profileGroups() const
    {
        // The "Profile Groups" folder is created here, so callers can write group databases into
        // it straight away.
        const QString path = dataFolder(kFirefox) + QStringLiteral("/Profile Groups");
        QDir().mkpath(path);
        return path;
    }

    test::TemporaryHome home;
    Layout kind;
    BrowserLayout layout;
    FakeLocator fakeApps;
    DesktopEntryLocator desktopEntries;
};

// Runs each test once per Layout value, passing the parameter to the base constructor so layout
// and locator follow it.
class LayoutDiscoveryTest : public DiscoveryTest, public ::testing::WithParamInterface<Layout> {
protected:
    LayoutDiscoveryTest()
        : DiscoveryTest(GetParam())
    {
    }

    // Data of every browser on disk, whether or not it is installed.
    void writeBrowserData()
    {
        // Writes every browser's data, including some that are never installed and profiles that
        // should be skipped, so the tests can check that installation and the presence of a
        // bookmark file decide what gets listed.
        test::copyData(QStringLiteral("safari/profiles-Bookmarks.plist"), home.makeFolder(QStringLiteral("Library/Safari")),
                       QStringLiteral("Bookmarks.plist"));

        // Profile 2 has a blank name and so gets its name from auth_account; Profile 3 is listed
        // in info_cache but its folder holds no Bookmarks file, so it is not expected in the
        // result.
        home.writeFile(layout.browser(kChrome)->dataFolder + QStringLiteral("/Local State"),
                       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"},)"
                       R"("Profile 2":{"name":""},"Profile 3":{"name":"No bookmarks"}}},"browser":{}})");
        addChromiumProfile(kChrome, QStringLiteral("Default"));
        addChromiumProfile(kChrome, QStringLiteral("Profile 1"));
        addChromiumProfile(kChrome, QStringLiteral("Profile 2"));
        home.writeFile(layout.browser(kChrome)->dataFolder + QStringLiteral("/Profile 2/auth_account"),
                       R"({"full_name":"Ann Example","email":"ann@example.com"})");
        QDir().mkpath(profileFolder(kChrome, QStringLiteral("Profile 3")));

        // kVivaldi gets data but is never installed, and kEdge is installed without data; neither
        // appears in the expected list.
        addChromiumProfile(kBrave, QStringLiteral("Default"));
        addChromiumProfile(kVivaldi, QStringLiteral("Default"));
        home.writeFile(layout.browser(kChromium)->dataFolder + QStringLiteral("/Local State"),
                       R"({"profile":{"info_cache":{"Default":{"name":"Default"}}}})");
        addChromiumProfile(kChromium, QStringLiteral("Default"));
        // The account JSON sits between other bytes, so the name is taken from the braced object
        // inside the file rather than from the file as a whole.
        home.writeFile(layout.browser(kChromium)->dataFolder + QStringLiteral("/Default/auth_account"),
                       "\x01\x02header{\"full_name\":\"Chris Chromium\"}\ntrailer");

        // Group database paths are relative to the data folder, so on layouts with a profiles
        // subfolder the key must include it.
        const QString firefoxKeyPrefix = layout.firefoxProfilesFolder.isEmpty() ? QString() : layout.firefoxProfilesFolder + u'/';
        writeProfileGroup(profileGroups() + QStringLiteral("/group.sqlite"),
                          {{firefoxKeyPrefix + QStringLiteral("abc.default-release"), QStringLiteral("Main")}});
        addFirefoxProfile(QStringLiteral("abc.default-release"));
        // xyz1.default has no group row, so its name comes from the folder: the text after the
        // first dot, "default". Later, empty.profile lacks places.sqlite and is skipped.
        addFirefoxProfile(QStringLiteral("xyz1.default"));
        addFirefoxProfile(QStringLiteral("plain"));
        QDir().mkpath(firefoxProfilesFolder() + QStringLiteral("/empty.profile"));
        test::writeFile(dataFolder(kFirefox) + QStringLiteral("/profiles.ini"), "[General]\n");
    }
};

// Data for every browser is on disk, yet with nothing installed discovery lists no profile,
// withholds Safari access, and logs nothing.
TEST_P(LayoutDiscoveryTest, NothingInstalledListsNothing)
{
    writeBrowserData();
    test::LogCapture log;
    const BrowserDiscoverer::Discovery found = discover();
    EXPECT_TRUE(found.profiles.empty());
    EXPECT_FALSE(found.isSafariAccessGranted);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The expected order is Safari first, then the Chrome-family browsers in layout order, then
// Firefox, with each browser's profiles following their folder names alphabetically.
TEST_P(LayoutDiscoveryTest, ListsProfilesInOrderWithTheirNames)
{
    writeBrowserData();
    installSafari();
    const QString chromeApp = install(kChrome);
    const QString braveApp = install(kBrave);
    install(kEdge);
    const QString chromiumApp = install(kChromium);
    const QString firefoxApp = install(kFirefox);

    std::vector<DiscoveredProfile> expected;
    if (kind == Layout::macOS) {
        const QString safari = QStringLiteral("com.apple.Safari");
        for (const QString &name : QStringList{"Default", "Work", "Personal"})
            expected.push_back({safari, QStringLiteral("Safari"), name, safariBookmarks(), layout.safariAppPath});
    }
    const auto chromium = [&](const QString &bundleId, const QString &name, const QString &folder, const QString &app) {
        expected.push_back({bundleId, layout.browser(bundleId)->browserName, name,
                            profileFolder(bundleId, folder) + QStringLiteral("/Bookmarks"), app});
    };
    chromium(kChrome, QStringLiteral("Person 1"), QStringLiteral("Default"), chromeApp);
    chromium(kChrome, QStringLiteral("Work"), QStringLiteral("Profile 1"), chromeApp);
    chromium(kChrome, QStringLiteral("Ann Example"), QStringLiteral("Profile 2"), chromeApp);
    chromium(kBrave, QStringLiteral("Default"), QStringLiteral("Default"), braveApp);
    chromium(kChromium, QStringLiteral("Chris Chromium"), QStringLiteral("Default"), chromiumApp);
    const auto firefox = [&](const QString &name, const QString &folder) {
        expected.push_back({kFirefox, QStringLiteral("Firefox"), name,
                            firefoxProfilesFolder() + u'/' + folder + QStringLiteral("/places.sqlite"), firefoxApp});
    };
    firefox(QStringLiteral("Main"), QStringLiteral("abc.default-release"));
    firefox(QStringLiteral("plain"), QStringLiteral("plain"));
    firefox(QStringLiteral("default"), QStringLiteral("xyz1.default"));

    test::LogCapture log;
    const BrowserDiscoverer::Discovery found = discover();
    EXPECT_EQ(expected, found.profiles);
    // Safari exists only in the macOS layout, so access is granted only there.
    EXPECT_EQ(kind == Layout::macOS, found.isSafariAccessGranted);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Gives gtest readable parameter names in its failure output.
void PrintTo(Layout layout, std::ostream *os) { *os << (layout == Layout::macOS ? "macOS" : "linuxDesktop"); }

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutDiscoveryTest, ::testing::Values(Layout::macOS, Layout::linuxDesktop),
                         [](const auto &info) { return info.param == Layout::macOS ? "macOS" : "linuxDesktop"; });

// One Safari scenario: whether the bundle exists, what sits at Bookmarks.plist, the expected
// profile names, the access flag, and the expected log line.
struct SafariCase {
    const char *name;
    bool installed;
    // Null: no bookmark file; "<folder>": a folder in its place (it cannot be read).
    const char *content;
    QStringList expectedNames;
    bool granted;
    // Null: no log line; otherwise the line, or its start when it ends with "*".
    const char *logLine;
};

void PrintTo(const SafariCase &c, std::ostream *os) { *os << c.name; }

class SafariDiscoveryTest : public DiscoveryTest, public ::testing::WithParamInterface<SafariCase> {};

TEST_P(SafariDiscoveryTest, ListsSafariProfiles)
{
    const SafariCase &c = GetParam();
    if (c.installed)
        installSafari();
    // "<folder>" and "<fixture>" are markers; any other non-null content is written as-is, so ""
    // gives an empty file rather than no file.
    if (c.content && QByteArray(c.content) == "<folder>")
        home.makeFolder(QStringLiteral("Library/Safari/Bookmarks.plist"));
    else if (c.content && QByteArray(c.content) == "<fixture>")
        test::copyData(QStringLiteral("safari/profiles-Bookmarks.plist"), home.makeFolder(QStringLiteral("Library/Safari")),
                       QStringLiteral("Bookmarks.plist"));
    else if (c.content)
        home.writeFile(QStringLiteral("Library/Safari/Bookmarks.plist"), c.content);

    test::LogCapture log;
    const BrowserDiscoverer::Discovery found = discover();
    EXPECT_EQ(c.expectedNames, namesOf(found.profiles));
    for (const DiscoveredProfile &profile : found.profiles) {
        EXPECT_EQ(QStringLiteral("com.apple.Safari"), profile.bundleId);
        EXPECT_EQ(safariBookmarks(), profile.bookmarkFilePath);
        EXPECT_EQ(layout.safariAppPath, profile.appPath);
    }
    EXPECT_EQ(c.granted, found.isSafariAccessGranted);
    // A pattern ending in "*" matches by prefix, because the reason for an unreadable folder comes
    // from the system and is not fixed.
    if (!c.logLine) {
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    } else {
        ASSERT_EQ(1, log.lines().size());
        const QString expected = QString::fromUtf8(c.logLine);
        if (expected.endsWith(u'*'))
            EXPECT_TRUE(log.lines().first().startsWith(expected.chopped(1))) << log.lines().first().toStdString();
        else
            EXPECT_EQ(expected, log.lines().first());
        // Guards against a log line that stops at the prefix and gives no reason.
        EXPECT_GT(log.lines().first().size(), kSafariLog.size()) << log.lines().first().toStdString();
    }
}

const char *const kPlistHead = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";

// An unreadable path lists nothing, while a readable file that is not a property list still lists
// "Default" and withholds access. A valid property list of an unexpected shape lists only
// "Default" and grants access.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafariDiscoveryTest,
    ::testing::Values(
        SafariCase{"named_profiles_in_file_order", true, "<fixture>", {"Default", "Work", "Personal"}, true, nullptr},
        SafariCase{"not_installed", false, "<fixture>", {}, false, nullptr},
        SafariCase{"no_bookmark_file", true, nullptr, {}, false, nullptr},
        SafariCase{"unreadable_bookmark_file", true, "<folder>", {}, false, "Failed to read Safari Bookmarks.plist: *"},
        SafariCase{"not_a_property_list", true, "{ this is not a property list", {"Default"}, false,
                   "Failed to read Safari Bookmarks.plist: The data is not a property list"},
        SafariCase{"empty_file", true, "", {"Default"}, false,
                   "Failed to read Safari Bookmarks.plist: The data is not a property list"},
        SafariCase{"root_is_an_array", true,
                   R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array/></plist>)", {"Default"}, true, nullptr},
        SafariCase{"children_not_an_array", true,
                   R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Children</key><string>Work</string></dict></plist>)",
                   {"Default"}, true, nullptr},
        SafariCase{"children_with_a_non_dictionary", true,
                   R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Children</key><array>)"
                   R"(<dict><key>Title</key><string>Work</string><key>WebBookmarkType</key><string>WebBookmarkTypeList</string></dict>)"
                   R"(<string>stray</string></array></dict></plist>)",
                   {"Default"}, true, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Reuses the shared set of malformed property lists that the bookmark reader also rejects.
class SafariDiscoveryBadFiles : public DiscoveryTest, public ::testing::WithParamInterface<test::safari::BadPlist> {};

// Discovery reads Safari's file with the same limits as the bookmark reader.
TEST_P(SafariDiscoveryBadFiles, ListOnlyTheDefaultProfile)
{
    installSafari();
    home.writeFile(QStringLiteral("Library/Safari/Bookmarks.plist"), GetParam().bytes());
    test::LogCapture log;
    const BrowserDiscoverer::Discovery found = discover();
    EXPECT_EQ(namesOf(found.profiles), QStringList{QStringLiteral("Default")});
    EXPECT_FALSE(found.isSafariAccessGranted);
    ASSERT_EQ(1, log.lines().size());
    // Every bad file must give a single log line that starts with the Safari prefix and carries a
    // reason after it.
    EXPECT_TRUE(log.lines().first().startsWith(kSafariLog)) << log.lines().first().toStdString();
    EXPECT_GT(log.lines().first().size(), kSafariLog.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SafariDiscoveryBadFiles, ::testing::ValuesIn(test::safari::badPlists()),
                         [](const auto &info) { return std::string(info.param.name); });

// The access flag is worked out again on every discover call, so deleting the file clears both the
// profiles and the flag.
TEST_F(DiscoveryTest, SafariFlagClearsWhenItsFileGoesAway)
{
    installSafari();
    test::copyData(QStringLiteral("safari/profiles-Bookmarks.plist"), home.makeFolder(QStringLiteral("Library/Safari")),
                   QStringLiteral("Bookmarks.plist"));
    ASSERT_TRUE(discover().isSafariAccessGranted);
    QFile::remove(safariBookmarks());
    const BrowserDiscoverer::Discovery found = discover();
    EXPECT_TRUE(found.profiles.empty());
    EXPECT_FALSE(found.isSafariAccessGranted);
}

// One Chrome profile folder: whether it gets a Bookmarks file, and the raw auth_account bytes if
// any.
struct ChromeProfile {
    const char *folder;
    bool hasBookmarks;
    const char *authAccount; // null: no file
};

// A Chrome naming scenario: the raw Local State text, the profile folders to create, and the names
// expected in order.
struct ChromeNameCase {
    const char *name;
    const char *localState; // null: no file
    std::vector<ChromeProfile> profiles;
    QStringList expectedNames;
};

void PrintTo(const ChromeNameCase &c, std::ostream *os) { *os << c.name; }

class ChromeNameTest : public DiscoveryTest, public ::testing::WithParamInterface<ChromeNameCase> {};

// Every listed folder is created even without bookmarks, so a case can tell a missing folder from
// a folder with no Bookmarks file.
TEST_P(ChromeNameTest, NamesProfiles)
{
    const ChromeNameCase &c = GetParam();
    install(kChrome);
    if (c.localState)
        test::writeFile(home.makeFolder(layout.browser(kChrome)->dataFolder) + QStringLiteral("/Local State"), c.localState);
    for (const ChromeProfile &profile : c.profiles) {
        const QString folder = profileFolder(kChrome, QString::fromUtf8(profile.folder));
        QDir().mkpath(folder);
        if (profile.hasBookmarks)
            addChromiumProfile(kChrome, QString::fromUtf8(profile.folder));
        if (profile.authAccount)
            test::writeFile(folder + QStringLiteral("/auth_account"), profile.authAccount);
    }
    EXPECT_EQ(c.expectedNames, namesOf(discover().profiles));
}

// A profile named "Default" is treated like a blank one, so the account's full_name may replace
// it.
const char *const kNamedDefault = R"({"profile":{"info_cache":{"Default":{"name":"Default"}}}})";
const char *const kNamedBlank = R"({"profile":{"info_cache":{"Default":{"name":" \t "}}}})";

// Without a readable Local State only the Default folder is listed. Info_cache entries that are
// not objects, or names that are not text, are skipped. A blank or "Default" name falls back to a
// usable account full_name, otherwise to "Default". Surrounding spaces in real names are kept, and
// entries that leave the data folder are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChromeNameTest,
    ::testing::Values(
        ChromeNameCase{"no_local_state_default_folder", nullptr, {{"Default", true, nullptr}}, {"Default"}},
        ChromeNameCase{"no_local_state_no_default_folder", nullptr, {{"Profile 1", true, nullptr}}, {}},
        ChromeNameCase{"local_state_not_json", "{\"profile\":", {{"Default", true, nullptr}, {"Profile 1", true, nullptr}},
                       {"Default"}},
        ChromeNameCase{"info_cache_with_a_non_object", R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"},"Profile 2":3}}})",
                       {{"Default", true, nullptr}, {"Profile 1", true, nullptr}}, {"Default"}},
        ChromeNameCase{"profile_not_an_object", R"({"profile":[{"info_cache":{}}]})", {{"Default", true, nullptr}}, {"Default"}},
        ChromeNameCase{"name_missing_or_not_text",
                       R"({"profile":{"info_cache":{"Profile 1":{"name":7},"Profile 2":{},"Profile 3":{"name":"Kept"}}}})",
                       {{"Profile 1", true, nullptr}, {"Profile 2", true, nullptr}, {"Profile 3", true, nullptr}}, {"Kept"}},
        ChromeNameCase{"listed_profile_without_bookmarks",
                       R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"},"Profile 2":{"name":"Home"}}}})",
                       {{"Profile 1", false, nullptr}, {"Profile 2", true, nullptr}}, {"Home"}},
        ChromeNameCase{"account_name_inside_other_bytes", kNamedDefault,
                       {{"Default", true, "v1\x01junk{\"full_name\":\"Ann \\u00c5sa\",\"given_name\":\"Ann\"}\r\nend"}},
                       {QString::fromUtf8("Ann \xc3\x85sa")}},
        ChromeNameCase{"account_name_empty", kNamedDefault, {{"Default", true, R"({"full_name":""})"}}, {"Default"}},
        ChromeNameCase{"account_name_missing", kNamedBlank, {{"Default", true, R"({"email":"a@example.com"})"}}, {"Default"}},
        ChromeNameCase{"account_file_absent_blank_name", kNamedBlank, {{"Default", true, nullptr}}, {"Default"}},
        ChromeNameCase{"account_not_json", kNamedDefault, {{"Default", true, "{full_name: Ann}"}}, {"Default"}},
        ChromeNameCase{"account_braces_reversed", kNamedDefault, {{"Default", true, "}\"full_name\":\"Ann\"{"}}, {"Default"}},
        ChromeNameCase{"account_name_only_spaces", kNamedBlank, {{"Default", true, R"({"full_name":"   "})"}}, {"Default"}},
        ChromeNameCase{"account_ignored_for_a_real_name", R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})",
                       {{"Default", true, R"({"full_name":"Ann"})"}}, {"Person 1"}},
        ChromeNameCase{"spaces_around_a_name_kept", R"({"profile":{"info_cache":{"Default":{"name":"  Work  "}}}})",
                       {{"Default", true, nullptr}}, {"  Work  "}},
        ChromeNameCase{"two_profiles_named_default", R"({"profile":{"info_cache":{"Default":{"name":"Default"},"Profile 1":{"name":""}}}})",
                       {{"Default", true, nullptr}, {"Profile 1", true, nullptr}}, {"Default", "Default"}},
        ChromeNameCase{"folder_names_that_leave_the_data_folder",
                       R"({"profile":{"info_cache":{"../Escape":{"name":"Out"},"..":{"name":"Up"},"Profile 1":{"name":"In"}}}})",
                       {{"../Escape", true, nullptr}, {"Profile 1", true, nullptr}}, {"In"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Group databases are read in file-name order, so b.sqlite's "Renamed" wins over a.sqlite. Files
// that are not databases, lack a Profiles table, sit in a subfolder, or do not end in ".sqlite"
// are ignored. Rows with a null path, or pointing to a missing folder, add nothing.
TEST_F(DiscoveryTest, FirefoxNamesFromProfileGroupsAndFolders)
{
    install(kFirefox);
    const QString groups = profileGroups();
    writeProfileGroup(groups + QStringLiteral("/a.sqlite"),
                      {{QStringLiteral("Profiles/abc.default-release"), QStringLiteral("Main")},
                       {std::nullopt, QStringLiteral("No path")},
                       {QStringLiteral("Profiles/xyz1.default"), std::nullopt},
                       {QStringLiteral("Profiles/gone"), QStringLiteral("Gone")}});
    // A later database wins over an earlier one.
    writeProfileGroup(groups + QStringLiteral("/b.sqlite"), {{QStringLiteral("Profiles/abc.default-release"), QStringLiteral("Renamed")}});
    test::writeFile(groups + QStringLiteral("/c.sqlite"), "not a database at all");
    {
        SQLite::Database other(QFile::encodeName(groups + QStringLiteral("/d.sqlite")).toStdString(),
                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE Groups (path TEXT, name TEXT)");
    }
    QDir().mkpath(groups + QStringLiteral("/sub"));
    writeProfileGroup(groups + QStringLiteral("/sub/e.sqlite"), {{QStringLiteral("Profiles/plain"), QStringLiteral("Nested")}});
    writeProfileGroup(groups + QStringLiteral("/names.db"), {{QStringLiteral("Profiles/plain"), QStringLiteral("Not sqlite")}});

    addFirefoxProfile(QStringLiteral("abc.default-release"));
    addFirefoxProfile(QStringLiteral("xyz1.default"));
    addFirefoxProfile(QStringLiteral("plain"));
    // A profile nested one folder deeper is not listed, and neither is no-places.default, which
    // has no places.sqlite.
    addFirefoxProfile(QStringLiteral("nested/inner.default"));
    const QString profiles = firefoxProfilesFolder();
    QDir().mkpath(profiles + QStringLiteral("/no-places.default"));
    // "loop" links to itself and "self" links to the profiles folder, so a walk that followed
    // links would never end; the expected list shows both are passed over.
    QFile::link(profiles + QStringLiteral("/loop"), profiles + QStringLiteral("/loop"));
    QFile::link(QStringLiteral("."), profiles + QStringLiteral("/self"));

    const std::vector<DiscoveredProfile> found = discover().profiles;
    EXPECT_EQ(QStringList({"Renamed", "plain", "default"}), namesOf(found));
    for (const DiscoveredProfile &profile : found) {
        EXPECT_EQ(kFirefox, profile.bundleId);
        EXPECT_EQ(QStringLiteral("Firefox"), profile.browserName);
        // Each profile carries the macOS path that install() gave Firefox, since this fixture uses
        // the macOS layout.
        EXPECT_EQ(QStringLiteral("/Applications/Firefox.app"), profile.appPath);
    }
}

// A FIFO where a file is read waits for a writer; discovery never waits.
TEST_F(DiscoveryTest, FifosAreNotReadAndHoldNothingUp)
{
    // Each file discovery might open is a FIFO here, and endsWithoutWaiting passes only if none of
    // these paths is opened and left waiting.
    installSafari();
    home.makeFolder(QStringLiteral("Library/Safari"));
    const test::Fifo safari(safariBookmarks());
    install(kChrome);
    addChromiumProfile(kChrome, QStringLiteral("Default"));
    const test::Fifo localState(dataFolder(kChrome) + QStringLiteral("/Local State"));
    const test::Fifo account(profileFolder(kChrome, QStringLiteral("Default")) + QStringLiteral("/auth_account"));
    install(kFirefox);
    addFirefoxProfile(QStringLiteral("abc.default-release"));
    const test::Fifo group(profileGroups() + QStringLiteral("/group.sqlite"));

    test::LogCapture log;
    BrowserDiscoverer::Discovery found;
    EXPECT_TRUE(test::endsWithoutWaiting([&] { found = discover(); },
                                         {safari.path(), localState.path(), account.path(), group.path()}));
    // With Local State and the account unreadable, Chrome's profile is named "Default", and with
    // the group database unreadable, Firefox's name comes from its folder.
    EXPECT_EQ(QStringList({"Default", "default-release"}), namesOf(found.profiles));
    EXPECT_FALSE(found.isSafariAccessGranted);
    // Only Safari's read logs a failure; the skipped Chrome and Firefox FIFOs leave no log line.
    EXPECT_EQ(log.lines(), QStringList({kSafariLog + QStringLiteral("it is a FIFO, not a regular file")}));
}

// A plain file in place of the Profiles folder means no profile is listed, even though a group row
// names one.
TEST_F(DiscoveryTest, UnreadableFirefoxFoldersListNothing)
{
    install(kFirefox);
    writeProfileGroup(profileGroups() + QStringLiteral("/group.sqlite"), {{QStringLiteral("Profiles/a.default"), QStringLiteral("A")}});
    test::writeFile(dataFolder(kFirefox) + QStringLiteral("/Profiles"), "a file where the profiles folder belongs");
    EXPECT_TRUE(discover().profiles.empty());
}

// Uses the running platform's default layout and locator, which here resolve through desktop
// entries and Linux folders in the temporary home.
TEST(BrowserDiscovererPlatform, RunningPlatformUsesDesktopEntriesAndLinuxFolders)
{
    test::TemporaryHome home;
    const QString entry = home.addDesktopEntry(home.systemApplications(), QStringLiteral("chromium.desktop"),
                                               QStringLiteral("/usr/bin/chromium %U"), QStringLiteral("chromium"));
    const QString bookmarks = test::copyData(QStringLiteral("chromium/Bookmarks.json"),
                                             home.makeFolder(QStringLiteral(".config/chromium/Default")), QStringLiteral("Bookmarks"));
    // Not installed: its data folder alone lists nothing.
    test::copyData(QStringLiteral("firefox/places.sqlite"), home.makeFolder(QStringLiteral(".mozilla/firefox/abc.default-release")));

    const std::vector<DiscoveredProfile> expected = {
        {kChromium, QStringLiteral("Chromium"), QStringLiteral("Default"), bookmarks, entry}};
    const BrowserDiscoverer::Discovery found = BrowserDiscoverer::discover();
    EXPECT_EQ(expected, found.profiles);
    EXPECT_FALSE(found.isSafariAccessGranted);
    const std::optional<InstalledApplication> chromium = applicationLocator().find(kChromium);
    ASSERT_TRUE(chromium);
    // The locator takes the icon from the desktop entry's last field, "chromium".
    EXPECT_EQ(QStringLiteral("chromium"), chromium->icon);
    EXPECT_FALSE(applicationLocator().find(kFirefox));
    EXPECT_FALSE(applicationLocator().find(QStringLiteral("com.example.Unknown")));
}

} // namespace
