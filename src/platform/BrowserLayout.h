#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace plovermantle {

// One supported browser: where it keeps its profiles and how its programs are named.
struct BrowserEntry {
    QString bundleId;
    QString browserName;
    // The data folder, relative to the home folder.
    QString dataFolder;
    // Names of the browser's programs (launchers and binaries) on this platform.
    QStringList executables;
};

// Where the supported browsers live on one platform. Paths are relative to the
// home folder unless said otherwise.
struct BrowserLayout {
    // Absolute path of Safari's application bundle; empty where Safari never exists.
    QString safariAppPath;
    QString safariBookmarksFile;
    // The Chrome-family browsers, in the order they are scanned.
    std::vector<BrowserEntry> chromiumBrowsers;
    BrowserEntry firefox;
    // The folder holding Firefox's profile folders, relative to its data
    // folder; empty when the profile folders lie directly in the data folder.
    QString firefoxProfilesFolder;

    // Whether Safari can exist here at all.
    bool hasSafari() const { return !safariAppPath.isEmpty(); }

    // The entry of a bundle identifier, or null for an unknown one.
    const BrowserEntry *browser(const QString &bundleId) const;

    static const BrowserLayout &macOS();
    static const BrowserLayout &linuxDesktop();
};

} // namespace plovermantle
