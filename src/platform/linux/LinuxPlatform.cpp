#include "platform/ApplicationLocator.h"
#include "platform/BrowserLayout.h"
#include "platform/Platform.h"
#include "platform/linux/DesktopEntryLocator.h"

namespace plovermantle {

const BrowserLayout &browserLayout()
{
    return BrowserLayout::linuxDesktop();
}

ApplicationLocator &applicationLocator()
{
    static DesktopEntryLocator locator(BrowserLayout::linuxDesktop());
    return locator;
}

} // namespace plovermantle
