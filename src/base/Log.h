#pragma once

#include <QString>
#include <functional>

namespace plovermantle {

// Writes one line of the program's log to standard output, flushed at once.
void logLine(const QString &line);

// Replaces where log lines go (tests capture them); an empty sink restores
// standard output. Returns the previous sink.
using LogSink = std::function<void(const QString &)>;
LogSink setLogSink(LogSink sink);

} // namespace plovermantle
