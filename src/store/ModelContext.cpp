#include "store/ModelContext.h"

#include "base/Clock.h"
#include "base/TextPool.h"
#include "store/ObservedRowsCodec.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace plovermantle {

namespace {

// Edits stored beside a state's rows: at most this many, and one more for
// each this many rows, before they are stored together anew.
constexpr qsizetype kEditsBesideRows = 256;
constexpr qsizetype kEditsShareOfRows = 16;

} // namespace

ModelContext::ModelContext(HubStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
}

ModelContext::~ModelContext()
{
    // The reading thread posts to this context at its end: it must be done.
    if (m_loading.valid())
        m_loading.wait();
}

void ModelContext::loadInBackground()
{
    if (m_loading.valid() || m_nodes.loaded || m_configs.loaded || m_sets.loaded)
        return;
    m_loading = std::async(std::launch::async, [this, path = m_store.path(), rebuilt = now()] {
        // Told at the end whatever happened, so that loaded() always comes.
        struct Done {
            ModelContext *context;
            ~Done()
            {
                QMetaObject::invokeMethod(context, [context = context] {
                    if (context->m_loading.valid())
                        context->finishLoading();
                    emit context->loaded();
                }, Qt::QueuedConnection);
            }
        } done{this};
        return readSnapshot(path, rebuilt);
    });
}

ModelContext::Snapshot ModelContext::readSnapshot(const QString &storePath, const QDateTime &rebuilt)
{
    HubStore store(storePath, HubStore::Access::readOnly);
    Snapshot snapshot;
    fill(snapshot.nodes, store.loadNodes());
    std::vector<BrowserConfig> configs = store.loadConfigs();
    attachObservedStates(configs, store.loadObservedStates(), snapshot.nodes, rebuilt, snapshot.observed);
    fill(snapshot.configs, std::move(configs));
    fill(snapshot.sets, store.loadSets());
    return snapshot;
}

void ModelContext::finishLoading()
{
    std::future<Snapshot> loading = std::move(m_loading);
    try {
        Snapshot snapshot = loading.get();
        m_nodes = std::move(snapshot.nodes);
        m_configs = std::move(snapshot.configs);
        m_sets = std::move(snapshot.sets);
        m_observed = std::move(snapshot.observed);
    } catch (const std::exception &) {
        // Nothing is taken in: the first use reads the records and reports why it can't.
    }
    // The rows the states were rebuilt from are gone.
    TextPool::shared().prune();
    scheduleChanged();
}

template<class T>
void ModelContext::Registry<T>::rekeyChangedIds()
{
    // A record whose id was changed in place moves to its new id: its old row
    // goes, and a record held under the new id gives way to it.
    std::vector<qint64> moved;
    for (const auto &[seq, slot] : ordered) {
        if (slot.record->id != slot.key)
            moved.push_back(seq);
    }
    for (const qint64 seq : moved) {
        Slot &slot = ordered.at(seq);
        if (slot.persisted)
            deleted.insert(slot.persisted->id, std::move(*slot.persisted));
        slot.persisted.reset();
        if (const auto holder = byId.find(slot.key); holder != byId.end() && holder.value() == seq)
            byId.erase(holder);
        slot.key = slot.record->id;
        if (const auto other = byId.find(slot.key); other != byId.end() && other.value() != seq) {
            Slot displaced = unmanage(ordered.at(other.value()).record.get());
            if (displaced.persisted)
                deleted.insert(displaced.persisted->id, std::move(*displaced.persisted));
        }
        byId.insert(slot.key, seq);
    }
}

template<class T>
void ModelContext::Registry<T>::collect(typename StoreChanges::template Of<T> &out) const
{
    for (auto it = deleted.cbegin(); it != deleted.cend(); ++it)
        out.deletedIds.push_back(it.key());
    for (const auto &[seq, slot] : ordered) {
        if (!slot.persisted || !(*slot.persisted == *slot.record))
            out.upserts.push_back(slot.record.get());
    }
}

