#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "models/ProfileSet.h"

#include <QString>
#include <memory>
#include <vector>

namespace SQLite {
class Database;
}

namespace plovermantle {

// What one save writes, in one transaction: rows to remove (by stored id)
// and rows to insert or replace, per record type.
struct StoreChanges {
    template<class T>
    struct Of {
        std::vector<QString> deletedIds;
        std::vector<const T *> upserts;
        // Position for position with `upserts`: the values the file holds
        // for that row, or null for a new row.
        std::vector<const T *> stored;
        bool empty() const { return deletedIds.empty() && upserts.empty(); }
    };
    Of<BookmarkNode> nodes;
    Of<BrowserConfig> configs;
    Of<ProfileSet> sets;
    bool empty() const { return nodes.empty() && configs.empty() && sets.empty(); }
};

// The hub's SQLite file: one table per record type, keyed by `id`, and the
// observed states of the profiles in a table of their own. Rows come back in
// the order they were first stored.
class HubStore {
public:
    static inline const QString kSchemaVersion = QStringLiteral("1.0.0");

    // Opens the store at `path`, creating it (and its folder, mode 0700) when
    // there is none. A file that is not a hub store, is damaged or has another
    // schema version fails with an Error and is left untouched.
    explicit HubStore(const QString &path);
    ~HubStore();
    HubStore(const HubStore &) = delete;
    HubStore &operator=(const HubStore &) = delete;

    // "hub.sqlite" in the application's data folder.
    static QString defaultPath();

    const QString &path() const { return m_path; }

    std::vector<BookmarkNode> loadNodes();
    std::vector<BrowserConfig> loadConfigs();
    std::vector<ProfileSet> loadSets();

    // All of `changes` or nothing; throws Error on failure.
    void write(const StoreChanges &changes);

private:
    void createSchema();
    void checkSchema();

    QString m_path;
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace plovermantle
