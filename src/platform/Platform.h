#pragma once

namespace plovermantle {

struct BrowserLayout;
class ApplicationLocator;

// The platform services of the running system. Each system's folder (linux/)
// defines them in one file, with the factories declared beside their
// interfaces: createFolderEventStream(), createRunningApplications() and
// createTrayHostWatcher(). The build compiles the running system's folder only.
const BrowserLayout &browserLayout();
ApplicationLocator &applicationLocator();

} // namespace plovermantle
