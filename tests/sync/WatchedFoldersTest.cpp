/*
 * Tests watchedFolders and relevantPaths over profiles that carry only a bookmark file path.
 * watchedFolders turns the profiles into the folders to watch, each once and sorted. relevantPaths
 * filters file-system event paths down to those a profile's file or folder accounts for, keeping
 * the events' order and repeats.
 */
#include "sync/WatchedFolders.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// A profile config with nothing set but its bookmark file path.
BrowserConfigPtr profile(const QString &bookmarkFilePath)
{
    auto config = std::make_shared<BrowserConfig>();
    config->bookmarkFilePath = bookmarkFilePath;
    return config;
}

const QString kChromeDefault = QStringLiteral("/home/u/.config/google-chrome/Default/Bookmarks");
const QString kChromeSecond = QStringLiteral("/home/u/.config/google-chrome/Profile 1/Bookmarks");
const QString kFirefox = QStringLiteral("/home/u/.mozilla/firefox/ab12.default/places.sqlite");
const QString kSafari = QStringLiteral("/home/u/Library/Safari/Bookmarks.plist");

} // namespace

TEST(WatchedFoldersTest, FoldersAreSortedOnceEachWithoutTrailingSeparator)
{
    // kSafari appears twice and the input is unordered, yet four distinct folders come back
    // sorted; reversing the input gives the same list.
    const std::vector<BrowserConfigPtr> configs{profile(kSafari), profile(kChromeSecond), profile(kFirefox),
                                                profile(kChromeDefault), profile(kSafari)};
    const QStringList expected{QStringLiteral("/home/u/.config/google-chrome/Default"),
                               QStringLiteral("/home/u/.config/google-chrome/Profile 1"),
                               QStringLiteral("/home/u/.mozilla/firefox/ab12.default"),
                               QStringLiteral("/home/u/Library/Safari")};
    EXPECT_EQ(watchedFolders(configs), expected);

    std::vector<BrowserConfigPtr> reordered(configs.rbegin(), configs.rend());
    EXPECT_EQ(watchedFolders(reordered), expected);

    // A file directly under the top of the tree gives "/" itself, the one folder that keeps its
    // separator.
    EXPECT_EQ(watchedFolders({profile(QStringLiteral("/Bookmarks"))}), QStringList{QStringLiteral("/")});
    EXPECT_TRUE(watchedFolders({}).isEmpty());
}

TEST(WatchedFoldersTest, RelevantPathsKeepOnlyWhatAProfileExplains)
{
    const std::vector<BrowserConfigPtr> configs{profile(kChromeDefault), profile(kChromeSecond), profile(kFirefox),
                                                profile(kSafari),
                                                profile(QStringLiteral("/home/u/odd/custom-name.json"))};
    const QString chromeFolder = QStringLiteral("/home/u/.config/google-chrome/Default");
    const QString firefoxFolder = QStringLiteral("/home/u/.mozilla/firefox/ab12.default");
    struct Case {
        const char *name;
        QStringList events;
        QStringList expected;
    };
    // A folder event counts only when it is a profile's folder and that profile's file is named
    // Bookmarks, places.sqlite or Bookmarks.plist; for custom-name.json only the file itself
    // counts. Sibling files such as -wal, -shm and backups, other profile data, the folder above a
    // profile, and names that merely end like a bookmark file are all dropped.
    const Case cases[] = {
        {"a bookmark file itself", {kChromeDefault}, {kChromeDefault}},
        {"the second profile's file in its own folder", {kChromeSecond}, {kChromeSecond}},
        {"a folder that holds Bookmarks", {chromeFolder}, {chromeFolder}},
        {"a folder that holds places.sqlite", {firefoxFolder}, {firefoxFolder}},
        {"a folder that holds Bookmarks.plist", {QStringLiteral("/home/u/Library/Safari")},
         {QStringLiteral("/home/u/Library/Safari")}},
        {"a file of another name in its folder", {QStringLiteral("/home/u/odd/custom-name.json")},
         {QStringLiteral("/home/u/odd/custom-name.json")}},
        {"the folder of a file of another name", {QStringLiteral("/home/u/odd")}, {}},
        {"write-ahead log and shared memory", {kFirefox + "-wal", kFirefox + "-shm"}, {}},
        {"backup copies beside the file",
         {kChromeDefault + ".bak", kChromeDefault + ".backup.1", chromeFolder + "/Bookmarks.2024-01-01.backup"},
         {}},
        {"other profile data", {chromeFolder + "/History", firefoxFolder + "/favicons.sqlite"}, {}},
        {"the folder above a profile", {QStringLiteral("/home/u/.config/google-chrome")}, {}},
        {"a name ending like a bookmark file", {chromeFolder + "/OldBookmarks"}, {}},
        {"event order and repeats kept",
         {kFirefox, kFirefox + "-wal", kChromeDefault, kFirefox, chromeFolder},
         {kFirefox, kChromeDefault, kFirefox, chromeFolder}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relevantPaths(c.events, configs), c.expected);
    }
    // With no profiles, no event is relevant.
    EXPECT_TRUE(relevantPaths({kChromeDefault, chromeFolder}, {}).isEmpty());
}
