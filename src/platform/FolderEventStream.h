#pragma once

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace plovermantle {

// A running notification of changes to the direct entries of some folders.
// Events are gathered into batches: a batch is handed over `latency` after
// its first event, on the thread that created the stream, as absolute paths
// in event order (repeats kept). A change that concerns a watched folder as a
// whole (the folder itself changed, or events were lost) names the folder.
// Destroying the stream stops it; no batch arrives afterwards.
class FolderEventStream {
public:
    using BatchHandler = std::function<void(const QStringList &paths)>;

    virtual ~FolderEventStream() = default;

    FolderEventStream(const FolderEventStream &) = delete;
    FolderEventStream &operator=(const FolderEventStream &) = delete;

protected:
    FolderEventStream() = default;
};

// Creates and starts the stream of the running system over `folders`. Null
// when the system refuses it or none of the folders can be watched.
std::unique_ptr<FolderEventStream> createFolderEventStream(const QStringList &folders,
                                                           std::chrono::milliseconds latency,
                                                           FolderEventStream::BatchHandler handler);

} // namespace plovermantle