template<class T>
bool ModelContext::Registry<T>::changesStoredRecords(const typename StoreChanges::template Of<T> &changes) const
{
    if (!changes.deletedIds.empty())
        return true;
    return std::any_of(changes.upserts.begin(), changes.upserts.end(),
                       [this](const T *record) { return ordered.at(seqOf.at(record)).persisted.has_value(); });
}

template<class T>
void ModelContext::Registry<T>::commit(const typename StoreChanges::template Of<T> &written)
{
    for (const T *record : written.upserts)
        ordered.at(seqOf.at(record)).persisted = *record;
    deleted.clear();
    for (auto it = removed.begin(); it != removed.end();) {
        if (it->second.expired())
            it = removed.erase(it);
        else
            ++it;
    }
}

std::vector<BrowserConfig> ModelContext::loadConfigs()
{
    // Observed states are kept relative to the nodes: those are read first.
    loadedRegistry<BookmarkNode>();
    std::vector<BrowserConfig> configs = m_store.loadConfigs();
    attachObservedStates(configs, m_store.loadObservedStates(), m_nodes, now(), m_observed);
    return configs;
}

void ModelContext::attachObservedStates(std::vector<BrowserConfig> &configs,
                                        const QHash<QString, StoredObservedState> &stored,
                                        const Registry<BookmarkNode> &nodes, const QDateTime &rebuilt,
                                        QHash<QString, StoredObserved> &observed)
{
    QHash<QString, HubIndex> hubs;
    for (BrowserConfig &config : configs) {
        const auto kept = stored.constFind(config.id);
        if (kept == stored.cend())
            continue;
        const QString setKey = kept->baseSetId.value_or(QString());
        auto hub = hubs.constFind(setKey);
        if (hub == hubs.cend())
            hub = hubs.insert(setKey, hubOfSet(nodes, kept->baseSetId));
        // A state kept whole has no base; its nodes still belong to the profile's set.
        NodeMap state = observed_rows::stateFrom(kept->rows, *hub,
                                                 kept->baseSetId ? kept->baseSetId : config.profileSetId, rebuilt);
        // A state kept whole is its rows: they need not be held twice.
        observed.insert(config.id, {kept->baseSetId, kept->baseSetId ? kept->rows : ObservedRows(), state,
                                    kept->rowsStoredTogether, kept->edits});
        config.observedStateData = std::move(state);
    }
}

HubIndex ModelContext::hubOfSet(const Registry<BookmarkNode> &nodes, const std::optional<QString> &setId)
{
    HubIndex hub;
    if (!setId)
        return hub;
    for (const auto &[seq, slot] : nodes.ordered) {
        if (slot.persisted && slot.persisted->profileSetId == setId)
            hub.insert(slot.persisted->id, &*slot.persisted);
    }
    for (auto it = nodes.deleted.cbegin(); it != nodes.deleted.cend(); ++it) {
        if (it->profileSetId == setId)
            hub.insert(it.key(), &it.value());
    }
    return hub;
}

ModelContext::Changes ModelContext::collectChanges()
{
    Changes changes;
    m_nodes.rekeyChangedIds();
    m_configs.rekeyChangedIds();
    m_sets.rekeyChangedIds();
    m_nodes.collect(changes.store.nodes);
    m_configs.collect(changes.store.configs);
    m_sets.collect(changes.store.sets);
    collectObserved(changes);
    // Equal maps: nothing to store, and the next save need not compare them again.
    for (auto it = changes.equalStates.cbegin(); it != changes.equalStates.cend(); ++it)
        m_observed[it.key()].state = it.value();
    return changes;
}

