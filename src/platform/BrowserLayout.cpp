#include "platform/BrowserLayout.h"

namespace plovermantle {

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
    static const BrowserLayout layout = [] {
        const QString support = QStringLiteral("Library/Application Support/");
        BrowserLayout l;
        l.safariAppPath = QStringLiteral("/Applications/Safari.app");
        l.safariBookmarksFile = QStringLiteral("Library/Safari/Bookmarks.plist");
        l.chromiumBrowsers = {
            {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), support + QStringLiteral("Google/Chrome"), {}},
            {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave"), support + QStringLiteral("BraveSoftware/Brave-Browser"), {}},
            {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge"), support + QStringLiteral("Microsoft Edge"), {}},
            {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi"), support + QStringLiteral("Vivaldi"), {}},
            {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera"), support + QStringLiteral("com.operasoftware.Opera"), {}},
            {QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"), support + QStringLiteral("Chromium"), {}},
        };
        l.firefox = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), support + QStringLiteral("Firefox"), {}};
        l.firefoxProfilesFolder = QStringLiteral("Profiles");
        return l;
    }();
    return layout;
}

const BrowserLayout &BrowserLayout::linuxDesktop()
{
    static const BrowserLayout layout = [] {
        BrowserLayout l;
        // Safari does not exist on Linux: it is never installed.
        l.chromiumBrowsers = {
            {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome"), QStringLiteral(".config/google-chrome"),
             {QStringLiteral("chrome"), QStringLiteral("google-chrome")}},
            {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave"), QStringLiteral(".config/BraveSoftware/Brave-Browser"),
             {QStringLiteral("brave"), QStringLiteral("brave-browser")}},
            {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge"), QStringLiteral(".config/microsoft-edge"),
             {QStringLiteral("msedge"), QStringLiteral("microsoft-edge")}},
            {QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("Vivaldi"), QStringLiteral(".config/vivaldi"),
             {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-bin")}},
            {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("Opera"), QStringLiteral(".config/opera"),
             {QStringLiteral("opera")}},
            {QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"), QStringLiteral(".config/chromium"),
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
        };
        l.firefox = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), QStringLiteral(".mozilla/firefox"),
                     {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")}};
        return l;
    }();
    return layout;
}

} // namespace plovermantle
