#include "store/ModelContext.h"

#include "base/Clock.h"
#include "base/TextPool.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace plovermantle {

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
            hub = hubs.insert(setKey, hubOfSet(nodes, kept->baseSetId, false));
        // A state kept whole has no base; its nodes still belong to the profile's set.
        NodeMap state = observed_rows::stateFrom(kept->rows, *hub,
                                                 kept->baseSetId ? kept->baseSetId : config.profileSetId, rebuilt);
        observed.insert(config.id, {kept->baseSetId, kept->rows.size(), state});
        config.observedStateData = std::move(state);
    }
}

HubIndex ModelContext::hubOfSet(const std::optional<QString> &setId, bool current) const
{
    return hubOfSet(m_nodes, setId, current);
}

HubIndex ModelContext::hubOfSet(const Registry<BookmarkNode> &nodes, const std::optional<QString> &setId,
                                bool current)
{
    HubIndex hub;
    if (!setId)
        return hub;
    for (const auto &[seq, slot] : nodes.ordered) {
        const BookmarkNode *node = current ? slot.record.get() : slot.persisted ? &*slot.persisted : nullptr;
        if (node && node->profileSetId == setId)
            hub.insert(node->id, node);
    }
    if (!current) {
        for (auto it = nodes.deleted.cbegin(); it != nodes.deleted.cend(); ++it) {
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
    qsizetype rowCount = stored.rowCount;
    QSet<QString> done;
    done.reserve(ids.size());
    for (const QString &id : std::as_const(ids)) {
        if (done.contains(id))
            continue;
        done.insert(id);
        const std::optional<ObservedRow> before =
            observed_rows::rowFor(id, stored.state, whole ? nullptr : heldNode(id, *stored.baseSetId, true));
        const std::optional<ObservedRow> after =
            observed_rows::rowFor(id, state, whole ? nullptr : heldNode(id, *stored.baseSetId));
        if (after && after != before)
            rows.push_back({config.id, id, *after});
        else if (!after && before)
            removedRows.emplace_back(config.id, id);
        rowCount += (after ? 1 : 0) - (before ? 1 : 0);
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
    changes.observed.insert(config.id, {stored.baseSetId, rowCount, state});
    return true;
}

void ModelContext::collectReplacement(const BrowserConfig &config, const StoredObserved *stored,
                                      Changes &changes) const
{
    StoreChanges::Observed &out = changes.store.observed;
    const NodeMap &state = *config.observedStateData;
    std::optional<QString> base = config.profileSetId;
    ObservedRows rows = observed_rows::rowsFor(state, hubOfSet(base, true));
    if (rows.size() > state.size()) {
        // It lacks most of the hub (a profile just switched on, still
        // empty): kept whole it takes a row per node it holds instead.
        base = std::nullopt;
        rows = observed_rows::rowsFor(state, HubIndex());
    }
    // Its rows are written afresh.
    if (stored)
        out.dropped.push_back(config.id);
    out.bases.emplace_back(config.id, base);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        out.rows.push_back({config.id, it.key(), it.value()});
    changes.observed.insert(config.id, {base, rows.size(), state});
}

const BookmarkNode *ModelContext::heldNode(const QString &id, const QString &setId, bool stored) const
{
    const BookmarkNode *node = nullptr;
    if (const auto seq = m_nodes.byId.constFind(id); seq != m_nodes.byId.cend()) {
        const auto &slot = m_nodes.ordered.at(seq.value());
        node = !stored ? slot.record.get() : slot.persisted ? &*slot.persisted : nullptr;
    }
    if (stored && !node) {
        if (const auto gone = m_nodes.deleted.constFind(id); gone != m_nodes.deleted.cend())
            node = &gone.value();
    }
    return node && node->profileSetId == setId ? node : nullptr;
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
