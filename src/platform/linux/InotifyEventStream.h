#pragma once

#include "platform/FolderEventStream.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace plovermantle {

// The folder event stream on Linux: one inotify instance with a watch per
// folder, read through a socket notifier on the creating thread's event loop.
// The batch timer runs only while a batch is pending, so an idle stream costs
// nothing.
class InotifyEventStream final : public FolderEventStream {
public:
    static std::unique_ptr<InotifyEventStream> create(const QStringList &folders,
                                                      std::chrono::milliseconds latency,
                                                      BatchHandler handler);
    ~InotifyEventStream() override;

private:
    InotifyEventStream(int fd, QHash<int, QString> folderByWatch, std::chrono::milliseconds latency,
                       BatchHandler handler);

    void readEvents();
    void deliverBatch();

    int m_fd;
    QHash<int, QString> m_folderByWatch;
    BatchHandler m_handler;
    QStringList m_batch;
    QTimer m_batchTimer;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace plovermantle
