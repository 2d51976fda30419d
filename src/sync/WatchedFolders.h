#pragma once

#include "models/BrowserConfig.h"

#include <QStringList>
#include <vector>

namespace plovermantle {

// The folders that hold the profiles' bookmark files, without a trailing
// separator, sorted ascending and each once: what the file watcher watches.
QStringList watchedFolders(const std::vector<BrowserConfigPtr> &configs);

// The event paths, in order and with repeats, that name a profile's bookmark
// file, or a folder that holds one under its browser's file name
// ("Bookmarks", "Bookmarks.plist" or "places.sqlite"). Other files beside
// them (write-ahead logs, backup copies) are dropped.
QStringList relevantPaths(const QStringList &eventPaths, const std::vector<BrowserConfigPtr> &configs);

} // namespace plovermantle
