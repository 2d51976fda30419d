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
    // A record whose id was changed in place moves to its new id: the old row
    // goes, and a record held under the new id gives way to it.
    std::vector<const T *> moved;
    for (const auto &[record, info] : managed) {
        if (record->id != info.key)
            moved.push_back(record);
    }
    for (const T *record : moved) {
        Managed &info = managed.at(record);
        if (persisted.contains(info.key))
            deletedIds.insert(info.key);
        const auto holder = byId.find(info.key);
        if (holder != byId.end() && holder.value() == record)
            byId.erase(holder);
        info.key = record->id;
        if (const auto other = byId.find(info.key); other != byId.end() && other.value() != record)
            unmanage(other.value());
        byId.insert(info.key, record);
        deletedIds.remove(info.key);
    }
}

template<class T>
void ModelContext::Registry<T>::collect(typename StoreChanges::template Of<T> &out) const
{
    for (const QString &id : deletedIds)
        out.deletedIds.push_back(id);
    for (const auto &[seq, record] : ordered) {
        const auto stored = persisted.constFind(record->id);
        if (stored == persisted.cend() || !(stored.value() == *record))
            out.upserts.push_back(record.get());
    }
}

template<class T>
void ModelContext::Registry<T>::commit(const typename StoreChanges::template Of<T> &written)
{
    for (const QString &id : written.deletedIds)
        persisted.remove(id);
    for (const T *record : written.upserts)
        persisted.insert(record->id, *record);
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
    if (m_changePosted)
        return;
    m_changePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_changePosted = false;
        emit changed();
    }, Qt::QueuedConnection);
}

} // namespace plovermantle
