#pragma once

#include "platform/FolderEventStream.h"

#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace plovermantle {

// The folder event stream on Linux: one inotify instance with a watch per
// folder, read through a socket notifier on the creating thread's event loop.
// The batch timer runs only while a batch is pending, so an idle stream costs
// nothing. A folder that is removed or moved away (a profile restored from a
// copy, a browser reset) is watched again once a folder of its name is back:
// until then its nearest existing parent is watched for its return.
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
    void lose(int watch);
    // Watches each missing folder that is back, and the nearest existing
    // parent of each that is not.
    void watchMissingFolders();

    int m_fd;
    QHash<int, QString> m_folderByWatch;
    QSet<QString> m_missing;
    // Watches of parents that a missing folder may come back into.
    QHash<int, QString> m_parentByWatch;
    BatchHandler m_handler;
    QStringList m_batch;
    QTimer m_batchTimer;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace plovermantle
