#include "store/ModelContext.h"

#include "base/Clock.h"

#include <QMetaObject>
#include <algorithm>

namespace plovermantle {

ModelContext::ModelContext(HubStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
}

ModelContext::~ModelContext() = default;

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
    const QHash<QString, StoredObservedState> stored = m_store.loadObservedStates();
    const QDateTime rebuilt = now();
    QHash<QString, HubIndex> hubs;
    for (BrowserConfig &config : configs) {
        const auto observed = stored.constFind(config.id);
        if (observed == stored.cend())
            continue;
        const QString setKey = observed->baseSetId.value_or(QString());
        auto hub = hubs.constFind(setKey);
        if (hub == hubs.cend())
            hub = hubs.insert(setKey, hubOfSet(observed->baseSetId, false));
        // A state kept whole has no base; its nodes still belong to the profile's set.
        NodeMap state = observed_rows::stateFrom(observed->rows, *hub,
                                                 observed->baseSetId ? observed->baseSetId : config.profileSetId, rebuilt);
        m_observed.insert(config.id, {observed->baseSetId, observed->rows, state});
        config.observedStateData = std::move(state);
    }
    return configs;
}

HubIndex ModelContext::hubOfSet(const std::optional<QString> &setId, bool current) const
{
    HubIndex hub;
    if (!setId)
        return hub;
    for (const auto &[seq, slot] : m_nodes.ordered) {
        const BookmarkNode *node = current ? slot.record.get() : slot.persisted ? &*slot.persisted : nullptr;
        if (node && node->profileSetId == setId)
            hub.insert(node->id, node);
    }
    if (!current) {
        for (auto it = m_nodes.deleted.cbegin(); it != m_nodes.deleted.cend(); ++it) {
            if (it->profileSetId == setId)
                hub.insert(it.key(), &it.value());
        }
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
    return changes;
}

void ModelContext::collectObserved(Changes &changes) const
{
    StoreChanges::Observed &out = changes.store.observed;
    // The ids whose rows the save's node changes can change, per set.
    QHash<QString, QStringList> touched;
    for (const BookmarkNode *node : changes.store.nodes.upserts) {
        if (node->profileSetId)
            touched[*node->profileSetId].append(node->id);
    }
    const std::vector<QString> &gone = changes.store.nodes.deletedIds;
    QHash<QString, HubIndex> hubs;
    const auto hubFor = [&](const std::optional<QString> &setId) -> const HubIndex & {
        const QString key = setId.value_or(QString());
        auto hub = hubs.find(key);
        if (hub == hubs.end())
            hub = hubs.insert(key, hubOfSet(setId, true));
        return *hub;
    };
    const auto put = [&](const QString &configId, const QString &nodeId, const std::optional<ObservedRow> &before,
                         const std::optional<ObservedRow> &after, ObservedRows &rows) {
        if (before == after)
            return;
        if (after) {
            out.rows.push_back({configId, nodeId, *after});
            rows.insert(nodeId, *after);
        } else {
            out.removedRows.emplace_back(configId, nodeId);
            rows.remove(nodeId);
        }
    };

    for (const auto &[seq, slot] : m_configs.ordered) {
        const BrowserConfig &config = *slot.record;
        const auto stored = m_observed.constFind(config.id);
        if (!config.observedStateData) {
            if (stored != m_observed.cend())
                out.dropped.push_back(config.id);
            continue;
        }
        const NodeMap &state = *config.observedStateData;
        if (stored != m_observed.cend() && !stored->baseSetId && stored->state.isSharedWith(state))
            continue; // kept whole: no node change touches it
        if (stored != m_observed.cend() && stored->baseSetId == config.profileSetId
            && stored->state.isSharedWith(state)) {
            // The state is as stored: only the rows of nodes this save changes can differ.
            const QStringList touchedIds = config.profileSetId ? touched.value(*config.profileSetId) : QStringList();
            if (touchedIds.isEmpty() && gone.empty())
                continue;
            StoredObserved after = *stored;
            const HubIndex &hub = hubFor(config.profileSetId);
            const auto update = [&](const QString &id) {
                const auto before = stored->rows.constFind(id);
                put(config.id, id, before == stored->rows.cend() ? std::nullopt : std::optional(*before),
                    observed_rows::rowFor(id, state, hub), after.rows);
            };
            for (const QString &id : touchedIds)
                update(id);
            for (const QString &id : gone)
                update(id);
            changes.observed.insert(config.id, std::move(after));
            continue;
        }
        StoredObserved after{config.profileSetId, observed_rows::rowsFor(state, hubFor(config.profileSetId)), state};
        if (after.rows.size() > state.size()) {
            // It lacks most of the hub (a profile just switched on, still
            // empty): kept whole it takes a row per node it holds instead.
            after.baseSetId = std::nullopt;
            after.rows = observed_rows::rowsFor(state, HubIndex());
        }
        const bool sameBase = stored != m_observed.cend() && stored->baseSetId == after.baseSetId;
        if (!sameBase)
            out.bases.emplace_back(config.id, after.baseSetId);
        const ObservedRows before = sameBase ? stored->rows : ObservedRows();
        if (stored != m_observed.cend() && !sameBase) {
            // Rows relative to another set mean nothing now.
            for (auto it = stored->rows.cbegin(); it != stored->rows.cend(); ++it)
                out.removedRows.emplace_back(config.id, it.key());
        }
        for (auto it = after.rows.cbegin(); it != after.rows.cend(); ++it) {
            const auto old = before.constFind(it.key());
            if (old == before.cend() || !(*old == it.value()))
                out.rows.push_back({config.id, it.key(), it.value()});
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.rows.contains(it.key()))
                out.removedRows.emplace_back(config.id, it.key());
        }
        changes.observed.insert(config.id, std::move(after));
    }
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
    for (const QString &id : changes.store.observed.dropped)
        m_observed.remove(id);
    for (const QString &id : changes.store.configs.deletedIds)
        m_observed.remove(id);
    for (auto it = changes.observed.begin(); it != changes.observed.end(); ++it)
        m_observed.insert(it.key(), std::move(it.value()));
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
