/*
 * Picks a parser by an exact bundle-id match. Any other identifier, empty or unknown, gets the
 * Chrome-family parser, and only Safari's parser is given the profile name.
 */
#include "parsers/ParserFactory.h"

#include "base/BundleIds.h"

#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/SafariParser.h"

namespace plovermantle {

std::shared_ptr<BrowserParser> makeParser(const BrowserConfig &config)
{
    if (config.bundleId == BundleIds::kSafari)
        return std::make_shared<SafariParser>(config.bookmarkFilePath, config.profileName);
    if (config.bundleId == BundleIds::kFirefox)
        return std::make_shared<FirefoxParser>(config.bookmarkFilePath);
    return std::make_shared<ChromeParser>(config.bookmarkFilePath);
}

} // namespace plovermantle
