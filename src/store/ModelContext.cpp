#include "store/ModelContext.h"

#include "base/Clock.h"

#include <QMetaObject>
#include <QSet>

#include <iterator>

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
        QStringList gone;
        for (const QString &id : changes.store.nodes.deletedIds)
            gone.append(id);
        for (const auto &[seq, slot] : m_configs.ordered) {
            if (slot.record->profileSetId)
                touched[*slot.record->profileSetId] += gone;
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
        collectReplacement(config, stored != m_observed.cend() ? &*stored : nullptr, changes);
    }
}

bool ModelContext::collectEdits(const BrowserConfig &config, const StoredObserved &stored,
                                const QHash<QString, QStringList> &touched, Changes &changes) const
{
    const NodeMap &state = *config.observedStateData;
    // Rows relative to another set mean nothing now.
    const bool whole = !stored.baseSetId;
    if (!whole && stored.baseSetId != config.profileSetId)
        return false;

    // A replaced state is compared with the stored one, not with the hub:
    // a pass that saw one change costs one row. Node changes reach only
    // rows relative to the nodes.
    const bool replaced = !stored.state.isSharedWith(state);
    QStringList ids = replaced ? observed_rows::differingIds(stored.state, state) : QStringList();
    if (!whole)
        ids += touched.value(*stored.baseSetId);
    if (ids.isEmpty()) {
        if (replaced)
            changes.equalStates.insert(config.id, state);
        return true;
    }

    std::vector<StoreChanges::Observed::Row> rows;
    std::vector<std::pair<QString, QString>> removedRows;
    qsizetype rowCount = stored.rows.size();
    QSet<QString> done;
    done.reserve(ids.size());
    for (const QString &id : std::as_const(ids)) {
        if (done.contains(id))
            continue;
        done.insert(id);
        const auto before = stored.rows.constFind(id);
        const std::optional<ObservedRow> after =
            observed_rows::rowFor(id, state, whole ? nullptr : heldNode(id, *stored.baseSetId));
        if (after) {
            if (before == stored.rows.cend() || !(before.value() == *after))
                rows.push_back({config.id, id, *after});
            rowCount += before == stored.rows.cend() ? 1 : 0;
        } else if (before != stored.rows.cend()) {
            removedRows.emplace_back(config.id, id);
            --rowCount;
        }
    }
    // The same rule as a state stored anew: whole while it lacks most of
    // the hub, relative otherwise.
    if (!whole && rowCount > state.size())
        return false;
    if (whole && replaced && config.profileSetId && smallerRelative(state, *config.profileSetId))
        return false;

    StoreChanges::Observed &out = changes.store.observed;
    std::move(rows.begin(), rows.end(), std::back_inserter(out.rows));
    std::move(removedRows.begin(), removedRows.end(), std::back_inserter(out.removedRows));
    changes.editedStates.insert(config.id, state);
    return true;
}

void ModelContext::collectReplacement(const BrowserConfig &config, const StoredObserved *stored,
                                      Changes &changes) const
{
    StoreChanges::Observed &out = changes.store.observed;
    const NodeMap &state = *config.observedStateData;
    StoredObserved after{config.profileSetId, observed_rows::rowsFor(state, hubOfSet(config.profileSetId, true)),
                         state};
    if (after.rows.size() > state.size()) {
        // It lacks most of the hub (a profile just switched on, still
        // empty): kept whole it takes a row per node it holds instead.
        after.baseSetId = std::nullopt;
        after.rows = observed_rows::rowsFor(state, HubIndex());
    }
    const bool sameBase = stored && stored->baseSetId == after.baseSetId;
    if (!sameBase)
        out.bases.emplace_back(config.id, after.baseSetId);
    const ObservedRows before = sameBase ? stored->rows : ObservedRows();
    if (stored && !sameBase) {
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

const BookmarkNode *ModelContext::heldNode(const QString &id, const QString &setId) const
{
    const auto seq = m_nodes.byId.constFind(id);
    if (seq == m_nodes.byId.cend())
        return nullptr;
    const BookmarkNode *node = m_nodes.ordered.at(seq.value()).record.get();
    return node->profileSetId == setId ? node : nullptr;
}

bool ModelContext::smallerRelative(const NodeMap &state, const QString &setId) const
{
    // Relative, it takes a row per node of the set it lacks, and one per
    // node it holds otherwise than the set or that the set lacks.
    qsizetype setSize = 0;
    for (const auto &[seq, slot] : m_nodes.ordered)
        setSize += slot.record->profileSetId == setId ? 1 : 0;
    if (setSize - state.size() > state.size())
        return false;
    qsizetype rows = setSize;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        const BookmarkNode *held = heldNode(it.key(), setId);
        rows += held ? -1 : 0;
        rows += observed_rows::rowFor(it.key(), state, held) ? 1 : 0;
    }
    return rows <= state.size();
}

void ModelContext::commitObserved(Changes &changes)
{
    for (const QString &id : changes.store.observed.dropped)
        m_observed.remove(id);
    for (const QString &id : changes.store.configs.deletedIds)
        m_observed.remove(id);
    for (auto it = changes.observed.begin(); it != changes.observed.end(); ++it)
        m_observed.insert(it.key(), std::move(it.value()));
    if (changes.editedStates.isEmpty())
        return;
    for (auto it = changes.editedStates.begin(); it != changes.editedStates.end(); ++it)
        m_observed[it.key()].state = std::move(it.value());
    for (StoreChanges::Observed::Row &row : changes.store.observed.rows) {
        if (changes.editedStates.contains(row.configId))
            m_observed[row.configId].rows.insert(row.nodeId, std::move(row.row));
    }
    for (const auto &[configId, nodeId] : changes.store.observed.removedRows) {
        if (changes.editedStates.contains(configId))
            m_observed[configId].rows.remove(nodeId);
    }
}

void ModelContext::save()
{
    Changes changes = collectChanges();
    if (changes.store.empty())
        return;
    m_store.write(changes.store);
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
