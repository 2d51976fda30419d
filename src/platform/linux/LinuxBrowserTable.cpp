#include "platform/linux/LinuxBrowserTable.h"

#include "base/BundleIds.h"

#include <string>
#include <unordered_map>

namespace plovermantle {

const std::vector<LinuxBrowser> &linuxBrowsers()
{
    static const std::vector<LinuxBrowser> browsers{
        {BundleIds::kChrome, {"chrome", "google-chrome"}},
        {BundleIds::kBrave, {"brave", "brave-browser"}},
        {BundleIds::kEdge, {"msedge", "microsoft-edge"}},
        {BundleIds::kVivaldi, {"vivaldi", "vivaldi-bin"}},
        {BundleIds::kOpera, {"opera"}},
        {BundleIds::kChromium, {"chromium", "chromium-browser"}},
        {BundleIds::kFirefox, {"firefox", "firefox-esr", "firefox-bin"}},
        {BundleIds::kSafari, {}},
    };
    return browsers;
}

std::optional<QString> bundleIdForExecutable(std::string_view executableName)
{
    // Keyed by bytes: names come straight from /proc, once per process and poll.
    static const auto byExecutable = [] {
        std::unordered_map<std::string, QString> map;
        for (const auto &browser : linuxBrowsers())
            for (const auto &executable : browser.executables)
                map.emplace(executable.toStdString(), browser.bundleId);
        return map;
    }();
    const auto found = byExecutable.find(std::string(executableName));
    if (found == byExecutable.end())
        return std::nullopt;
    return found->second;
}

} // namespace plovermantle
