#pragma once

#include "platform/FolderEventStream.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace plovermantle {

// Tells the program which files changed in the folders that hold the active
// profiles' bookmark files. Each batch of changes arrives once, `latency`
// after its first change, on the thread that started the watcher, as absolute
// paths in event order with repeats.
class FileWatcher {
public:
    using Callback = std::function<void(const QStringList &paths)>;

    static constexpr std::chrono::milliseconds kDefaultLatency{2000};

    explicit FileWatcher(QStringList paths, std::chrono::milliseconds latency = kDefaultLatency);
    // Stops the stream: no batch reaches a watcher that is gone.
    ~FileWatcher();

    FileWatcher(const FileWatcher &) = delete;
    FileWatcher &operator=(const FileWatcher &) = delete;

    const QStringList &pathsToWatch() const { return m_pathsToWatch; }

    const Callback &callback() const { return m_callback; }
    void setCallback(Callback callback);

    // Starts watching. A failure is silent and leaves the watcher without a
    // stream; a running watcher stays as it is.
    void start();
    void stop();
    bool isRunning() const { return m_stream != nullptr; }

private:
    void deliver(const QStringList &paths);

    QStringList m_pathsToWatch;
    std::chrono::milliseconds m_latency;
    Callback m_callback;
    std::unique_ptr<FolderEventStream> m_stream;
};

} // namespace plovermantle
