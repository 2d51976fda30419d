#pragma once

#include <QString>

namespace plovermantle::test {

// The titles a bookmark file of the browser `bundleId` holds, joined by "|",
// found without the backup step's own checks: a Firefox database must open,
// pass SQLite's quick check and hold the places tables; the other formats
// must read through their parser. Empty when the file does not read so.
QString bookmarkTitles(const QString &bundleId, const QString &path);

} // namespace plovermantle::test
