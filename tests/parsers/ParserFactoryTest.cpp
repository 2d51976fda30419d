#include "parsers/ChromeParser.h"
#include "parsers/FirefoxParser.h"
#include "parsers/ParserFactory.h"
#include "parsers/SafariParser.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

BrowserConfig config(const QString &bundleId, const QString &profile = "Default")
{
    return BrowserConfig{bundleId + ":" + profile, bundleId, "B", profile, "/p/" + profile + "/file"};
}

TEST(ParserFactory, ChoosesByExactBundleIdentifier)
{
    const auto safari = makeParser(config("com.apple.Safari", "Work"));
    ASSERT_TRUE(dynamic_cast<SafariParser *>(safari.get()));
    EXPECT_EQ(static_cast<SafariParser *>(safari.get())->profileName(), "Work");
    EXPECT_EQ(safari->filePath(), "/p/Work/file");
    EXPECT_TRUE(dynamic_cast<FirefoxParser *>(makeParser(config("org.mozilla.firefox")).get()));
    for (const char *id : {"com.google.Chrome", "com.brave.Browser", "com.Apple.Safari", "ORG.mozilla.firefox", ""})
        EXPECT_TRUE(dynamic_cast<ChromeParser *>(makeParser(config(id)).get())) << id;
}

} // namespace
