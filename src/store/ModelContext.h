#pragma once

#include "store/HubStore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <future>
#include <map>
#include <type_traits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace plovermantle {

// The unit of work over the hub store. It keeps one object per stored record
// (an identity map, filled from the file on first use of a type), tracks what
// was inserted, deleted or changed, and writes all of it in one transaction
// on save(). A record made outside the context stays detached until inserted.
//
// A profile's observed state is stored as the rows by which it differs from
// the hub's nodes of its set (see ObservedRows), together in one blob per
// profile, so that storing a state anew is one statement whatever its size;
// a save that changes a few rows stores only its edits of them, beside the
// blob, until they grow many. The context rebuilds the state when the
// profiles are first read.
//
// `changed()` announces that records may differ from what a view last
// fetched; emissions within one turn of the event loop are folded into one.
class ModelContext : public QObject {
    Q_OBJECT
public:
    explicit ModelContext(HubStore &store, QObject *parent = nullptr);
    ~ModelContext() override;

    // Reads every record of the store on a thread of its own, so that a
    // large hub does not hold up the program's start: the records stay as
    // the file holds them, and the context takes them in on the thread it
    // lives in. Until then isLoading() is true, and any use of the records
    // waits for them. Emits loaded() once they are in (or could not be read:
    // then the first use reads them and reports the failure).
    void loadInBackground();
    bool isLoading() const { return m_loading.valid(); }
    // Runs `work` now, or once the background load is done (not at all once
    // `receiver` is gone).
    template<class Work>
    void whenLoaded(QObject *receiver, Work &&work)
    {
        if (!isLoading())
            work();
        else
            connect(this, &ModelContext::loaded, receiver, std::forward<Work>(work), Qt::SingleShotConnection);
    }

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

    // True from a save that failed until one succeeds: the records then hold
    // changes the file lacks.
    bool saveFailed() const { return m_saveFailed; }

    // Counts the changes the context has announced (inserts, removals, saves
    // that wrote something): an equal count means nothing changed between.
    quint64 revision() const { return m_revision; }
    // The same for the records of one type: inserts and removals of them,
    // saves that found stored ones changed in place (also when writing
    // failed), and notifyChanged(). A view of the nodes need not look at them again
    // after a save of profile settings.
    template<class T>
    quint64 revisionOf() const { return registry<T>().revision; }

    bool hasChanges();

    // For changes made to records in place, which the context can't see.
    void notifyChanged();

signals:
    void changed();
    void loaded();

private:
    template<class T>
    struct Registry {
        struct Slot {
            std::shared_ptr<T> record;
            QString key;                // the id the record is held under
            std::optional<T> persisted; // its values as the file holds them
        };
        bool loaded = false;
        quint64 revision = 0;
        qint64 nextSeq = 0;
        std::map<qint64, Slot> ordered; // by first insertion: the fetch order
        std::unordered_map<const T *, qint64> seqOf;
        QHash<QString, qint64> byId;
        // Stored id -> the values the file holds, of the records deleted since the last save.
        QHash<QString, T> deleted;
        std::unordered_map<const T *, std::weak_ptr<T>> removed;

        void manage(Slot slot, qint64 seq);
        Slot unmanage(const T *record);
        void rekeyChangedIds();
        void collect(typename StoreChanges::template Of<T> &out) const;
        // Whether `changes` (from collect()) hold records changed in place or
        // deleted, which the view of a record may not have seen yet; inserts
        // counted already when they were made.
        bool changesStoredRecords(const typename StoreChanges::template Of<T> &changes) const;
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
            return loadConfigs();
        else
            return m_store.loadSets();
    }
    template<class T>
    Registry<T> &loadedRegistry();
    template<class T>
    static void fill(Registry<T> &registry, std::vector<T> rows);

    // A profile's observed state as the file holds it: relative to the
    // nodes of `baseSetId`, by the rows it differs from them in, or whole
    // (no base), when its rows are its own records. The file holds the rows
    // as last stored together, and the edits of them stored since.
    struct StoredObserved {
        std::optional<QString> baseSetId;
        ObservedRows rows; // relative only: every row, edits made
        NodeMap state;     // the state those rows were made from or rebuilt into
        qsizetype rowsStoredTogether = 0;
        ObservedEdits edits;
    };
    // Every record of a store, held as the context holds them.
    struct Snapshot {
        Registry<BookmarkNode> nodes;
        Registry<BrowserConfig> configs;
        Registry<ProfileSet> sets;
        QHash<QString, StoredObserved> observed;
    };
    static Snapshot readSnapshot(const QString &storePath, const QDateTime &rebuilt);
    // Takes in the records the background load read (when it did).
    void finishLoading();
    struct Changes {
        StoreChanges store;
        // What the file holds of each observed state the save writes.
        QHash<QString, StoredObserved> observed;
        // Observed states set to a map equal, record for record, to the stored one.
        QHash<QString, NodeMap> equalStates;
    };

