#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/ProfileSet.h"
#include "store/ObservedRows.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace SQLite {
class Database;
}

namespace plovermantle {

// A profile's observed state as stored: its rows, relative to the hub's
// nodes of the set `baseSetId` (none: relative to no node), as they were last
// stored together with the edits stored since made.
struct StoredObservedState {
    std::optional<QString> baseSetId;
    ObservedRows rows;
    qsizetype rowsStoredTogether = 0;
    ObservedEdits edits;
};

// What one save writes, in one transaction: rows to remove (by stored id)
// and rows to insert or replace, per record type.
struct StoreChanges {
    template<class T>
    struct Of {
        std::vector<QString> deletedIds;
        std::vector<const T *> upserts;
        bool empty() const { return deletedIds.empty() && upserts.empty(); }
    };
    Of<BookmarkNode> nodes;
    Of<BrowserConfig> configs;
    Of<ProfileSet> sets;

    struct Observed {
        // Profiles whose stored observed state goes.
        std::vector<QString> dropped;
        // Profiles whose observed state is stored anew, its rows together
        // (ObservedRowsCodec) with the set they are relative to: edits
        // stored before go.
        struct Rows {
            QString configId;
            std::optional<QString> baseSetId;
            QByteArray rows;
        };
        std::vector<Rows> stored;
        // Profiles whose stored rows take these edits (all since they were stored).
        struct Edits {
            QString configId;
            QByteArray edits;
        };
        std::vector<Edits> edited;
        bool empty() const { return dropped.empty() && stored.empty() && edited.empty(); }
    } observed;

    bool empty() const { return nodes.empty() && configs.empty() && sets.empty() && observed.empty(); }
};

// The hub's SQLite file: one table per record type, keyed by `id`, and the
// observed states of the profiles, a row each for their rows stored together
// and one for the edits of them stored since (see ObservedRows).
// Rows come back in the order they were first stored.
class HubStore {
public:
    static inline const QString kSchemaVersion = QStringLiteral("1.0.0");

    enum class Access { readWrite, readOnly };

    // Opens the store at `path`, creating it (and its folder, mode 0700) when
    // there is none. A file that is not a hub store, is damaged or has another
    // schema version fails with an Error and is left untouched. Opened
    // read-only, an existing store is read through a connection of its own,
    // which may serve another thread than the one that writes.
    explicit HubStore(const QString &path, Access access = Access::readWrite);
    ~HubStore();
    HubStore(const HubStore &) = delete;
    HubStore &operator=(const HubStore &) = delete;

    // "hub.sqlite" in the application's data folder.
    static QString defaultPath();

    const QString &path() const { return m_path; }

    std::vector<BookmarkNode> loadNodes();
    // Without their observed states, which loadObservedStates() gives.
    std::vector<BrowserConfig> loadConfigs();
    std::vector<ProfileSet> loadSets();
    // Profile id -> its observed state as stored. Throws Error when one is damaged.
    QHash<QString, StoredObservedState> loadObservedStates();

    // All of `changes` or nothing; throws Error on failure.
    void write(const StoreChanges &changes);

private:
    void createSchema();
    void checkSchema();
    // Brings the observed states of a file in an earlier form into today's,
    // once, when such a file is opened: states in one JSON text each, or in
    // a row per node.
    void convertObservedStates();
    void convertObservedStateTexts();
    void convertObservedStateRows();

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace plovermantle
