/*
 * Sends each log line to a replaceable sink held in one function-local static, or straight to
 * standard output when that sink is empty.
 */
#include "base/Log.h"

#include <cstdio>

namespace plovermantle {

namespace {
LogSink &currentSink()
{
    static LogSink sink;
    return sink;
}
} // namespace

void logLine(const QString &line)
{
    if (const auto &sink = currentSink()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    // Written raw, not through printf, so a '%' in a line prints as is.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LogSink setLogSink(LogSink sink)
{
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace plovermantle
