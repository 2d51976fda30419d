#include "base/Clock.h"

#include <atomic>

namespace plovermantle {

namespace {
const SystemClock systemClock;
// Read on the engine's thread while a pass computes.
std::atomic<const Clock *> installed = nullptr;
} // namespace

const Clock &clock()
{
    const Clock *current = installed.load(std::memory_order_acquire);
    return current ? *current : systemClock;
}

QDateTime now()
{
    return clock().now();
}

void setClock(const Clock *replacement)
{
    installed.store(replacement, std::memory_order_release);
}

} // namespace plovermantle
