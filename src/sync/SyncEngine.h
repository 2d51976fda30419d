#pragma once

#include "models/BookmarkNode.h"
#include "models/BrowserConfig.h"
#include "sync/ReadCache.h"
#include "sync/SyncTrigger.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace plovermantle {

class BrowserParser;
class ModelContext;
class ProfileWatch;
class SyncReport;
class WriteQueue;

// Runs sync passes: reads every active profile, imports what changed into the
// hub, tidies the hub, and exports the hub back to profiles that differ.
class SyncEngine : public QObject, public SyncTrigger {
    Q_OBJECT
public:
    // Queues its writes in `writeQueue`; `watch`, when given, is told the
    // active profiles at every pass.
    SyncEngine(ModelContext &modelContext, SyncReport &report, WriteQueue &writeQueue,
               ProfileWatch *watch = nullptr, QObject *parent = nullptr);
    ~SyncEngine() override;

    // Drops file events while watching is off and those the program's own
    // writes caused, then runs a pass at once (forced) or schedules one,
    // replacing any pass scheduled before.
    void triggerSync(const QStringList &changedPaths, bool forceImmediate) override;

    // One pass over every profile set that has an active profile.
    void executeSync(const QStringList &changedPaths);

    bool isPassScheduled() const;

signals:
    // A pass has ended: its status went back to "Idle", or it stopped early.
    void settled();

public:
    // --- the pass's tree rules, free of any state ---

    // The leaves, and the folders with a leaf somewhere below them, in input order.
    static std::vector<BookmarkNodePtr> filterEmptyFolders(const std::vector<BookmarkNodePtr> &nodes);

    // Siblings share a key: the parent id, or "root:" and the root of the path id.
    static QString siblingGroupKey(const BookmarkNode &node);
    // Index ascending, then the newest first, then id.
    static bool siblingLess(const BookmarkNode &a, const BookmarkNode &b);
    // Gives every group of siblings the indices 0, 1, 2, ... in sibling order,
    // with the repeats of one key in the order of their repeat numbers;
    // `renumbered` hears of each node whose index changed.
    template<class Callback>
    static void normalizeIndices(const std::vector<BookmarkNodePtr> &nodes, Callback &&renumbered);
    // Siblings of one key take their ids from the order a read meets them
    // ("J", then "J:dup1", ...). Siblings merged from several profiles can
    // come out the other way round; such repeats swap places among
    // themselves, so that the ids stay those a read of the written tree gives.
    static void orderRepeats(std::vector<BookmarkNode *> &siblings);

    // The part of the hub a profile's writer can write: nodes under `roots`
    // whose chain of parents reaches the root.
    static std::vector<const BookmarkNode *> writablePart(const std::vector<BookmarkNodePtr> &nodes,
                                                          const QStringList &roots);

    // What export finds between a profile and the hub.
    struct Differences {
        QStringList changes;          // "Add: ", "Update: ", "Delete: " titles
        bool orderChanged = false;    // same content, other sibling order
        QStringList keptLocalTitles;  // first sync: the profile's extra entries
    };
    // `parser` compares addresses as its file keeps them; without one they
    // are compared exactly.
    static Differences compareWithHub(const QHash<QString, const BookmarkNode *> &browser,
                                      const QHash<QString, const BookmarkNode *> &hub, bool isFirstSync,
                                      const BrowserParser *parser = nullptr);

private:
    struct SetPass;
    struct WrittenState;
    struct HubPart;
    void scheduleIdle();
    // The pass itself; false when it stopped early or found nothing to
    // sync (then there is no "Idle" to wait for).
    bool runPass(const QStringList &changedPaths);
    bool runSet(SetPass &set, const QStringList &changedPaths);
    void readProfiles(SetPass &set);
    void loadPreviousStates(SetPass &set);
    void chooseTriggering(SetPass &set, const QStringList &changedPaths);
    // Whether the profile's read differs from the tree it was last seen to hold.
    bool differsFromWhatWasSeen(const SetPass &set, const BrowserConfig &config);
    void importProfiles(SetPass &set);
    bool tidyAndSave(SetPass &set);
    // Saves the hub when `changed` or when a save failed before; false, with
    // the failure reported, when the pass must end here.
    bool saveHub(bool changed);
    // Logs the failure that ends a pass and shows it to the user.
    void reportFailure(const std::exception &error);
    void normalizeIds(SetPass &set);
    void renameToReadBackIds(SetPass &set);
    void exportProfiles(SetPass &set);
    HubPart &hubPartFor(SetPass &set, const QStringList &roots);
    Differences differencesWithHub(SetPass &set, const BrowserConfig &config, const ReadTree &read,
                                   const BrowserParser &parser);
    void recordDifferences(const SetPass &set, const BrowserConfig &config, const Differences &differences);
    void queueWrite(SetPass &set, const BrowserConfigPtr &config, const std::shared_ptr<const ReadTree> &read,
                    const std::shared_ptr<BrowserParser> &parser);
    // Whether the profile's observed state changed.
    bool observe(const SetPass &set, BrowserConfig &config, const ReadTree &read);
    std::function<void()> writtenStateUpdate(const BrowserConfigPtr &config, std::shared_ptr<WrittenState> state);

    ModelContext &m_modelContext;
    SyncReport &m_report;
    WriteQueue &m_writeQueue;
    QPointer<ProfileWatch> m_watch;
    ReadCache m_readCache;
    // The last comparison of each profile with the hub, and what it compared:
    // the same read, hub revision, writable roots and first-sync flag give
    // the same differences.
    struct ExportMemo {
        quint64 readSerial;
        quint64 hubRevision;
        QString rootsKey;
        bool firstSync;
        Differences differences;
    };
    QHash<QString, ExportMemo> m_exportMemos;
    // Each profile's observed state as last found equal to (or made from) a
    // read: while it is still that very map, it still equals that read.
    struct ObservedMemo {
        quint64 readSerial;
        QHash<QString, BookmarkNode> state;
    };
    QHash<QString, ObservedMemo> m_observedMemos;
    // Each set's hub revision right after its last tidying.
    QHash<QString, quint64> m_tidiedRevisions;
    // Each set's hub revision when its ids were last made those a read gives.
    QHash<QString, quint64> m_idsCheckedRevisions;
    QTimer *m_debounceItem = nullptr;
    QTimer *m_idleItem = nullptr;
};

template<class Callback>
void SyncEngine::normalizeIndices(const std::vector<BookmarkNodePtr> &nodes, Callback &&renumbered)
{
    QHash<QString, std::vector<BookmarkNode *>> groups;
    for (const BookmarkNodePtr &node : nodes)
        groups[siblingGroupKey(*node)].push_back(node.get());
    for (auto &group : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [](const BookmarkNode *a, const BookmarkNode *b) { return siblingLess(*a, *b); });
        orderRepeats(group);
        int position = 0;
        for (BookmarkNode *node : group) {
            if (node->index != position) {
                node->index = position;
                renumbered(*node);
            }
            ++position;
        }
    }
}

} // namespace plovermantle