void ModelContext::collectObserved(Changes &changes) const
{
    // The ids whose rows the save's node changes can change, per set.
    QHash<QString, QStringList> touched;
    for (const BookmarkNode *node : changes.store.nodes.upserts) {
        if (node->profileSetId)
            touched[*node->profileSetId].append(node->id);
    }
    if (!changes.store.nodes.deletedIds.empty()) {
        QSet<QString> sets;
        for (const auto &[seq, slot] : m_configs.ordered) {
            if (slot.record->profileSetId)
                sets.insert(*slot.record->profileSetId);
        }
        for (const QString &setId : std::as_const(sets)) {
            QStringList &ids = touched[setId];
            ids.reserve(ids.size() + qsizetype(changes.store.nodes.deletedIds.size()));
            for (const QString &id : changes.store.nodes.deletedIds)
                ids.append(id);
        }
    }

    for (const auto &[seq, slot] : m_configs.ordered) {
        const BrowserConfig &config = *slot.record;
        const auto stored = m_observed.constFind(config.id);
        if (!config.observedStateData) {
            if (stored != m_observed.cend())
                changes.store.observed.dropped.push_back(config.id);
            continue;
        }
        if (stored != m_observed.cend() && collectEdits(config, *stored, touched, changes))
            continue;
        collectReplacement(config, changes);
    }
}

bool ModelContext::collectEdits(const BrowserConfig &config, const StoredObserved &stored,
                                const QHash<QString, QStringList> &touched, Changes &changes) const
{
    const NodeMap &state = *config.observedStateData;
    // A replaced state is compared with the stored one, not with the hub:
    // a pass that saw one change looks at one row.
    const bool replaced = !stored.state.isSharedWith(state);
    const QStringList differing = replaced ? observed_rows::differingIds(stored.state, state) : QStringList();
    ObservedEdits edits;
    ObservedRows rows;
    if (!stored.baseSetId) {
        // Kept whole, it changes with its own records only. One that has
        // come to hold most of its set is stored relative to it.
        if (!differing.isEmpty() && config.profileSetId) {
            if (std::optional<ObservedRows> relative = relativeRows(state, *config.profileSetId)) {
                collectRelative(config, std::move(*relative), changes);
                return true;
            }
        }
        for (const QString &id : differing)
            edits.insert(id, observed_rows::rowFor(id, state, nullptr));
    } else {
        // Rows relative to another set mean nothing now.
        if (stored.baseSetId != config.profileSetId)
            return false;
        rows = stored.rows;
        const auto update = [&](const QString &id) {
            const std::optional<ObservedRow> row = observed_rows::rowFor(id, state, heldNode(id, *stored.baseSetId));
            const auto held = rows.find(id);
            if (row && (held == rows.end() || *held != *row)) {
                rows.insert(id, *row);
                edits.insert(id, row);
            } else if (!row && held != rows.end()) {
                rows.erase(held);
                edits.insert(id, std::nullopt);
            }
        };
        for (const QString &id : differing)
            update(id);
        for (const QString &id : touched.value(*stored.baseSetId))
            update(id);
        // The same rule as a state stored anew: whole while it lacks most
        // of the hub, relative otherwise.
        if (rows.size() > state.size())
            return false;
    }
    if (edits.isEmpty()) {
        // The stored rows still give this state.
        if (replaced)
            changes.equalStates.insert(config.id, state);
        return true;
    }

    ObservedEdits allEdits = stored.edits;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        allEdits.insert(it.key(), it.value());
    // Edits are stored beside the rows while they are few against them;
    // past that the rows are stored anew, together.
    if (allEdits.size() > kEditsBesideRows + stored.rowsStoredTogether / kEditsShareOfRows)
        return false;
    changes.store.observed.edited.push_back({config.id, observed_rows::encode(allEdits)});
    changes.observed.insert(config.id,
                            {stored.baseSetId, std::move(rows), state, stored.rowsStoredTogether, std::move(allEdits)});
    return true;
}

