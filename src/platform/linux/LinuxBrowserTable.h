#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

namespace plovermantle {

// The browsers known on Linux: each bundle identifier with the names of the
// executables that run it.
struct LinuxBrowser {
    QString bundleId;
    QStringList executables;
};

const std::vector<LinuxBrowser> &linuxBrowsers();

// The bundle identifier whose browser an executable of this exact name
// (case-sensitive) runs.
std::optional<QString> bundleIdForExecutable(std::string_view executableName);

} // namespace plovermantle
