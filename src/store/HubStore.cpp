#include "store/HubStore.h"

#include "base/Error.h"
#include "models/NodeTextSharing.h"
#include "store/ObservedRowsCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <SQLiteCpp/SQLiteCpp.h>

namespace plovermantle {

namespace {

// "PLOV": marks a SQLite file as a hub store.
constexpr int kApplicationId = 0x504C4F56;

// Every error here is in the "store" domain; the codes are 1 folder, 2 open, 3 foreign file, 4
// version or form, 5 unknown type, 6 read, 7 save.
Error storeError(int code, const QString &description)
{
    return Error(QStringLiteral("store"), code, description);
}

// toStdString yields UTF-8, the encoding the text columns are written in.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const SQLite::Column &column)
{
    // Reads the bytes with their length rather than as a C string, so a text holding a zero
    // character is read to its end.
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
    // Times are kept as milliseconds since the epoch in UTC; NULL reads as an invalid QDateTime,
    // which bindDateTime writes back as NULL.
    return QDateTime::fromMSecsSinceEpoch(column.getInt64(), Qt::UTC);
}

void bindText(SQLite::Statement &statement, int index, const QString &value)
{
    statement.bind(index, utf8(value));
}

void bindOptionalText(SQLite::Statement &statement, int index, const std::optional<QString> &value)
{
    // nullopt is stored as SQL NULL, through the bind without a value.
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

// Removes the rows of `table` whose column `key` holds one of `ids`.
void deleteRows(SQLite::Database &db, const char *table, const char *key, const std::vector<QString> &ids)
{
    if (ids.empty())
        return;
    // Table and column names can't be bound, so they go into the SQL text; every call in this file
    // passes literals. One prepared statement is reused for all ids.
    SQLite::Statement statement(db, std::string("DELETE FROM ") + table + " WHERE " + key + " = ?");
    for (const QString &id : ids) {
        bindText(statement, 1, id);
        statement.exec();
        // reset lets the statement run again with the next id bound in place of the last.
        statement.reset();
    }
}

// The optional fields of the models (url, parent_id, mtime, profile_set_id, last_sync_time) are
// the nullable columns; a node's position defaults to 0.
const char *const kSchema[] = {
    "CREATE TABLE store_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE bookmark_node (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, url TEXT,"
    " type TEXT NOT NULL, parent_id TEXT, mtime INTEGER, profile_set_id TEXT,"
    " position INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE browser_config (id TEXT PRIMARY KEY NOT NULL, bundle_id TEXT NOT NULL,"
    " browser_name TEXT NOT NULL, profile_name TEXT NOT NULL, bookmark_file_path TEXT NOT NULL,"
    " is_enabled INTEGER NOT NULL, profile_set_id TEXT, last_sync_time INTEGER)",
    "CREATE TABLE profile_set (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL)",
};

// The observed states: a row per profile that has one, with its rows
// (ObservedRowsCodec) as last stored together and the set they are relative
// to (none: kept whole), and the edits of those rows stored since, which a
// save can write without the rows.
const char *const kObservedSchema[] = {
    "CREATE TABLE observed_state (config_id TEXT PRIMARY KEY NOT NULL, base_set_id TEXT, rows BLOB NOT NULL)",
    "CREATE TABLE observed_edit (config_id TEXT PRIMARY KEY NOT NULL, edits BLOB NOT NULL)",
};

void createObservedTables(SQLite::Database &db)
{
    // Used both for a new file and by each conversion, so the observed tables always get the same
    // shape.
    for (const char *statement : kObservedSchema)
        db.exec(statement);
}

// Which form the file keeps observed states in. Files without it keep them
// as one JSON text each; "rows" files keep a table row per node.
const char *const kObservedFormKey = "observed_state_form";
const QString kObservedForm = QStringLiteral("blob");
const QString kObservedRowsForm = QStringLiteral("rows");

void setObservedForm(SQLite::Database &db)
{
    // An upsert, so the key is overwritten on a converted file that already had an older form
    // recorded.
    SQLite::Statement statement(db, "INSERT INTO store_meta (key, value) VALUES (?, ?)"
                                    " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    statement.bind(1, kObservedFormKey);
    bindText(statement, 2, kObservedForm);
    statement.exec();
}

// Stores observed states through one prepared statement.
class ObservedStateWriter {
public:
    // Prepared once and reused for each put, since a conversion or a save stores one state per
    // profile.
    explicit ObservedStateWriter(SQLite::Database &db)
        : m_put(db, "INSERT INTO observed_state (config_id, base_set_id, rows) VALUES (?, ?, ?)"
                    " ON CONFLICT(config_id) DO UPDATE SET base_set_id = excluded.base_set_id, rows = excluded.rows")
    {
    }

    void put(const QString &configId, const std::optional<QString> &baseSetId, const QByteArray &rows)
    {
        bindText(m_put, 1, configId);
        bindOptionalText(m_put, 2, baseSetId);
        // The bytes aren't copied, so `rows` must stay alive until exec, which runs before put
        // returns.
        m_put.bindNoCopy(3, rows.constData(), int(rows.size()));
        m_put.exec();
        m_put.reset();
    }

private:
    SQLite::Statement m_put;
};

} // namespace

HubStore::HubStore(const QString &path, Access access)
    : m_path(path)
{
    const QFileInfo info(path);
    // An existing empty file is treated as new, so it gets the schema rather than failing the
    // application id check.
    const bool isNew = !info.exists() || (info.isFile() && info.size() == 0);
    try {
        if (access == Access::readOnly) {
            m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READONLY);
            checkSchema();
            return;
        }
        if (isNew) {
            const QString folder = info.absolutePath();
            if (!QDir(folder).exists()) {
                if (!QDir().mkpath(folder))
                    throw storeError(1, QStringLiteral("Could not create the folder %1").arg(folder));
                // A folder made here is open to its owner only.
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            createSchema();
        } else {
            m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE);
            checkSchema();
            // Runs after the check, so only a file with this program's id and schema version is
            // converted.
            convertObservedStates();
        }
        // journal_mode=WAL stays recorded in the file, but synchronous and journal_size_limit
        // apply to this connection only, so all three are set on every read-write open.
        m_db->exec("PRAGMA journal_mode=WAL");
        m_db->exec("PRAGMA synchronous=NORMAL");
        // A checkpoint leaves the log at this size, not at that of the largest
        // transaction (a first pass writes the whole hub in one).
        m_db->exec("PRAGMA journal_size_limit=4194304");
    } catch (const SQLite::Exception &e) {
        // Only SQLite exceptions are wrapped here; the store errors thrown above for the folder or
        // the schema pass through unchanged.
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
    // One transaction, so a failure leaves no half-made schema: the transaction is rolled back
    // when destroyed uncommitted.
    SQLite::Transaction transaction(*m_db);
    for (const char *statement : kSchema)
        m_db->exec(statement);
    createObservedTables(*m_db);
    SQLite::Statement version(*m_db, "INSERT INTO store_meta (key, value) VALUES ('schema_version', ?)");
    bindText(version, 1, kSchemaVersion);
    version.exec();
    setObservedForm(*m_db);
    m_db->exec("PRAGMA application_id = " + std::to_string(kApplicationId));
    transaction.commit();
}

void HubStore::convertObservedStates()
{
    std::optional<QString> form;
    {
        SQLite::Statement query(*m_db, std::string("SELECT value FROM store_meta WHERE key = '") + kObservedFormKey + "'");
        if (query.executeStep())
            form = text(query.getColumn(0));
    }
    // Already in the current form: nothing to do. No key at all means the JSON text form; "rows"
    // means one table row per node; any other value is refused rather than guessed at.
    if (form == kObservedForm)
        return;
    if (!form)
        convertObservedStateTexts();
    else if (*form == kObservedRowsForm)
        convertObservedStateRows();
    else
        throw storeError(4, QStringLiteral("The hub store %1 keeps observed states in the unknown form \"%2\"")
                                .arg(m_path, *form));
}

void HubStore::convertObservedStateTexts()
{
    SQLite::Transaction transaction(*m_db);
    createObservedTables(*m_db);
    const std::vector<BookmarkNode> nodes = loadNodes();
    // Each set's hub nodes by id, so rowsFor can store a profile's rows relative to its set's hub;
    // the pointers point into `nodes`, which stays untouched until the transaction ends.
    QHash<QString, HubIndex> hubBySet;
    for (const BookmarkNode &node : nodes) {
        if (node.profileSetId)
            hubBySet[*node.profileSetId].insert(node.id, &node);
    }
    ObservedStateWriter writer(*m_db);
    {
        SQLite::Statement texts(*m_db,
            "SELECT c.id, c.profile_set_id, o.data FROM browser_config_observed_state o"
            " JOIN browser_config c ON c.id = o.config_id");
        while (texts.executeStep()) {
            const QString configId = text(texts.getColumn(0));
            const std::optional<QString> setId = optionalText(texts.getColumn(1));
            const SQLite::Column data = texts.getColumn(2);
            ObservedState records;
            try {
                records = decodeObservedState(QByteArray(static_cast<const char *>(data.getBlob()), data.getBytes()));
            } catch (const Error &) {
                continue; // a state that can't be read counts as none, as it always has
            }
            NodeMap state;
            state.reserve(records.size());
            for (auto it = records.cbegin(); it != records.cend(); ++it)
                state.insert(it.key(), BookmarkNode{it.key(), it->title, it->url, it->type, it->parentId, {}, setId,
                                                    it->index.value_or(0)});
            // A profile without a set gets an empty HubIndex, matching the NULL base_set_id
            // written with it.
            writer.put(configId, setId,
                       observed_rows::encode(observed_rows::rowsFor(state, setId ? hubBySet.value(*setId) : HubIndex())));
        }
    }
    // Dropping the old table and recording the new form happen in the conversion's transaction, so
    // a failure leaves the file fully in the old form for the next open.
    m_db->exec("DROP TABLE IF EXISTS browser_config_observed_state");
    setObservedForm(*m_db);
    transaction.commit();
}

void HubStore::convertObservedStateRows()
{
    SQLite::Transaction transaction(*m_db);
    QHash<QString, StoredObservedState> states;
    {
        SQLite::Statement bases(*m_db, "SELECT config_id, base_set_id FROM observed_state");
        while (bases.executeStep())
            states.insert(text(bases.getColumn(0)), {optionalText(bases.getColumn(1)), {}});
        SQLite::Statement rows(*m_db,
            "SELECT config_id, node_id, title, url, type, parent_id, position FROM observed_node");
        while (rows.executeStep()) {
            const auto state = states.find(text(rows.getColumn(0)));
            if (state == states.end())
                continue;
            const QString nodeId = text(rows.getColumn(1));
            ObservedRow row;
            // A row without a type: the profile lacks the hub's node.
            if (!rows.getColumn(4).isNull()) {
                const QString typeText = text(rows.getColumn(4));
                const auto type = bookmarkTypeFromText(typeText);
                if (!type)
                    throw storeError(5, QStringLiteral("A stored bookmark has the unknown type \"%1\"").arg(typeText));
                row.record = BookmarkNodeRecord{nodeId, text(rows.getColumn(2)), optionalText(rows.getColumn(3)), *type,
                                                optionalText(rows.getColumn(5)), rows.getColumn(6).getInt()};
            }
            state->rows.insert(nodeId, std::move(row));
        }
    }
    // All states are held in memory by now, so the old tables can be dropped and the current ones
    // made fresh before the states are written back.
    m_db->exec("DROP TABLE observed_node");
    m_db->exec("DROP TABLE observed_state");
    createObservedTables(*m_db);
    ObservedStateWriter writer(*m_db);
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        writer.put(it.key(), it->baseSetId, observed_rows::encode(it->rows));
    setObservedForm(*m_db);
    transaction.commit();
}

void HubStore::checkSchema()
{
    // Only reads happen here, so a file that fails a check is never changed.
    const int applicationId = m_db->execAndGet("PRAGMA application_id").getInt();
    // A file without this program's application id is refused before any of its tables is read.
    if (applicationId != kApplicationId)
        throw storeError(3, QStringLiteral("%1 is not a Plovermantle hub store").arg(m_path));
    SQLite::Statement query(*m_db, "SELECT value FROM store_meta WHERE key = 'schema_version'");
    // A missing version row reads as an empty version, which the message then shows.
    const QString version = query.executeStep() ? text(query.getColumn(0)) : QString();
    if (version != kSchemaVersion)
        throw storeError(4, QStringLiteral("The hub store %1 has schema version \"%2\"; this program reads %3")
                                .arg(m_path, version, kSchemaVersion));
}

std::vector<BookmarkNode> HubStore::loadNodes()
{
    try {
        std::vector<BookmarkNode> nodes;
        // Reserves from a count made on the same connection, so the loop below appends without
        // reallocating.
        nodes.reserve(size_t(m_db->execAndGet("SELECT count(*) FROM bookmark_node").getInt64()));
        NodeTextSharing sharing;
        SQLite::Statement query(*m_db,
            "SELECT id, title, url, type, parent_id, mtime, profile_set_id, position"
            " FROM bookmark_node ORDER BY rowid");
        while (query.executeStep()) {
            const QString typeText = text(query.getColumn(3));
            const auto type = bookmarkTypeFromText(typeText);
            // An unknown type stops the whole load rather than dropping the row; being a store
            // error, it passes the SQLite catch below unchanged.
            if (!type)
                throw storeError(5, QStringLiteral("A stored bookmark has the unknown type \"%1\"").arg(typeText));
            nodes.push_back(BookmarkNode{text(query.getColumn(0)), text(query.getColumn(1)),
                optionalText(query.getColumn(2)), *type, optionalText(query.getColumn(4)),
                dateTime(query.getColumn(5)), optionalText(query.getColumn(6)), query.getColumn(7).getInt()});
            sharing.share(nodes.back());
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
            "SELECT id, bundle_id, browser_name, profile_name, bookmark_file_path, is_enabled, profile_set_id,"
            " last_sync_time FROM browser_config ORDER BY rowid");
        while (query.executeStep()) {
            BrowserConfig config{text(query.getColumn(0)), text(query.getColumn(1)), text(query.getColumn(2)),
                text(query.getColumn(3)), text(query.getColumn(4)), query.getColumn(5).getInt() != 0,
                optionalText(query.getColumn(6)), std::nullopt, std::nullopt};
            // A NULL time leaves lastSyncTime as nullopt rather than an invalid date; write()
            // turns nullopt back into NULL through value_or.
            if (!query.getColumn(7).isNull())
                config.lastSyncTime = dateTime(query.getColumn(7));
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

QHash<QString, StoredObservedState> HubStore::loadObservedStates()
{
    const auto bytes = [](const SQLite::Column &column) {
        return QByteArrayView(static_cast<const char *>(column.getBlob()), column.getBytes());
    };
    try {
        QHash<QString, StoredObservedState> states;
        SQLite::Statement rows(*m_db, "SELECT config_id, base_set_id, rows FROM observed_state");
        while (rows.executeStep()) {
            // rowsStoredTogether counts the rows from the blob alone, before the edits stored
            // since are applied on top.
            StoredObservedState state{optionalText(rows.getColumn(1)), observed_rows::decode(bytes(rows.getColumn(2))), 0, {}};
            state.rowsStoredTogether = state.rows.size();
            states.insert(text(rows.getColumn(0)), std::move(state));
        }
        SQLite::Statement edits(*m_db, "SELECT config_id, edits FROM observed_edit");
        while (edits.executeStep()) {
            const auto state = states.find(text(edits.getColumn(0)));
            // Edits of a profile without a state row are ignored.
            if (state == states.end())
                continue;
            state->edits = observed_rows::decodeEdits(bytes(edits.getColumn(1)));
            observed_rows::applyEdits(state->rows, state->edits);
        }
        return states;
    } catch (const SQLite::Exception &e) {
        throw storeError(6, QStringLiteral("Could not read observed states from the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

void HubStore::write(const StoreChanges &changes)
{
    // An empty batch opens no transaction at all.
    if (changes.empty())
        return;
    try {
        SQLite::Transaction transaction(*m_db);

        // Deletions run before upserts, so an id that is both deleted and upserted in one batch
        // ends up stored.
        deleteRows(*m_db, "bookmark_node", "id", changes.nodes.deletedIds);
        deleteRows(*m_db, "browser_config", "id", changes.configs.deletedIds);
        deleteRows(*m_db, "profile_set", "id", changes.sets.deletedIds);
        for (const char *table : {"observed_state", "observed_edit"}) {
            // A deleted profile's observed rows and edits go with it, as do the states the batch
            // drops.
            deleteRows(*m_db, table, "config_id", changes.configs.deletedIds);
            deleteRows(*m_db, table, "config_id", changes.observed.dropped);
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
            for (const BrowserConfig *config : changes.configs.upserts) {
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
            }
        }
        if (!changes.observed.stored.empty()) {
            ObservedStateWriter writer(*m_db);
            std::vector<QString> editsGone;
            for (const StoreChanges::Observed::Rows &state : changes.observed.stored) {
                writer.put(state.configId, state.baseSetId, state.rows);
                // Rows stored anew include every earlier edit, so the profile's edit row is
                // deleted; this runs before the edits below, so a profile in both lists keeps its
                // new edits.
                editsGone.push_back(state.configId);
            }
            deleteRows(*m_db, "observed_edit", "config_id", editsGone);
        }
        if (!changes.observed.edited.empty()) {
            SQLite::Statement statement(*m_db,
                "INSERT INTO observed_edit (config_id, edits) VALUES (?, ?)"
                " ON CONFLICT(config_id) DO UPDATE SET edits = excluded.edits");
            for (const StoreChanges::Observed::Edits &edits : changes.observed.edited) {
                bindText(statement, 1, edits.configId);
                // Not copied: the bytes must stay alive until exec, which follows at once.
                statement.bindNoCopy(2, edits.edits.constData(), int(edits.edits.size()));
                statement.exec();
                statement.reset();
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
        // Nothing reaches the file unless every step succeeded; an exception destroys the
        // transaction uncommitted, which rolls it back.
        transaction.commit();
    } catch (const SQLite::Exception &e) {
        throw storeError(7, QStringLiteral("Could not save the hub store: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace plovermantle
