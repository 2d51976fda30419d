#include "platform/linux/InotifyEventStream.h"

#include <QFile>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace plovermantle {

namespace {

// What a browser's save can look like: an atomic replacement (a temporary
// file renamed over the bookmark file), a rewrite in place, a new or deleted
// file, or only a new modification time. The folder's own removal or
// renaming ends its watch and is reported under the folder's path.
constexpr uint32_t kEventMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO
    | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

std::unique_ptr<InotifyEventStream> InotifyEventStream::create(const QStringList &folders,
                                                               std::chrono::milliseconds latency,
                                                               BatchHandler handler)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    QHash<int, QString> folderByWatch;
    for (const QString &folder : folders) {
        const int watch = inotify_add_watch(fd, QFile::encodeName(folder).constData(), kEventMask);
        if (watch >= 0)
            folderByWatch.insert(watch, folder);
    }
    if (folderByWatch.isEmpty()) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InotifyEventStream>(
        new InotifyEventStream(fd, std::move(folderByWatch), latency, std::move(handler)));
}

InotifyEventStream::InotifyEventStream(int fd, QHash<int, QString> folderByWatch,
                                       std::chrono::milliseconds latency, BatchHandler handler)
    : m_fd(fd)
    , m_folderByWatch(std::move(folderByWatch))
    , m_handler(std::move(handler))
    , m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read))
{
    m_batchTimer.setSingleShot(true);
    // A batch is never handed over before its latency has passed.
    m_batchTimer.setTimerType(Qt::PreciseTimer);
    m_batchTimer.setInterval(latency);
    QObject::connect(&m_batchTimer, &QTimer::timeout, [this] { deliverBatch(); });
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

InotifyEventStream::~InotifyEventStream()
{
    m_notifier.reset();
    ::close(m_fd);
}

void InotifyEventStream::readEvents()
{
    const qsizetype batchSize = m_batch.size();
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (const char *cursor = buffer; cursor < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(cursor);
            cursor += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder may have changed.
                QStringList folders = m_folderByWatch.values();
                folders.sort();
                m_batch += folders;
                continue;
            }
            if (event->mask & IN_IGNORED) {
                m_folderByWatch.remove(event->wd);
                continue;
            }
            const auto folder = m_folderByWatch.constFind(event->wd);
            if (folder == m_folderByWatch.cend())
                continue;
            m_batch.append(event->len > 0 ? joinPath(*folder, QFile::decodeName(event->name)) : *folder);
        }
    }
    if (m_batch.size() > batchSize && !m_batchTimer.isActive())
        m_batchTimer.start();
}

void InotifyEventStream::deliverBatch()
{
    const QStringList batch = std::exchange(m_batch, {});
    // The handler may destroy this stream; it runs from a copy, last.
    const BatchHandler handler = m_handler;
    handler(batch);
}

} // namespace plovermantle
