#pragma once

#include "platform/RunningApplications.h"

#include <memory>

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

// A fake for a write queue to own; `kept` points at it so the test can set it.
inline std::unique_ptr<RunningApplications> keptFake(FakeRunningApplications *&kept)
{
    auto fake = std::make_unique<FakeRunningApplications>();
    kept = fake.get();
    return fake;
}

} // namespace plovermantle::test