void ModelContext::collectReplacement(const BrowserConfig &config, Changes &changes) const
{
    const NodeMap &state = *config.observedStateData;
    if (config.profileSetId) {
        if (std::optional<ObservedRows> rows = relativeRows(state, *config.profileSetId)) {
            collectRelative(config, std::move(*rows), changes);
            return;
        }
    }
    changes.store.observed.stored.push_back({config.id, std::nullopt, observed_rows::encodeWhole(state)});
    changes.observed.insert(config.id, {std::nullopt, {}, state, state.size(), {}});
}

void ModelContext::collectRelative(const BrowserConfig &config, ObservedRows rows, Changes &changes) const
{
    changes.store.observed.stored.push_back({config.id, config.profileSetId, observed_rows::encode(rows)});
    const qsizetype count = rows.size();
    changes.observed.insert(config.id, {config.profileSetId, std::move(rows), *config.observedStateData, count, {}});
}

std::optional<ObservedRows> ModelContext::relativeRows(const NodeMap &state, const QString &setId) const
{
    // Counted first, the cheap way: a state that lacks most of its set (a
    // profile just switched on, or one whose writes wait) is kept whole,
    // and its rows relative to the set are never made.
    const std::vector<const BookmarkNode *> hub = nodesOfSet(setId);
    if (qsizetype(hub.size()) - state.size() > state.size() || observed_rows::rowCount(state, hub) > state.size())
        return std::nullopt;
    HubIndex index;
    index.reserve(qsizetype(hub.size()));
    for (const BookmarkNode *node : hub)
        index.insert(node->id, node);
    return observed_rows::rowsFor(state, index);
}

const BookmarkNode *ModelContext::heldNode(const QString &id, const QString &setId) const
{
    const auto seq = m_nodes.byId.constFind(id);
    if (seq == m_nodes.byId.cend())
        return nullptr;
    const BookmarkNode *node = m_nodes.ordered.at(seq.value()).record.get();
    return node->profileSetId == setId ? node : nullptr;
}

std::vector<const BookmarkNode *> ModelContext::nodesOfSet(const QString &setId) const
{
    std::vector<const BookmarkNode *> nodes;
    for (const auto &[seq, slot] : m_nodes.ordered) {
        if (slot.record->profileSetId == setId)
            nodes.push_back(slot.record.get());
    }
    return nodes;
}

void ModelContext::commitObserved(Changes &changes)
{
    for (const QString &id : changes.store.observed.dropped)
        m_observed.remove(id);
    for (const QString &id : changes.store.configs.deletedIds)
        m_observed.remove(id);
    for (auto it = changes.observed.begin(); it != changes.observed.end(); ++it)
        m_observed.insert(it.key(), std::move(it.value()));
}

void ModelContext::save()
{
    Changes changes = collectChanges();
    if (changes.store.empty()) {
        m_saveFailed = false;
        return;
    }
    // Records changed in place are changed whether or not the write succeeds.
    m_nodes.revision += m_nodes.changesStoredRecords(changes.store.nodes) ? 1 : 0;
    m_configs.revision += m_configs.changesStoredRecords(changes.store.configs) ? 1 : 0;
    m_sets.revision += m_sets.changesStoredRecords(changes.store.sets) ? 1 : 0;
    try {
        m_store.write(changes.store);
    } catch (...) {
        m_saveFailed = true;
        throw;
    }
    m_saveFailed = false;
    m_nodes.commit(changes.store.nodes);
    m_configs.commit(changes.store.configs);
    m_sets.commit(changes.store.sets);
    commitObserved(changes);
    scheduleChanged();
}

bool ModelContext::hasChanges()
{
    return !collectChanges().store.empty();
}

void ModelContext::notifyChanged()
{
    ++m_nodes.revision;
    ++m_configs.revision;
    ++m_sets.revision;
    scheduleChanged();
}

void ModelContext::scheduleChanged()
{
    ++m_revision;
    if (m_changePosted)
        return;
    m_changePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_changePosted = false;
        emit changed();
    }, Qt::QueuedConnection);
}

} // namespace plovermantle
