/*
 * Supplies the Linux platform services: the Linux desktop layout, a desktop-entry application
 * locator, and the factories for inotify folder streams and the running-applications service.
 */
#include "platform/ApplicationLocator.h"
#include "platform/BrowserLayout.h"
#include "platform/FolderEventStream.h"
#include "platform/Platform.h"
#include "platform/RunningApplications.h"
#include "platform/linux/DesktopEntryLocator.h"
#include "platform/linux/InotifyEventStream.h"
#include "platform/linux/ProcRunningApplications.h"

namespace plovermantle {

const BrowserLayout &browserLayout()
{
    return BrowserLayout::linuxDesktop();
}

ApplicationLocator &applicationLocator()
{
    // One locator for the whole program, built on first use. Its index is kept between calls, so
    // later lookups cost only stat calls until a folder changes.
    static DesktopEntryLocator locator(BrowserLayout::linuxDesktop());
    return locator;
}

std::unique_ptr<FolderEventStream> createFolderEventStream(const QStringList &folders,
                                                           std::chrono::milliseconds latency,
                                                           FolderEventStream::BatchHandler handler)
{
    // Null when inotify cannot start or none of the folders can be watched.
    return InotifyEventStream::create(folders, latency, std::move(handler));
}

std::unique_ptr<RunningApplications> createRunningApplications(QObject *parent)
{
    // Each call makes a new service.
    return std::make_unique<ProcRunningApplications>(parent);
}

} // namespace plovermantle
