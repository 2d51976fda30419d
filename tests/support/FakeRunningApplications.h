#pragma once

#include "platform/RunningApplications.h"

namespace plovermantle::test {

// Running applications as the test says; counts how often it was asked.
class FakeRunningApplications : public RunningApplications {
public:
    QSet<QString> runningBundleIds() override
    {
        ++scans;
        return running;
    }
    void setWatching(bool on) override { watching = on; }
    void quit() { emit applicationQuit(); }

    QSet<QString> running;
    bool watching = false;
    int scans = 0;
};

} // namespace plovermantle::test
