/*
 * Answers which browser an executable name belongs to, using the program names in the Linux
 * browser layout.
 */
#include "platform/linux/LinuxBrowserTable.h"

#include "platform/BrowserLayout.h"

#include <string>
#include <unordered_map>

namespace plovermantle {

std::optional<QString> bundleIdForExecutable(std::string_view executableName)
{
    // Keyed by bytes: names come straight from /proc, once per process and poll.
    static const auto byExecutable = [] {
        std::unordered_map<std::string, QString> map;
        const BrowserLayout &layout = BrowserLayout::linuxDesktop();
        const auto add = [&](const BrowserEntry &browser) {
            for (const QString &executable : browser.executables)
                map.emplace(executable.toStdString(), browser.bundleId);
        };
        for (const BrowserEntry &browser : layout.chromiumBrowsers)
            add(browser);
        add(layout.firefox);
        return map;
    }();
    // An exact, case-sensitive match; the name is copied into a std::string for the lookup.
    const auto found = byExecutable.find(std::string(executableName));
    if (found == byExecutable.end())
        return std::nullopt;
    return found->second;
}

} // namespace plovermantle
