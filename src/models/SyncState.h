#pragma once

namespace plovermantle {

// The user's choice of what syncing does; persisted as the integer.
enum class SyncState { stopped = 0, readOnly = 1, active = 2 };

} // namespace plovermantle