    // The profiles with their observed states, rebuilt from the nodes as the
    // file holds them.
    std::vector<BrowserConfig> loadConfigs();
    // Gives `configs` their observed states as `stored` keeps them, rebuilt
    // from `nodes` as the file holds them, and keeps what was stored in `observed`.
    static void attachObservedStates(std::vector<BrowserConfig> &configs,
                                     const QHash<QString, StoredObservedState> &stored,
                                     const Registry<BookmarkNode> &nodes, const QDateTime &rebuilt,
                                     QHash<QString, StoredObserved> &observed);
    // The set's nodes as the file holds them.
    static HubIndex hubOfSet(const Registry<BookmarkNode> &nodes, const std::optional<QString> &setId);
    void scheduleChanged();
    Changes collectChanges();
    void collectObserved(Changes &changes) const;
    // A stored observed state brought up to date with its new state and the
    // save's node changes, by edits of its rows where that will do; false
    // when the state must be stored anew instead.
    bool collectEdits(const BrowserConfig &config, const StoredObserved &stored,
                      const QHash<QString, QStringList> &touched, Changes &changes) const;
    // The state stored anew, relative to the profile's set or whole,
    // whichever takes fewer rows.
    void collectReplacement(const BrowserConfig &config, Changes &changes) const;
    void collectRelative(const BrowserConfig &config, ObservedRows rows, Changes &changes) const;
    // The rows of `state` relative to the set, unless it takes fewer kept whole.
    std::optional<ObservedRows> relativeRows(const NodeMap &state, const QString &setId) const;
    void commitObserved(Changes &changes);
    // The record of `setId` held under `id`; nullptr when none.
    const BookmarkNode *heldNode(const QString &id, const QString &setId) const;
    // The set's nodes as the next save stores them.
    std::vector<const BookmarkNode *> nodesOfSet(const QString &setId) const;

    HubStore &m_store;
    Registry<BookmarkNode> m_nodes;
    Registry<BrowserConfig> m_configs;
    Registry<ProfileSet> m_sets;
    QHash<QString, StoredObserved> m_observed;
    bool m_changePosted = false;
    bool m_saveFailed = false;
    quint64 m_revision = 0;
    std::future<Snapshot> m_loading;
};

// ---- template members ------------------------------------------------------

template<class T>
void ModelContext::Registry<T>::manage(Slot slot, qint64 seq)
{
    seqOf[slot.record.get()] = seq;
    byId.insert(slot.key, seq);
    ordered[seq] = std::move(slot);
}

template<class T>
typename ModelContext::Registry<T>::Slot ModelContext::Registry<T>::unmanage(const T *record)
{
    const auto it = seqOf.find(record);
    if (it == seqOf.end())
        return {};
    const auto slotIt = ordered.find(it->second);
    Slot slot = std::move(slotIt->second);
    ordered.erase(slotIt);
    const auto byIdIt = byId.find(slot.key);
    if (byIdIt != byId.end() && byIdIt.value() == it->second)
        byId.erase(byIdIt);
    seqOf.erase(it);
    return slot;
}

template<class T>
void ModelContext::fill(Registry<T> &r, std::vector<T> rows)
{
    r.byId.reserve(qsizetype(rows.size()));
    r.seqOf.reserve(rows.size());
    for (T &row : rows) {
        auto record = std::make_shared<T>(row);
        const QString key = row.id;
        r.manage({std::move(record), key, std::move(row)}, r.nextSeq++);
    }
    r.loaded = true;
}

template<class T>
ModelContext::Registry<T> &ModelContext::loadedRegistry()
{
    if (m_loading.valid())
        finishLoading();
    Registry<T> &r = registry<T>();
    if (!r.loaded)
        fill(r, loadRows<T>());
    return r;
}

template<class T>
std::vector<std::shared_ptr<T>> ModelContext::fetchAll()
{
    Registry<T> &r = loadedRegistry<T>();
    std::vector<std::shared_ptr<T>> result;
    result.reserve(r.ordered.size());
    for (const auto &entry : r.ordered)
        result.push_back(entry.second.record);
    return result;
}

template<class T, class Predicate>
std::vector<std::shared_ptr<T>> ModelContext::fetch(Predicate &&predicate)
{
    Registry<T> &r = loadedRegistry<T>();
    std::vector<std::shared_ptr<T>> result;
    for (const auto &entry : r.ordered) {
        if (predicate(static_cast<const T &>(*entry.second.record)))
            result.push_back(entry.second.record);
    }
    return result;
}

template<class T>
void ModelContext::insert(std::shared_ptr<T> record)
{
    if (!record)
        return;
    Registry<T> &r = loadedRegistry<T>();
    if (r.seqOf.count(record.get()))
        return;
    r.removed.erase(record.get());
    const QString key = record->id;
    typename Registry<T>::Slot slot{std::move(record), key, std::nullopt};
    qint64 seq = r.nextSeq;
    if (const auto it = r.byId.find(key); it != r.byId.end()) {
        // Takes the place, and the stored row, of the record held under this id.
        seq = it.value();
        slot.persisted = r.unmanage(r.ordered.at(seq).record.get()).persisted;
    } else {
        ++r.nextSeq;
    }
    r.deleted.remove(key);
    r.manage(std::move(slot), seq);
    ++r.revision;
    scheduleChanged();
}

template<class T>
void ModelContext::remove(const std::shared_ptr<T> &record)
{
    if (!record)
        return;
    Registry<T> &r = registry<T>();
    if (!r.seqOf.count(record.get()))
        return;
    typename Registry<T>::Slot slot = r.unmanage(record.get());
    if (slot.persisted)
        r.deleted.insert(slot.persisted->id, std::move(*slot.persisted));
    r.removed[record.get()] = record;
    ++r.revision;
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
