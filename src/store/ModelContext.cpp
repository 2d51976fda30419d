#include "store/ModelContext.h"

#include <QMetaObject>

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
            deletedIds.insert(slot.persisted->id);
        slot.persisted.reset();
        if (const auto holder = byId.find(slot.key); holder != byId.end() && holder.value() == seq)
            byId.erase(holder);
        slot.key = slot.record->id;
        if (const auto other = byId.find(slot.key); other != byId.end() && other.value() != seq) {
            Slot displaced = unmanage(ordered.at(other.value()).record.get());
            if (displaced.persisted)
                deletedIds.insert(displaced.persisted->id);
        }
        byId.insert(slot.key, seq);
    }
}

template<class T>
void ModelContext::Registry<T>::collect(typename StoreChanges::template Of<T> &out) const
{
    for (const QString &id : deletedIds)
        out.deletedIds.push_back(id);
    for (const auto &[seq, slot] : ordered) {
        if (!slot.persisted || !(*slot.persisted == *slot.record)) {
            out.upserts.push_back(slot.record.get());
            out.stored.push_back(slot.persisted ? &*slot.persisted : nullptr);
        }
    }
}

template<class T>
void ModelContext::Registry<T>::commit(const typename StoreChanges::template Of<T> &written)
{
    for (const T *record : written.upserts)
        ordered.at(seqOf.at(record)).persisted = *record;
    deletedIds.clear();
    for (auto it = removed.begin(); it != removed.end();) {
        if (it->second.expired())
            it = removed.erase(it);
        else
            ++it;
    }
}

StoreChanges ModelContext::collectChanges()
{
    StoreChanges changes;
    m_nodes.rekeyChangedIds();
    m_configs.rekeyChangedIds();
    m_sets.rekeyChangedIds();
    m_nodes.collect(changes.nodes);
    m_configs.collect(changes.configs);
    m_sets.collect(changes.sets);
    return changes;
}

void ModelContext::save()
{
    const StoreChanges changes = collectChanges();
    if (changes.empty())
        return;
    m_store.write(changes);
    m_nodes.commit(changes.nodes);
    m_configs.commit(changes.configs);
    m_sets.commit(changes.sets);
    scheduleChanged();
}

bool ModelContext::hasChanges()
{
    return !collectChanges().empty();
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
