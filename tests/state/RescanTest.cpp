/*
 * Tests rescanProfiles against a fake Linux home that the fixture fills with desktop entries,
 * Chrome's Local State and copied bookmark files. A rescan adds each found profile disabled and
 * without a set, and keeps stored profiles exactly as they are. It removes profiles that are no
 * longer found, and when such a profile was enabled it first drops its pending writes, trims its
 * diff targets and deletes the nodes no other profile holds. The tests also check
 * isFullDiskAccessGranted and the behaviour with an unreadable table or no context.
 */
#include "HubStateFixture.h"


using namespace plovermantle;
using namespace plovermantle::test;

namespace {

// A Linux home with Chrome (two named profiles) and Firefox (one profile)
// installed through desktop entries, holding real bookmark files.
class RescanTest : public HubStateTest {
protected:
    void SetUp() override
    {
        // The desktop entries are what make Chrome and Firefox ESR count as installed.
        home.addDesktopEntry(home.systemApplications(), "google-chrome.desktop", "/usr/bin/google-chrome %U");
        home.addDesktopEntry(home.systemApplications(), "firefox-esr.desktop", "/usr/bin/firefox-esr %u");
        // Local State maps the folder "Default" to the name "Person 1" and "Profile 1" to "Work";
        // the expected profile ids use these names rather than the folder names.
        home.writeFile(".config/google-chrome/Local State",
                       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
        chromeDefaultFile = addChromeProfile("Default");
        chromeWorkFile = addChromeProfile("Profile 1");
        const QString firefoxFolder = home.makeFolder(".mozilla/firefox/x1y2z3.default-esr");
        // The folder "x1y2z3.default-esr" is expected to give the profile name "default-esr".
        firefoxFile = copyData("firefox/places.sqlite", firefoxFolder, "places.sqlite");
    }

    // Returns the path of the copied Bookmarks file, which the tests expect as the profile's
    // bookmark path.
    QString addChromeProfile(const QString &folder)
    {
        return copyData("chromium/Bookmarks.json", home.makeFolder(".config/google-chrome/" + folder), "Bookmarks");
    }

    QString chromeDefaultFile;
    QString chromeWorkFile;
    QString firefoxFile;
};

TEST_F(RescanTest, AddsInstalledProfilesDisabledAndWithoutSet)
{
    // Ids are the bundle id, a colon and the profile name, for example "com.google.Chrome:Work".
    // The fields not given in the expected records keep their defaults, which means disabled and
    // with no set.
    model.rescanProfiles();

    const std::vector<BrowserConfig> expected = {
        {"com.google.Chrome:Person 1", kChrome, "Google Chrome", "Person 1", chromeDefaultFile},
        {"com.google.Chrome:Work", kChrome, "Google Chrome", "Work", chromeWorkFile},
        {"org.mozilla.firefox:default-esr", kFirefox, "Firefox", "default-esr", firefoxFile},
    };
    EXPECT_EQ(stored<BrowserConfig>(), expected);
    EXPECT_FALSE(model.isFullDiskAccessGranted()) << "no readable Safari bookmark file";

    // A second rescan must not duplicate or alter the profiles found by the first.
    model.rescanProfiles();
    EXPECT_EQ(stored<BrowserConfig>(), expected) << "a second rescan changes nothing";
}

TEST_F(RescanTest, KeepsStoredProfilesAsTheyAre)
{
    // A stored profile with an old path, browser name, set, observed state and sync time must come
    // through the rescan unchanged, with the newly found profiles placed after it.
    const auto work = addConfig(kChrome, "Work", true, "S", "/old/place/Bookmarks");
    work->browserName = "Old name";
    observe(*work, {"S:bookmark_bar:a"});
    work->lastSyncTime = clock.now();
    context.save();
    const BrowserConfig before = *work;

    model.rescanProfiles();

    const std::vector<BrowserConfig> configs = stored<BrowserConfig>();
    ASSERT_EQ(configs.size(), 3u);
    expectStoredAs(configs[0], before);
    EXPECT_EQ(configs[1].id, "com.google.Chrome:Person 1");
    EXPECT_EQ(configs[2].id, "org.mozilla.firefox:default-esr");
}

// "Gone" is enabled but no longer installed. Work still observes a, so b and c are orphaned, which
// matches the count of 2 in the log.
TEST_F(RescanTest, AVanishedEnabledProfileIsDisabledAndCleanedUpBeforeItGoes)
{
    for (const QString &name : QStringList{"a", "b", "c"})
        addNode("S:bookmark_bar:" + name, name, "S");
    const auto work = addConfig(kChrome, "Work", true, "S", chromeWorkFile);
    observe(*work, {"S:bookmark_bar:a"});
    const auto gone = addConfig(kChrome, "Gone", true, "S");
    observe(*gone, {"S:bookmark_bar:a", "S:bookmark_bar:b"});
    const auto firefox = addConfig(kFirefox, "default-esr", true, "T", firefoxFile);
    context.save();
    holdWrite(*gone);
    holdWrite(*firefox);
    model.addDiff(diff("Add: b", *gone, "S"));
    // This diff targets both Gone and the Firefox profile. After the rescan it must stay, with
    // only the Firefox target left, while "Add: b", which targets Gone alone, is removed.
    DiffRecord shared = diff("Reorder", *gone, "S");
    shared.targetBundleIds << kFirefox;
    shared.targetProfileNames << "default-esr";
    model.addDiff(shared);
    LogCapture log;

    model.rescanProfiles();
    deliverReports();

    QStringList ids;
    for (const BrowserConfig &config : stored<BrowserConfig>())
        ids << config.id;
    // Gone is removed, and the newly found "Person 1" is placed after the profiles that were
    // already stored.
    EXPECT_EQ(ids, QStringList({"com.google.Chrome:Work", "org.mozilla.firefox:default-esr",
                                "com.google.Chrome:Person 1"}));
    EXPECT_FALSE(isPending(*gone));
    EXPECT_TRUE(isPending(*firefox)) << "the other set's write stays";

    ASSERT_EQ(model.diffHistory().size(), 1);
    EXPECT_EQ(model.diffHistory()[0].bookmarkTitle, "Reorder");
    EXPECT_EQ(model.diffHistory()[0].targetBundleIds, QStringList({kFirefox}));
    EXPECT_EQ(model.diffHistory()[0].targetProfileNames, QStringList({"default-esr"}));

    std::vector<BookmarkNode> nodes = stored<BookmarkNode>();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, "S:bookmark_bar:a") << "what Work still holds stays";
    EXPECT_TRUE(log.contains("Cleaned 2 orphaned nodes after profile disable."));
}

TEST_F(RescanTest, AVanishedDisabledProfileGoesSilently)
{
    // A vanished disabled profile is removed (the three stored profiles are the installed ones),
    // but its nodes, held write and diff stay, and nothing is logged.
    addNode("S:bookmark_bar:a", "a", "S");
    const auto gone = addConfig(kChrome, "Gone", false, "S");
    context.save();
    holdWrite(*gone);
    model.addDiff(diff("Add: a", *gone, "S"));
    LogCapture log;

    model.rescanProfiles();

    EXPECT_EQ(stored<BrowserConfig>().size(), 3u);
    EXPECT_EQ(stored<BookmarkNode>().size(), 1u);
    EXPECT_TRUE(isPending(*gone));
    EXPECT_EQ(model.diffHistory().size(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RescanTest, AnUnreadableProfileTableAddsNothing)
{
    // With the profile table unreadable, the rescan must not throw, must stage no changes, and
    // reports no disk access.
    loseProfileTables();
    EXPECT_NO_THROW(model.rescanProfiles());
    EXPECT_FALSE(model.isFullDiskAccessGranted());
    EXPECT_FALSE(unreadableContext->hasChanges());
}

TEST_F(RescanTest, WithoutAStoreNothingHappens)
{
    // With no context nothing is stored, and the access flag reads true.
    model.setModelContext(nullptr);
    model.rescanProfiles();
    EXPECT_TRUE(model.isFullDiskAccessGranted());
    EXPECT_TRUE(stored<BrowserConfig>().empty());
}

} // namespace
