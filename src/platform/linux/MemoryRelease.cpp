#include "platform/MemoryRelease.h"

#include <malloc.h>

#include <atomic>
#include <thread>

namespace plovermantle {

void releaseFreeMemory()
{
    // glibc keeps freed blocks in its arenas; trimming returns every whole
    // free page of them. On a large heap that takes long enough to be felt,
    // so a thread of its own does it, one trimming at a time.
    static std::atomic<bool> trimming{false};
    if (trimming.exchange(true))
        return;
    std::thread([] {
        malloc_trim(0);
        trimming = false;
    }).detach();
}

} // namespace plovermantle
