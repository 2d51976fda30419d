#include "base/Clock.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace plovermantle;

namespace {

// A pass reads the clock on the engine's thread while the main thread moves
// a test's clock or puts another in its place: every read gives one of the
// times those clocks showed, and none goes wrong.
TEST(ClockTest, AnotherThreadReadsItWhileItMovesAndIsReplaced)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    ManualClock moving(start);
    const ManualClock still(start.addYears(-1));
    setClock(&moving);

    // Relaxed, so that only the clock itself orders the two threads.
    std::atomic<int> reads = 0;
    std::atomic<bool> done = false;
    int outside = 0;
    std::thread reader([&] {
        do {
            const QDateTime time = now();
            if (time < still.now() || time > QDateTime::currentDateTimeUtc())
                ++outside;
            reads.fetch_add(1, std::memory_order_relaxed);
        } while (!done.load(std::memory_order_relaxed));
    });
    // The reader reads on while the clocks move and change.
    const int readsBefore = reads.load(std::memory_order_relaxed);
    for (int step = 0; reads.load(std::memory_order_relaxed) - readsBefore < 2000; ++step) {
        moving.advance(0.001);
        setClock(step % 3 == 0 ? &still : step % 3 == 1 ? nullptr : &moving);
    }
    done.store(true, std::memory_order_relaxed);
    reader.join();
    setClock(nullptr);

    EXPECT_EQ(outside, 0);
}

} // namespace
