#include "parsers/ParserFactory.h"

#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/SafariParser.h"

namespace plovermantle {

std::shared_ptr<BrowserParser> makeParser(const BrowserConfig &config)
{
    if (config.bundleId == QLatin1String("com.apple.Safari"))
        return std::make_shared<SafariParser>(config.bookmarkFilePath, config.profileName);
    if (config.bundleId == QLatin1String("org.mozilla.firefox"))
        return std::make_shared<FirefoxParser>(config.bookmarkFilePath);
    return std::make_shared<ChromeParser>(config.bookmarkFilePath);
}

} // namespace plovermantle
