#pragma once

#include "store/HubStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <map>
#include <type_traits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plovermantle {

// The unit of work over the hub store. It keeps one object per stored record
// (an identity map, filled from the file on first use of a type), tracks what
// was inserted, deleted or changed, and writes all of it in one transaction
// on save(). A record made outside the context stays detached until inserted.
//
// `changed()` announces that records may differ from what a view last
// fetched; emissions within one turn of the event loop are folded into one.
class ModelContext : public QObject {
    Q_OBJECT
public:
    explicit ModelContext(HubStore &store, QObject *parent = nullptr);
    ~ModelContext() override;

    // All records of a type, in the order they were first stored (records
    // inserted since come after). Throws Error when the file can't be read.
    template<class T>
    std::vector<std::shared_ptr<T>> fetchAll();

    template<class T, class Predicate>
    std::vector<std::shared_ptr<T>> fetch(Predicate &&predicate);

    // A record whose `id` is already held takes that record's place and its
    // values are what the next save stores.
    template<class T>
    void insert(std::shared_ptr<T> record);

    // Deleting a record this context does not hold does nothing.
    template<class T>
    void remove(const std::shared_ptr<T> &record);

    // True once `record` was deleted from this context.
    template<class T>
    bool isDeleted(const std::shared_ptr<T> &record) const;

    // Writes every insert, change and delete since the last save; on failure
    // throws Error, the file keeps its old content and the changes stay pending.
    void save();

    bool hasChanges();

    // For changes made to records in place, which the context can't see.
    void notifyChanged();

signals:
    void changed();

private:
    template<class T>
    struct Registry {
        struct Managed {
            qint64 seq;
            QString key; // the id the record is stored under
        };
        bool loaded = false;
        qint64 nextSeq = 0;
        std::map<qint64, std::shared_ptr<T>> ordered;
        std::unordered_map<const T *, Managed> managed;
        QHash<QString, const T *> byId;
        QHash<QString, T> persisted;
        QSet<QString> deletedIds;
        std::unordered_map<const T *, std::weak_ptr<T>> removed;

        void manage(std::shared_ptr<T> record, qint64 seq, const QString &key);
        void unmanage(const T *record);
        void rekeyChangedIds();
        void collect(typename StoreChanges::template Of<T> &out) const;
        void commit(const typename StoreChanges::template Of<T> &written);
    };

    template<class T>
    Registry<T> &registry()
    {
        if constexpr (std::is_same_v<T, BookmarkNode>)
            return m_nodes;
        else if constexpr (std::is_same_v<T, BrowserConfig>)
            return m_configs;
        else
            return m_sets;
    }
    template<class T>
    const Registry<T> &registry() const { return const_cast<ModelContext *>(this)->registry<T>(); }
    template<class T>
    std::vector<T> loadRows()
    {
        if constexpr (std::is_same_v<T, BookmarkNode>)
            return m_store.loadNodes();
        else if constexpr (std::is_same_v<T, BrowserConfig>)
            return m_store.loadConfigs();
        else
            return m_store.loadSets();
    }
    template<class T>
    Registry<T> &loadedRegistry();

    void scheduleChanged();
    StoreChanges collectChanges();

    HubStore &m_store;
    Registry<BookmarkNode> m_nodes;
    Registry<BrowserConfig> m_configs;
    Registry<ProfileSet> m_sets;
    bool m_changePosted = false;
};

// ---- template members ------------------------------------------------------

template<class T>
void ModelContext::Registry<T>::manage(std::shared_ptr<T> record, qint64 seq, const QString &key)
{
    managed[record.get()] = Managed{seq, key};
    byId.insert(key, record.get());
    ordered[seq] = std::move(record);
}

template<class T>
void ModelContext::Registry<T>::unmanage(const T *record)
{
    const auto it = managed.find(record);
    if (it == managed.end())
        return;
    const auto byIdIt = byId.find(it->second.key);
    if (byIdIt != byId.end() && byIdIt.value() == record)
        byId.erase(byIdIt);
    ordered.erase(it->second.seq);
    managed.erase(it);
}

template<class T>
ModelContext::Registry<T> &ModelContext::loadedRegistry()
{
    Registry<T> &r = registry<T>();
    if (!r.loaded) {
        std::vector<T> rows = loadRows<T>();
        r.persisted.reserve(qsizetype(rows.size()));
        for (T &row : rows) {
            const QString key = row.id;
            r.persisted.insert(key, row);
            r.manage(std::make_shared<T>(std::move(row)), r.nextSeq++, key);
        }
        r.loaded = true;
    }
    return r;
}

template<class T>
std::vector<std::shared_ptr<T>> ModelContext::fetchAll()
{
    Registry<T> &r = loadedRegistry<T>();
    std::vector<std::shared_ptr<T>> result;
    result.reserve(r.ordered.size());
    for (const auto &entry : r.ordered)
        result.push_back(entry.second);
    return result;
}

template<class T, class Predicate>
std::vector<std::shared_ptr<T>> ModelContext::fetch(Predicate &&predicate)
{
    Registry<T> &r = loadedRegistry<T>();
    std::vector<std::shared_ptr<T>> result;
    for (const auto &entry : r.ordered) {
        if (predicate(static_cast<const T &>(*entry.second)))
            result.push_back(entry.second);
    }
    return result;
}

template<class T>
void ModelContext::insert(std::shared_ptr<T> record)
{
    if (!record)
        return;
    Registry<T> &r = loadedRegistry<T>();
    if (r.managed.count(record.get()))
        return;
    r.removed.erase(record.get());
    const QString key = record->id;
    qint64 seq = r.nextSeq;
    if (const auto it = r.byId.find(key); it != r.byId.end()) {
        seq = r.managed.at(it.value()).seq;
        r.unmanage(it.value());
    } else {
        ++r.nextSeq;
    }
    r.deletedIds.remove(key);
    r.manage(std::move(record), seq, key);
    scheduleChanged();
}

template<class T>
void ModelContext::remove(const std::shared_ptr<T> &record)
{
    if (!record)
        return;
    Registry<T> &r = registry<T>();
    const auto it = r.managed.find(record.get());
    if (it == r.managed.end())
        return;
    const QString key = it->second.key;
    r.unmanage(record.get());
    if (r.persisted.contains(key))
        r.deletedIds.insert(key);
    r.removed[record.get()] = record;
    scheduleChanged();
}

template<class T>
bool ModelContext::isDeleted(const std::shared_ptr<T> &record) const
{
    const Registry<T> &r = registry<T>();
    const auto it = r.removed.find(record.get());
    return it != r.removed.end() && it->second.lock() == record;
}

} // namespace plovermantle
