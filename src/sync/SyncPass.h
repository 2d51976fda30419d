#pragma once

#include "sync/ReadCache.h"
#include "sync/SyncPassInput.h"
#include "sync/SyncPassResult.h"
#include "sync/SyncTreeRules.h"

#include <QHash>
#include <QString>

namespace plovermantle {

// What passes keep for the passes after them, so that a pass over files and
// a hub unchanged since does little. The pass's thread uses it while a pass
// computes; the main thread adds what only the applied result tells (the
// hub's revisions) once it is done, never while one computes.
struct SyncPassMemory {
    ReadCache readCache;
    // The last comparison of each profile with the hub, and what it compared:
    // the same read, hub revision, writable roots and first-sync flag give
    // the same differences.
    struct ExportMemo {
        quint64 readSerial;
        quint64 hubRevision;
        QString rootsKey;
        bool firstSync;
        SyncTreeRules::Differences differences;
    };
    QHash<QString, ExportMemo> exportMemos;
    // Each profile's observed state as last found equal to (or made from) a
    // read: while it is still that very map, it still equals that read.
    struct ObservedMemo {
        quint64 readSerial;
        NodeMap state;
    };
    QHash<QString, ObservedMemo> observedMemos;
    // Each set's hub revision right after its last tidying.
    QHash<QString, quint64> tidiedRevisions;
    // Each set's hub revision when its ids were last made those a read gives.
    QHash<QString, quint64> idsCheckedRevisions;
};

// The work of one pass over every profile set that has an active profile:
// reads each active profile, imports what changed into a copy of the hub,
// tidies it, and compares the profiles with it to decide the writes. It runs
// away from the main thread and touches nothing but its input, its memory
// and the files it reads.
class SyncPass {
public:
    SyncPass() = delete;

    static SyncPassResult run(const SyncPassInput &input, SyncPassMemory &memory);
};

} // namespace plovermantle
