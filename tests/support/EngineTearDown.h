#pragma once

#include "base/Clock.h"
#include "sync/SyncEngine.h"

namespace plovermantle::test {

// Ends a test that ran `engine`: a pass still computing reads the clock and
// the test's files on the engine's thread, so the passes finish before the
// system clock is back and the fixture's members go.
inline void tearDownAfterPasses(SyncEngine &engine)
{
    engine.finishPasses();
    setClock(nullptr);
}

} // namespace plovermantle::test
