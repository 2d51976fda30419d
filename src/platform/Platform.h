#pragma once

namespace plovermantle {

struct BrowserLayout;
class ApplicationLocator;

// The platform services of the running system (one implementation per system).
const BrowserLayout &browserLayout();
ApplicationLocator &applicationLocator();

} // namespace plovermantle
