#pragma once

#include "models/BookmarkNode.h"
#include "models/DiffRecord.h"
#include "sync/SyncTreeRules.h"
#include "sync/WrittenState.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plovermantle {

class BrowserParser;

// What a pass found to report, in the order it found it.
struct PassNote {
    enum class Kind { log, withdraw, diff };
    Kind kind = Kind::log;
    QString text;  // the log line, or the title whose waiting records go
    std::optional<DiffRecord> diff;
};

// What a pass decided, for the main thread to carry out: it changes nothing
// itself, so a result that the hub or a profile outran can be dropped whole.
struct SyncPassResult {
    // A record the pass adds to the hub (its own, to be taken as it is) or
    // removes from it (one of the hub's, or one it added).
    struct HubStep {
        bool insert = false;
        BookmarkNodePtr record;
    };

    // The outcome of one profile's export.
    struct Profile {
        QString configId;
        std::vector<PassNote> notes;
        // Pending writes of `dropPath` go: the profile equals the hub.
        std::optional<QString> dropPath;
        // A write to queue, and what the file holds once it has landed.
        std::shared_ptr<BrowserParser> parser;
        std::shared_ptr<const std::vector<BookmarkNode>> writeNodes;
        std::shared_ptr<const WrittenState> written;
        std::function<bool()> isCurrent;
        // A new observed state, to keep here and in the record.
        std::optional<NodeMap> observed;
        std::optional<QDateTime> lastSyncTime;
        // What this export compared, for the next pass to reuse.
        quint64 readSerial = 0;
        QString rootsKey;
        bool firstSync = false;
        SyncTreeRules::Differences differences;
        bool compared = false;
    };

    struct Set {
        QString setId;
        // Id normalization, import and tidying, before the hub is saved.
        std::vector<PassNote> notes;
        std::vector<HubStep> steps;
        // Records of the hub changed in place, with their new values.
        std::vector<std::pair<BookmarkNodePtr, BookmarkNode>> updates;
        bool hubChanged = false;
        // The hub's ids were found to be those a read gives.
        bool idsChecked = false;
        std::vector<Profile> profiles;
        QStringList configIds;
        QDateTime syncTime;
    };

    std::vector<Set> sets;
};

} // namespace plovermantle
