#pragma once

namespace plovermantle {

struct BrowserLayout;
class ApplicationLocator;

// The platform services of the running system. Each system's folder (linux/)
// defines them in one file, with the factories declared beside their
// interfaces: createFolderEventStream() and createRunningApplications().
// createTrayHostWatcher() and the watcher it makes stand in a file of their
// own, which the build links with the widgets: the window system's client
// library stays out of the core. The build compiles the running system's
// folder only.
const BrowserLayout &browserLayout();
ApplicationLocator &applicationLocator();

} // namespace plovermantle
