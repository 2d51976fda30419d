#include "TestSupport.h"
#include "base/Clock.h"
#include "base/FingerprintCache.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plovermantle;

namespace {

// Two writes within one tick of the file system's clock leave the same size
// and times. So a file whose times were that recent when it was hashed is
// hashed again at every look; once its times lie well before a hashing, its
// size and times tell whether it changed.
TEST(FingerprintCacheTest, AFileIsHashedAgainUntilItsTimesHaveSettled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks");
    test::writeFile(path, QByteArray(2'000'000, 'x'));
    const QDateTime changed = QFileInfo(path).metadataChangeTime();
    FingerprintCache cache(1, 2);
    const auto bytesReadByLook = [&] {
        const qint64 before = test::bytesRead();
        EXPECT_TRUE(cache.of({path}));
        return test::bytesRead() - before;
    };

    struct Case {
        const char *name;
        qint64 secondsAfterTheWrite;
        bool readAgain;
    };
    const Case cases[] = {{"just written", 1, true}, {"a while ago", 60, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock(changed.addSecs(c.secondsAfterTheWrite));
        setClock(&clock);
        bytesReadByLook();
        EXPECT_EQ(bytesReadByLook() >= 2'000'000, c.readAgain);
        setClock(nullptr);
    }
}

} // namespace
