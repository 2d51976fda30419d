#pragma once

#include <QString>

namespace plovermantle {

// The folder where this process keeps its temporary copies of browser files
// (a Firefox database holds the user's whole history). It lies in the
// program's own data folder, in "read-copies", which only the user can
// enter; each process has a folder of its own there, which it marks as
// alive with a lock while it runs. The first copy a process makes removes
// the folders of processes that ended without removing theirs (killed),
// and the folder goes with the process.
class CopyFolder {
public:
    // The folder of this process, made (and the stale ones removed) when
    // needed; empty with the reason in `error` when it can't be made.
    static QString path(QString &error);

    // The folder under which every process keeps its own; empty when the
    // program has no data folder.
    static QString parentPath();
};

} // namespace plovermantle
