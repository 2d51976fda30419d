#include "platform/linux/LinuxBrowserTable.h"

#include <string>
#include <unordered_map>

namespace plovermantle {

const std::vector<LinuxBrowser> &linuxBrowsers()
{
    static const std::vector<LinuxBrowser> browsers{
        {"com.google.Chrome", {"chrome", "google-chrome"}},
        {"com.brave.Browser", {"brave", "brave-browser"}},
        {"com.microsoft.edgemac", {"msedge", "microsoft-edge"}},
        {"com.vivaldi.Vivaldi", {"vivaldi", "vivaldi-bin"}},
        {"com.operasoftware.Opera", {"opera"}},
        {"org.chromium.Chromium", {"chromium", "chromium-browser"}},
        {"org.mozilla.firefox", {"firefox", "firefox-esr", "firefox-bin"}},
        {"com.apple.Safari", {}},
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
