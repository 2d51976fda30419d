#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/ProfileSet.h"
#include "store/ObservedRows.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace SQLite {
class Database;
}

namespace plovermantle {

// A profile's observed state as stored: its rows, relative to the hub's
// nodes of the set `baseSetId` (none: relative to no node).
struct StoredObservedState {
    std::optional<QString> baseSetId;
    ObservedRows rows;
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
        // Profiles whose stored observed state goes, rows and all (a state
        // written afresh is then stored again by `bases` and `rows`).
        std::vector<QString> dropped;
        // Profiles whose observed state is stored, with the set its rows are relative to.
        std::vector<std::pair<QString, std::optional<QString>>> bases;
        struct Row {
            QString configId;
            QString nodeId;
            ObservedRow row;
        };
        std::vector<Row> rows;
        std::vector<std::pair<QString, QString>> removedRows; // config id, node id
        bool empty() const { return dropped.empty() && bases.empty() && rows.empty() && removedRows.empty(); }
    } observed;

    bool empty() const { return nodes.empty() && configs.empty() && sets.empty() && observed.empty(); }
};

// The hub's SQLite file: one table per record type, keyed by `id`, and the
// observed states of the profiles as rows of their own (see ObservedRows).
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
    // Profile id -> its observed state as stored.
    QHash<QString, StoredObservedState> loadObservedStates();

    // All of `changes` or nothing; throws Error on failure.
    void write(const StoreChanges &changes);

private:
    void createSchema();
    void checkSchema();
    // Files from before observed states were rows hold each as one JSON
    // text; they are turned into rows once, when such a file is opened.
    void convertObservedStateTexts();

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace plovermantle
