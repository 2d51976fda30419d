#include "platform/linux/InotifyEventStream.h"

#include <QFile>
#include <QFileInfo>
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
// A parent's watch only listens for a folder appearing in it; added to any
// watch the same folder already has.
constexpr uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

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
    QSet<QString> missing;
    for (const QString &folder : folders) {
        const int watch = inotify_add_watch(fd, QFile::encodeName(folder).constData(), kEventMask);
        if (watch >= 0)
            folderByWatch.insert(watch, folder);
        else
            missing.insert(folder);
    }
    if (folderByWatch.isEmpty()) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<InotifyEventStream> stream(
        new InotifyEventStream(fd, std::move(folderByWatch), latency, std::move(handler)));
    stream->m_missing = std::move(missing);
    stream->watchMissingFolders();
    return stream;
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
    bool folderLostOrBack = false;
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
                // Events were lost: every folder may have changed, or gone.
                QStringList folders = m_folderByWatch.values();
                folders.sort();
                m_batch += folders;
                folderLostOrBack = true;
                continue;
            }
            if (m_parentByWatch.contains(event->wd)) {
                if (event->mask & IN_IGNORED)
                    m_parentByWatch.remove(event->wd);
                const bool folderAppeared = (event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR);
                if (folderAppeared || (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)))
                    folderLostOrBack = true;
            }
            const auto folder = m_folderByWatch.constFind(event->wd);
            if (folder == m_folderByWatch.cend())
                continue;
            if (event->mask & IN_IGNORED) {
                lose(event->wd);
                folderLostOrBack = true;
                continue;
            }
            m_batch.append(event->len > 0 ? joinPath(*folder, QFile::decodeName(event->name)) : *folder);
            if (event->mask & IN_MOVE_SELF) {
                // The watch would follow the folder to its new name; the
                // profile's path is what matters.
                inotify_rm_watch(m_fd, event->wd);
                lose(event->wd);
                folderLostOrBack = true;
            }
        }
    }
    if (folderLostOrBack)
        watchMissingFolders();
    if (m_batch.size() > batchSize && !m_batchTimer.isActive())
        m_batchTimer.start();
}

void InotifyEventStream::lose(int watch)
{
    m_missing.insert(m_folderByWatch.take(watch));
}

void InotifyEventStream::watchMissingFolders()
{
    QSet<QString> parents;
    for (auto it = m_missing.begin(); it != m_missing.end();) {
        const int watch = inotify_add_watch(m_fd, QFile::encodeName(*it).constData(), kEventMask);
        if (watch >= 0) {
            m_folderByWatch.insert(watch, *it);
            // Whatever the folder came back with is news.
            m_batch.append(*it);
            it = m_missing.erase(it);
            continue;
        }
        for (QString parent = QFileInfo(*it).path();; parent = QFileInfo(parent).path()) {
            const int parentWatch = inotify_add_watch(m_fd, QFile::encodeName(parent).constData(), kParentMask);
            if (parentWatch >= 0) {
                m_parentByWatch.insert(parentWatch, parent);
                parents.insert(parent);
                break;
            }
            if (parent == QFileInfo(parent).path())
                break;
        }
        ++it;
    }
    // Parents no missing folder waits for are let go, unless they are
    // watched folders themselves.
    for (auto it = m_parentByWatch.begin(); it != m_parentByWatch.end();) {
        if (parents.contains(it.value())) {
            ++it;
            continue;
        }
        if (!m_folderByWatch.contains(it.key()))
            inotify_rm_watch(m_fd, it.key());
        it = m_parentByWatch.erase(it);
    }
}

void InotifyEventStream::deliverBatch()
{
    const QStringList batch = std::exchange(m_batch, {});
    // The handler may destroy this stream; it runs from a copy, last.
    const BatchHandler handler = m_handler;
    handler(batch);
}

} // namespace plovermantle
