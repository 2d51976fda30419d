#pragma once

#include "platform/TrayHostWatcher.h"

namespace plovermantle::test {

// A tray host that starts when the test says so.
class StandInTrayHosts : public TrayHostWatcher {
public:
    void hostStarts() { emit trayHostStarted(); }
};

} // namespace plovermantle::test
