#pragma once

#include "models/BrowserConfig.h"
#include "parsers/BrowserParser.h"

#include <memory>

namespace plovermantle {

// The parser of a profile's bookmark file, chosen by its browser's bundle
// identifier (exact text): Safari, Firefox, or else the Chrome family.
std::shared_ptr<BrowserParser> makeParser(const BrowserConfig &config);

} // namespace plovermantle
