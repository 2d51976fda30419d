#include "store/HubStore.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle {

namespace {

// "PLOV": marks a SQLite file as a hub store.
constexpr int kApplicationId = 0x504C4F56;

Error storeError(int code, const QString &description)
{
    return Error(QStringLiteral("store"), code, description);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const SQLite::Column &column)
{
    return QString::fromUtf8(static_cast<const char *>(column.getBlob()), column.getBytes());
}

std::optional<QString> optionalText(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return text(column);
}

QDateTime dateTime(const SQLite::Column &column)
{
    if (column.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(column.getInt64(), Qt::UTC);
}

void bindText(SQLite::Statement &statement, int index, const QString &value)
{
    statement.bind(index, utf8(value));
}

void bindOptionalText(SQLite::Statement &statement, int index, const std::optional<QString> &value)
{
    if (value)
        bindText(statement, index, *value);
    else
        statement.bind(index);
}

void bindDateTime(SQLite::Statement &statement, int index, const QDateTime &value)
{
    if (value.isValid())
        statement.bind(index, static_cast<int64_t>(value.toMSecsSinceEpoch()));
    else
        statement.bind(index);
}

void deleteRows(SQLite::Database &db, const char *table, const std::vector<QString> &ids)
{
    if (ids.empty())
        return;
    SQLite::Statement statement(db, std::string("DELETE FROM ") + table + " WHERE id = ?");
    for (const QString &id : ids) {
        bindText(statement, 1, id);
        statement.exec();
        statement.reset();
    }
}

const char *const kSchema[] = {
    "CREATE TABLE store_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE bookmark_node (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, url TEXT,"
    " type TEXT NOT NULL, parent_id TEXT, mtime INTEGER, profile_set_id TEXT,"
    " position INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE browser_config (id TEXT PRIMARY KEY NOT NULL, bundle_id TEXT NOT NULL,"
    " browser_name TEXT NOT NULL, profile_name TEXT NOT NULL, bookmark_file_path TEXT NOT NULL,"
    " is_enabled INTEGER NOT NULL, profile_set_id TEXT, last_sync_time INTEGER)",
    // Kept apart from the configs' rows: large, and read only with them.
    "CREATE TABLE browser_config_observed_state (config_id TEXT PRIMARY KEY NOT NULL,"
    " data BLOB NOT NULL)",
    "CREATE TABLE profile_set (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL)",
};

} // namespace

HubStore::HubStore(const QString &path)
    : m_path(path)
{
    const QFileInfo info(path);
    const bool isNew = !info.exists() || (info.isFile() && info.size() == 0);
    try {
        if (isNew) {
            const QString folder = info.absolutePath();
            if (!QDir(folder).exists()) {
                if (!QDir().mkpath(folder))
                    throw storeError(1, QStringLiteral("Could not create the folder %1").arg(folder));
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            createSchema();
        } else {
            m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE);
            checkSchema();
        }
        m_db->exec("PRAGMA journal_mode=WAL");
        m_db->exec("PRAGMA synchronous=NORMAL");
    } catch (const SQLite::Exception &e) {
        throw storeError(2, QStringLiteral("Could not open the hub store %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

HubStore::~HubStore() = default;

QString HubStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hub.sqlite");
}

void HubStore::createSchema()
{
    // Larger pages: a save that touches rows all over the table costs far
    // fewer writes.
    m_db->exec("PRAGMA page_size = 16384");
    SQLite::Transaction transaction(*m_db);
    for (const char *statement : kSchema)
        m_db->exec(statement);
    SQLite::Statement version(*m_db, "INSERT INTO store_meta (key, value) VALUES ('schema_version', ?)");
    bindText(version, 1, kSchemaVersion);
    version.exec();
    m_db->exec("PRAGMA application_id = " + std::to_string(kApplicationId));
    transaction.commit();
}

void HubStore::checkSchema()
{
    // Only reads happen here, so a file that fails a check is never changed.
    const int applicationId = m_db->execAndGet("PRAGMA application_id").getInt();
    if (applicationId != kApplicationId)
        throw storeError(3, QStringLiteral("%1 is not a Plovermantle hub store").arg(m_path));
    SQLite::Statement query(*m_db, "SELECT value FROM store_meta WHERE key = 'schema_version'");
    const QString version = query.executeStep() ? text(query.getColumn(0)) : QString();
    if (version != kSchemaVersion)
        throw storeError(4, QStringLiteral("The hub store %1 has schema version \"%2\"; this program reads %3")
                                .arg(m_path, version, kSchemaVersion));
}

std::vector<BookmarkNode> HubStore::loadNodes()
{
    try {
        std::vector<BookmarkNode> nodes;
        nodes.reserve(size_t(m_db->execAndGet("SELECT count(*) FROM bookmark_node").getInt64()));
        SQLite::Statement query(*m_db,
            "SELECT id, title, url, type, parent_id, mtime, profile_set_id, position"
            " FROM bookmark_node ORDER BY rowid");
        while (query.executeStep()) {
            const QString typeText = text(query.getColumn(3));
            const auto type = bookmarkTypeFromText(typeText);
            if (!type)
                throw storeError(5, QStringLiteral("A stored bookmark has the unknown type \"%1\"").arg(typeText));
            nodes.push_back(BookmarkNode{text(query.getColumn(0)), text(query.getColumn(1)),
                optionalText(query.getColumn(2)), *type, optionalText(query.getColumn(4)),
                dateTime(query.getColumn(5)), optionalText(query.getColumn(6)), query.getColumn(7).getInt()});
        }
        return nodes;
    } catch (const SQLite::Exception &e) {
        throw storeError(6, QStringLiteral("Could not read bookmarks from the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::vector<BrowserConfig> HubStore::loadConfigs()
{
    try {
        std::vector<BrowserConfig> configs;
        SQLite::Statement query(*m_db,
            "SELECT c.id, c.bundle_id, c.browser_name, c.profile_name, c.bookmark_file_path,"
            " c.is_enabled, c.profile_set_id, c.last_sync_time, o.data"
            " FROM browser_config c LEFT JOIN browser_config_observed_state o ON o.config_id = c.id"
            " ORDER BY c.rowid");
        while (query.executeStep()) {
            BrowserConfig config{text(query.getColumn(0)), text(query.getColumn(1)), text(query.getColumn(2)),
                text(query.getColumn(3)), text(query.getColumn(4)), query.getColumn(5).getInt() != 0,
                optionalText(query.getColumn(6)), std::nullopt, std::nullopt};
            if (!query.getColumn(7).isNull())
                config.lastSyncTime = dateTime(query.getColumn(7));
            const SQLite::Column data = query.getColumn(8);
            if (!data.isNull())
                config.observedStateData = QByteArray(static_cast<const char *>(data.getBlob()), data.getBytes());
            configs.push_back(std::move(config));
        }
        return configs;
    } catch (const SQLite::Exception &e) {
        throw storeError(6, QStringLiteral("Could not read profiles from the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::vector<ProfileSet> HubStore::loadSets()
{
    try {
        std::vector<ProfileSet> sets;
        SQLite::Statement query(*m_db, "SELECT id, name FROM profile_set ORDER BY rowid");
        while (query.executeStep())
            sets.push_back(ProfileSet{text(query.getColumn(0)), text(query.getColumn(1))});
        return sets;
    } catch (const SQLite::Exception &e) {
        throw storeError(6, QStringLiteral("Could not read profile sets from the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

void HubStore::write(const StoreChanges &changes)
{
    if (changes.empty())
        return;
    try {
        SQLite::Transaction transaction(*m_db);

        deleteRows(*m_db, "bookmark_node", changes.nodes.deletedIds);
        deleteRows(*m_db, "browser_config", changes.configs.deletedIds);
        deleteRows(*m_db, "profile_set", changes.sets.deletedIds);
        if (!changes.configs.deletedIds.empty()) {
            SQLite::Statement statement(*m_db, "DELETE FROM browser_config_observed_state WHERE config_id = ?");
            for (const QString &id : changes.configs.deletedIds) {
                bindText(statement, 1, id);
                statement.exec();
                statement.reset();
            }
        }

        // An upsert keeps the row (and so its place in the fetch order).
        if (!changes.nodes.upserts.empty()) {
            SQLite::Statement statement(*m_db,
                "INSERT INTO bookmark_node (id, title, url, type, parent_id, mtime, profile_set_id, position)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET title = excluded.title,"
                " url = excluded.url, type = excluded.type, parent_id = excluded.parent_id,"
                " mtime = excluded.mtime, profile_set_id = excluded.profile_set_id, position = excluded.position");
            for (const BookmarkNode *node : changes.nodes.upserts) {
                bindText(statement, 1, node->id);
                bindText(statement, 2, node->title);
                bindOptionalText(statement, 3, node->url);
                bindText(statement, 4, bookmarkTypeText(node->type));
                bindOptionalText(statement, 5, node->parentId);
                bindDateTime(statement, 6, node->mtime);
                bindOptionalText(statement, 7, node->profileSetId);
                statement.bind(8, node->index);
                statement.exec();
                statement.reset();
            }
        }
        if (!changes.configs.upserts.empty()) {
            SQLite::Statement statement(*m_db,
                "INSERT INTO browser_config (id, bundle_id, browser_name, profile_name, bookmark_file_path,"
                " is_enabled, profile_set_id, last_sync_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT(id) DO UPDATE SET bundle_id = excluded.bundle_id,"
                " browser_name = excluded.browser_name, profile_name = excluded.profile_name,"
                " bookmark_file_path = excluded.bookmark_file_path, is_enabled = excluded.is_enabled,"
                " profile_set_id = excluded.profile_set_id, last_sync_time = excluded.last_sync_time");
            SQLite::Statement putState(*m_db,
                "INSERT INTO browser_config_observed_state (config_id, data) VALUES (?, ?)"
                " ON CONFLICT(config_id) DO UPDATE SET data = excluded.data");
            SQLite::Statement dropState(*m_db, "DELETE FROM browser_config_observed_state WHERE config_id = ?");
            for (size_t i = 0; i < changes.configs.upserts.size(); ++i) {
                const BrowserConfig *config = changes.configs.upserts[i];
                bindText(statement, 1, config->id);
                bindText(statement, 2, config->bundleId);
                bindText(statement, 3, config->browserName);
                bindText(statement, 4, config->profileName);
                bindText(statement, 5, config->bookmarkFilePath);
                statement.bind(6, config->isEnabled ? 1 : 0);
                bindOptionalText(statement, 7, config->profileSetId);
                bindDateTime(statement, 8, config->lastSyncTime.value_or(QDateTime()));
                statement.exec();
                statement.reset();
                // The observed state is large and mostly unchanged when the
                // rest of the row changes.
                const BrowserConfig *stored = changes.configs.stored[i];
                if (stored && stored->observedStateData == config->observedStateData)
                    continue;
                if (config->observedStateData) {
                    bindText(putState, 1, config->id);
                    putState.bind(2, config->observedStateData->constData(), int(config->observedStateData->size()));
                    putState.exec();
                    putState.reset();
                } else {
                    bindText(dropState, 1, config->id);
                    dropState.exec();
                    dropState.reset();
                }
            }
        }
        if (!changes.sets.upserts.empty()) {
            SQLite::Statement statement(*m_db,
                "INSERT INTO profile_set (id, name) VALUES (?, ?)"
                " ON CONFLICT(id) DO UPDATE SET name = excluded.name");
            for (const ProfileSet *set : changes.sets.upserts) {
                bindText(statement, 1, set->id);
                bindText(statement, 2, set->name);
                statement.exec();
                statement.reset();
            }
        }
        transaction.commit();
    } catch (const SQLite::Exception &e) {
        throw storeError(7, QStringLiteral("Could not save the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace plovermantle
