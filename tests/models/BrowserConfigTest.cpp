/*
 * Checks that a BrowserConfig built from its five identifying texts starts disabled, with no
 * profile set, sync time or observed state.
 */
#include "models/BrowserConfig.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(BrowserConfig, StartsDisabledWithoutSetOrHistory)
{
    const BrowserConfig config{"org.mozilla.firefox:default", "org.mozilla.firefox", "Firefox", "default", "/p"};
    EXPECT_FALSE(config.isEnabled);
    EXPECT_FALSE(config.profileSetId);
    EXPECT_FALSE(config.lastSyncTime);
    EXPECT_FALSE(config.observedStateData);
}

} // namespace
