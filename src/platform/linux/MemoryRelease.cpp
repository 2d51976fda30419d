#include "platform/MemoryRelease.h"

#include <malloc.h>

namespace plovermantle {

void releaseFreeMemory()
{
    // glibc keeps freed blocks in its arenas; trimming returns every whole
    // free page of them.
    malloc_trim(0);
}

} // namespace plovermantle
