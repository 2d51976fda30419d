#include "base/Clock.h"

namespace plovermantle {

namespace {
const SystemClock systemClock;
const Clock *installed = nullptr;
} // namespace

const Clock &clock()
{
    return installed ? *installed : systemClock;
}

QDateTime now()
{
    return clock().now();
}

void setClock(const Clock *replacement)
{
    installed = replacement;
}

} // namespace plovermantle
