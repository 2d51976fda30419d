/*
 * Checks that TextPool::share makes equal strings use one stored copy, that prune drops texts only
 * the pool still holds, and that a later equal text joins the copy that survived.
 */
#include "base/TextPool.h"

#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

TEST(TextPoolTest, EqualTextsShareOneCopyUntilNoOneHoldsThem)
{
    TextPool pool;
    QString first = QString("https://example.com/") + "a long address";
    QString second = QString("https://example.com/") + "a long address";
    // Built at run time, so the two start out in separate buffers.
    ASSERT_FALSE(first.isSharedWith(second));
    pool.share(first);
    pool.share(second);
    EXPECT_TRUE(first.isSharedWith(second));
    EXPECT_EQ(second, "https://example.com/a long address");

    QString gone = QString("held by no one") + " but the pool";
    pool.share(gone);
    gone.clear();
    pool.prune();
    EXPECT_EQ(pool.size(), 1) << "only the text still held stays";
    QString again = QString("https://example.com/") + "a long address";
    pool.share(again);
    EXPECT_TRUE(again.isSharedWith(first));
}

} // namespace
