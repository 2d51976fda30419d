/*
 * Holds the folder list and latency until start() creates the platform folder-event stream, whose
 * batches reach the current callback through deliver(); stop() or destruction drops the stream.
 */
#include "sync/FileWatcher.h"

#include <utility>

namespace plovermantle {

FileWatcher::FileWatcher(QStringList paths, std::chrono::milliseconds latency)
    : m_pathsToWatch(std::move(paths))
    , m_latency(latency)
{
}

FileWatcher::~FileWatcher() = default;

void FileWatcher::setCallback(Callback callback)
{
    m_callback = std::move(callback);
}

void FileWatcher::start()
{
    // A second start() keeps the existing stream.
    if (m_stream)
        return;
    m_stream = createFolderEventStream(m_pathsToWatch, m_latency,
                                       [this](const QStringList &paths) { deliver(paths); });
}

void FileWatcher::stop()
{
    m_stream.reset();
}

void FileWatcher::deliver(const QStringList &paths)
{
    // The callback may stop or destroy this watcher; it runs from a copy.
    if (const Callback callback = m_callback)
        callback(paths);
}

} // namespace plovermantle
