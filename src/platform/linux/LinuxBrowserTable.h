#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace plovermantle {

// The bundle identifier whose browser an executable of this exact name
// (case-sensitive) runs, as the Linux browser layout names them.
std::optional<QString> bundleIdForExecutable(std::string_view executableName);

} // namespace plovermantle
