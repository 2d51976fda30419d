/*
 * Chooses the running-applications service at compile time: on Linux it is
 * ProcRunningApplications, and other systems fail to build.
 */
#include "platform/RunningApplications.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "platform/linux/ProcRunningApplications.h"
#else
#error "No running-applications service for this system"
#endif

namespace plovermantle {

std::unique_ptr<RunningApplications> createRunningApplications(QObject *parent)
{
    return std::make_unique<ProcRunningApplications>(parent);
}

} // namespace plovermantle
