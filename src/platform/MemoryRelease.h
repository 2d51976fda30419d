#pragma once

namespace plovermantle {

// Hands the memory the program has freed back to the system. A pass over
// large profiles frees much more than it keeps; without this the process
// would stay at its peak size while idle.
void releaseFreeMemory();

} // namespace plovermantle
