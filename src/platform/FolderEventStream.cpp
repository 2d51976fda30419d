/*
 * Picks the folder event stream of the running system at compile time: on Linux every stream is an
 * inotify one, and any other system stops the build.
 */
#include "platform/FolderEventStream.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "platform/linux/InotifyEventStream.h"
#else
#error "No folder event stream for this system"
#endif

namespace plovermantle {

std::unique_ptr<FolderEventStream> createFolderEventStream(const QStringList &folders,
                                                           std::chrono::milliseconds latency,
                                                           FolderEventStream::BatchHandler handler)
{
    // A null from create() passes straight through.
    return InotifyEventStream::create(folders, latency, std::move(handler));
}

} // namespace plovermantle
