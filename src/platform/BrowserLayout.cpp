/*
 * Describes, for macOS and for a Linux desktop, where each supported browser keeps its data and
 * what its programs are called, and finds an entry by bundle identifier. Each layout is built
 * once, on its first call, into a function-local static, so every later call shares that one
 * object and the returned reference stays valid for the rest of the program. browser() returns
 * pointers into the layout's own members, so they live as long as the layout does.
 */
#include "platform/BrowserLayout.h"

#include "base/BundleIds.h"

namespace plovermantle {

// Firefox is checked first, then the Chrome family in list order, so if two entries shared an
// identifier the first would win. The pointer refers into this layout.
const BrowserEntry *BrowserLayout::browser(const QString &bundleId) const
{
    if (firefox.bundleId == bundleId)
        return &firefox;
    for (const BrowserEntry &entry : chromiumBrowsers) {
        if (entry.bundleId == bundleId)
            return &entry;
    }
    return nullptr;
}

const BrowserLayout &BrowserLayout::macOS()
{
    // The lambda runs once; C++ makes the initialisation of a function-local static thread-safe,
    // so concurrent first calls still build one layout.
    static const BrowserLayout layout = [] {
        // Every macOS data folder lies under this prefix in the home folder, e.g.
        // Library/Application Support/Google/Chrome for Chrome.
        const QString support = QStringLiteral("Library/Application Support/");
        BrowserLayout l;
        l.safariAppPath = QStringLiteral("/Applications/Safari.app");
        l.safariBookmarksFile = QStringLiteral("Library/Safari/Bookmarks.plist");
        // The macOS entries name no executables ({}); only the Linux layout lists program names.
        l.chromiumBrowsers = {
            {BundleIds::kChrome, QStringLiteral("Google Chrome"), support + QStringLiteral("Google/Chrome"), {}},
            {BundleIds::kBrave, QStringLiteral("Brave"), support + QStringLiteral("BraveSoftware/Brave-Browser"), {}},
            {BundleIds::kEdge, QStringLiteral("Microsoft Edge"), support + QStringLiteral("Microsoft Edge"), {}},
            {BundleIds::kVivaldi, QStringLiteral("Vivaldi"), support + QStringLiteral("Vivaldi"), {}},
            {BundleIds::kOpera, QStringLiteral("Opera"), support + QStringLiteral("com.operasoftware.Opera"), {}},
            {BundleIds::kChromium, QStringLiteral("Chromium"), support + QStringLiteral("Chromium"), {}},
        };
        // Firefox keeps its profile folders one level down, in the Profiles folder set just below.
        l.firefox = {BundleIds::kFirefox, QStringLiteral("Firefox"), support + QStringLiteral("Firefox"), {}};
        l.firefoxProfilesFolder = QStringLiteral("Profiles");
        return l;
    }();
    return layout;
}

const BrowserLayout &BrowserLayout::linuxDesktop()
{
    static const BrowserLayout layout = [] {
        // safariAppPath stays empty, so hasSafari() is false, and firefoxProfilesFolder stays
        // empty, so Firefox profiles lie directly in .mozilla/firefox.
        BrowserLayout l;
        // Safari does not exist on Linux: it is never installed.
        l.chromiumBrowsers = {
            {BundleIds::kChrome, QStringLiteral("Google Chrome"), QStringLiteral(".config/google-chrome"),
             {QStringLiteral("chrome"), QStringLiteral("google-chrome")}},
            {BundleIds::kBrave, QStringLiteral("Brave"), QStringLiteral(".config/BraveSoftware/Brave-Browser"),
             {QStringLiteral("brave"), QStringLiteral("brave-browser")}},
            {BundleIds::kEdge, QStringLiteral("Microsoft Edge"), QStringLiteral(".config/microsoft-edge"),
             {QStringLiteral("msedge"), QStringLiteral("microsoft-edge")}},
            {BundleIds::kVivaldi, QStringLiteral("Vivaldi"), QStringLiteral(".config/vivaldi"),
             {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-bin")}},
            {BundleIds::kOpera, QStringLiteral("Opera"), QStringLiteral(".config/opera"),
             {QStringLiteral("opera")}},
            {BundleIds::kChromium, QStringLiteral("Chromium"), QStringLiteral(".config/chromium"),
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
        };
        // Each name in a list counts as this browser; DesktopEntryLocator and
        // bundleIdForExecutable both map these names back to the entry.
        l.firefox = {BundleIds::kFirefox, QStringLiteral("Firefox"), QStringLiteral(".mozilla/firefox"),
                     {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")}};
        return l;
    }();
    return layout;
}

} // namespace plovermantle
