#include "sync/SyncEngine.h"

#include "base/BundleIds.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "base/Log.h"
#include "models/NodeIndex.h"
#include "parsers/ParserFactory.h"
#include "store/ModelContext.h"
#include "sync/ProfileWatch.h"
#include "sync/ReadBackIds.h"
#include "sync/SyncReport.h"
#include "sync/WriteQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <unordered_map>

namespace plovermantle {

namespace {

constexpr qint64 kModificationSlackMs = 1000;

QString describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

QString profileLabel(const BrowserConfig &config)
{
    return config.browserName + QStringLiteral(" (") + config.profileName + QLatin1Char(')');
}

// The date form of the log: "2024-01-31 12:00:00 +0000".
QString logDate(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Title, address or folder differ; addresses are compared as the profile's
// file keeps them.
bool differsInContent(const BookmarkNode &a, const BookmarkNode &b, const BrowserParser &parser)
{
    return a.title != b.title || !parser.sameUrl(a.url, b.url) || a.parentId != b.parentId;
}

// The same, or the position among the siblings.
bool differsInPlace(const BookmarkNode &a, const BookmarkNode &b, const BrowserParser &parser)
{
    return differsInContent(a, b, parser) || a.index != b.index;
}

// Turns read nodes into their hub copies: set id, ":", path id. Each id is
// made at its exact size, and a folder's id is shared by its children's
// parent ids instead of being made again for each of them.
void makeHubCopies(std::vector<BookmarkNode> &tree, const QString &setId)
{
    const QString prefix = setId + QLatin1Char(':');
    const auto hubIdOf = [&](const QString &pathId) {
        QString id;
        id.reserve(prefix.size() + pathId.size()); // a plain sum would leave room to grow
        return id.append(prefix).append(pathId);
    };
    QHash<QString, QString> folderIds;
    for (BookmarkNode &node : tree) {
        QString hubId = hubIdOf(node.id);
        if (node.parentId) {
            const auto parent = folderIds.constFind(*node.parentId);
            node.parentId = parent != folderIds.cend() ? parent.value() : hubIdOf(*node.parentId);
        }
        if (node.type == BookmarkType::folder)
            folderIds.insert(node.id, hubId);
        node.id = std::move(hubId);
        node.profileSetId = setId;
    }
}

// Everything that decides what a profile's read gives in the hub.
QString readCacheKey(const BrowserConfig &config)
{
    return QStringList{config.id, config.bundleId, config.profileName, config.bookmarkFilePath,
                       config.profileSetId.value_or(QString())}
        .join(QChar());
}

QString parentFolder(const QString &path)
{
    return QFileInfo(path).path();
}

// Stores `observed` as what the profile's file held at the end of this pass.
void storeObservedState(SyncReport &report, BrowserConfig &config, const NodeMap &observed)
{
    QHash<QString, NodeMap> latest = report.latestBrowserNodes();
    latest.insert(config.id, observed);
    report.setLatestBrowserNodes(std::move(latest));
    config.observedStateData = observed;
}

// Whether the observed state of `tree` (one entry per id) holds exactly the
// records of `seen`: same ids, and per id the same title, URL, type, parent
// and index. A tree with repeated ids never counts as the same.
bool sameRecords(const std::vector<BookmarkNode> &tree, const QHash<QString, const BookmarkNode *> &byId,
                 const NodeMap &seen, const BrowserParser &parser)
{
    if (size_t(byId.size()) != tree.size() || size_t(seen.size()) != tree.size())
        return false;
    return std::all_of(tree.cbegin(), tree.cend(), [&](const BookmarkNode &node) {
        const auto before = seen.constFind(node.id);
        return before != seen.cend() && !differsInPlace(node, before.value(), parser) && node.type == before->type;
    });
}

} // namespace

// Once a queued write is in place the file holds the nodes written, at the
// positions the writer gives them; that, not the tree read before the write,
// is what the profile has seen. Otherwise a bookmark the write brought in and
// the user then deletes in that browser would not count as deleted, and would
// be written back. The writes of one pass that write the same nodes share
// this state.
struct SyncEngine::WrittenState {
    NodeMap nodes;

    // `written` as its format keeps it: the nodes `writable` holds, each
    // group of siblings in the writer's order (index, then the given order)
    // and numbered from 0 as a read numbers them.
    WrittenState(const QHash<QString, const BookmarkNode *> &writable, const std::vector<BookmarkNode> &written)
    {
        nodes.reserve(writable.size());
        std::vector<const BookmarkNode *> kept;
        kept.reserve(size_t(writable.size()));
        for (const BookmarkNode &node : written) {
            if (!writable.contains(node.id) || nodes.contains(node.id))
                continue;
            nodes.insert(node.id, node);
            kept.push_back(&node);
        }
        // Only now: an insert may move the values already held.
        QHash<QString, std::vector<BookmarkNode *>> siblings;
        for (const BookmarkNode *node : kept) {
            BookmarkNode &held = *nodes.find(node->id);
            siblings[siblingGroupKey(held)].push_back(&held);
        }
        for (auto &group : siblings) {
            std::stable_sort(group.begin(), group.end(),
                             [](const BookmarkNode *a, const BookmarkNode *b) { return a->index < b->index; });
            for (size_t position = 0; position < group.size(); ++position)
                group[position]->index = int(position);
        }
    }
};

std::function<void()> SyncEngine::writtenStateUpdate(const BrowserConfigPtr &config,
                                                     std::shared_ptr<WrittenState> state)
{
    return [report = &m_report, reportLifetime = m_report.lifetime(), context = QPointer<ModelContext>(&m_modelContext),
            config, state = std::move(state)] {
        if (reportLifetime.expired() || !context)
            return;
        storeObservedState(*report, *config, state->nodes);
        // The file is now newer than the profile's last sync by our own
        // write: that is no change of the user's.
        config->lastSyncTime = now();
        // Kept on disk at once: a restart must not take the tree read before
        // the write for what the profile holds.
        try {
            context->save();
        } catch (const Error &) {
            // stays pending in the context for the next save
        }
    };
}

// The hub as one kind of writer sees it, made once per set.
struct SyncEngine::HubPart {
    QHash<QString, const BookmarkNode *> byId;
    std::shared_ptr<WrittenState> written; // made by the part's first write
};

struct SyncEngine::SetPass {
    QString setId;
    std::vector<BrowserConfigPtr> configs;
    QHash<QString, std::shared_ptr<BrowserParser>> parsers;
    std::unordered_map<QString, std::shared_ptr<const ReadTree>> reads;
    // The set's hub records; an import deletion leaves a null in its place.
    std::vector<BookmarkNodePtr> hubList;
    QHash<QString, size_t> hubPosition;
    QHash<QString, NodeMap> previous;
    std::vector<BrowserConfigPtr> triggering;
    bool hubChanged = false;
    std::vector<BookmarkNodePtr> workingList;
    // Made by the export when first needed.
    QHash<QString, HubPart> hubParts;
    std::optional<std::vector<BookmarkNode>> exportCopies;

    BookmarkNodePtr hubRecord(const QString &id) const
    {
        const auto it = hubPosition.constFind(id);
        return it == hubPosition.cend() ? nullptr : hubList[it.value()];
    }
};

void SyncEngine::executeSync(const QStringList &changedPaths)
{
    m_report.setSyncStatus(QStringLiteral("Syncing..."));
    if (runPass(changedPaths))
        scheduleIdle();
    else
        emit settled();
}

bool SyncEngine::runPass(const QStringList &changedPaths)
{
    std::vector<BrowserConfigPtr> configs;
    try {
        configs = m_modelContext.fetchAll<BrowserConfig>();
    } catch (const std::exception &error) {
        reportFailure(error);
        return false;
    }

    std::vector<BrowserConfigPtr> active;
    for (const BrowserConfigPtr &config : configs) {
        if (config->isEnabled && config->profileSetId && !config->profileSetId->isEmpty())
            active.push_back(config);
    }
    if (m_watch)
        m_watch->follow(active);
    // What earlier passes kept of profiles no longer active goes.
    QSet<QString> readKeys;
    QSet<QString> activeIds;
    for (const BrowserConfigPtr &config : active) {
        readKeys.insert(readCacheKey(*config));
        activeIds.insert(config->id);
    }
    m_readCache.retainOnly(readKeys);
    m_exportMemos.removeIf([&](const auto &memo) { return !activeIds.contains(memo.key()); });
    m_observedMemos.removeIf([&](const auto &memo) { return !activeIds.contains(memo.key()); });
    if (active.empty()) {
        m_report.setSyncStatus(QStringLiteral("Idle"));
        return false;
    }

    std::vector<SetPass> sets;
    QHash<QString, size_t> setIndex;
    for (const BrowserConfigPtr &config : active) {
        const QString &setId = *config->profileSetId;
        auto it = setIndex.find(setId);
        if (it == setIndex.end()) {
            it = setIndex.insert(setId, sets.size());
            sets.emplace_back();
            sets.back().setId = setId;
        }
        sets[it.value()].configs.push_back(config);
    }

    std::vector<BookmarkNodePtr> nodes;
    try {
        nodes = m_modelContext.fetchAll<BookmarkNode>();
    } catch (const std::exception &error) {
        reportFailure(error);
        return false;
    }
    for (const BookmarkNodePtr &node : nodes) {
        if (!node->profileSetId)
            continue;
        const auto set = setIndex.constFind(*node->profileSetId);
        if (set == setIndex.cend())
            continue;
        SetPass &pass = sets[set.value()];
        pass.hubPosition.insert(node->id, pass.hubList.size());
        pass.hubList.push_back(node);
    }

    for (SetPass &set : sets) {
        if (!runSet(set, changedPaths))
            return false;
    }
    return true;
}

bool SyncEngine::runSet(SetPass &set, const QStringList &changedPaths)
{
    readProfiles(set);
    loadPreviousStates(set);
    chooseTriggering(set, changedPaths);
    normalizeIds(set);
    importProfiles(set);
    if (!tidyAndSave(set))
        return false;
    exportProfiles(set);

    const QDateTime current = now();
    QHash<QString, QDateTime> times = m_report.lastSyncTimes();
    for (const BrowserConfigPtr &config : set.configs)
        times.insert(config->id, current);
    m_report.setLastSyncTimes(std::move(times));
    return true;
}

void SyncEngine::readProfiles(SetPass &set)
{
    for (const BrowserConfigPtr &config : set.configs) {
        if (config->bundleId == BundleIds::kSafari && !m_report.isFullDiskAccessGranted()) {
            logLine(QStringLiteral("SyncEngine: Skipping Safari sync because Full Disk Access is not granted"));
            continue;
        }
        const std::shared_ptr<BrowserParser> parser = makeParser(*config);
        set.parsers.insert(config->id, parser);
        try {
            set.reads.emplace(config->id, m_readCache.read(readCacheKey(*config), *parser, [&](std::vector<BookmarkNode> &read) {
                makeHubCopies(read, set.setId);
            }));
        } catch (const std::exception &error) {
            logLine(QStringLiteral("SyncEngine: Failed to read from %1 - skipping: %2")
                        .arg(profileLabel(*config), describe(error)));
        }
    }
}

void SyncEngine::loadPreviousStates(SetPass &set)
{
    for (const BrowserConfigPtr &config : set.configs) {
        const auto &latest = m_report.latestBrowserNodes();
        if (const auto known = latest.constFind(config->id); known != latest.cend()) {
            set.previous.insert(config->id, known.value());
            continue;
        }
        if (!config->observedStateData)
            continue;
        set.previous.insert(config->id, *config->observedStateData);
        QHash<QString, NodeMap> all = latest;
        all.insert(config->id, *config->observedStateData);
        m_report.setLatestBrowserNodes(std::move(all));
    }
}

void SyncEngine::chooseTriggering(SetPass &set, const QStringList &changedPaths)
{
    for (const BrowserConfigPtr &config : set.configs) {
        const QString &file = config->bookmarkFilePath;
        const QString cleanFile = QDir::cleanPath(file);
        const QString folder = parentFolder(file);
        const bool changed = std::any_of(changedPaths.cbegin(), changedPaths.cend(), [&](const QString &path) {
            return path == file || QDir::cleanPath(path) == cleanFile || parentFolder(path) == folder;
        });
        if (changed) {
            set.triggering.push_back(config);
            continue;
        }
        if (config->lastSyncTime) {
            const QFileInfo info(file);
            const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
            if (modified.isValid() && config->lastSyncTime->msecsTo(modified) > kModificationSlackMs) {
                logLine(QStringLiteral("SyncEngine: %1 file changed while app closed. Mod: %2, Last sync: %3")
                            .arg(profileLabel(*config), logDate(modified), logDate(*config->lastSyncTime)));
                set.triggering.push_back(config);
            } else if (differsFromWhatWasSeen(set, *config)) {
                // Firefox keeps recent changes in its write-ahead log: neither
                // events nor places.sqlite's time tell of them while it runs.
                logLine(QStringLiteral("SyncEngine: %1 holds changes not yet imported. Treating as triggering.")
                            .arg(profileLabel(*config)));
                set.triggering.push_back(config);
            }
            continue;
        }
        logLine(QStringLiteral("SyncEngine: Initial sync for %1. Treating as triggering to import all local bookmarks.")
                    .arg(profileLabel(*config)));
        set.triggering.push_back(config);
    }
}

bool SyncEngine::differsFromWhatWasSeen(const SetPass &set, const BrowserConfig &config)
{
    const auto read = set.reads.find(config.id);
    if (read == set.reads.end())
        return false;
    const NodeMap seen = set.previous.value(config.id);
    // The same read as the one this state was last found equal to (or made
    // from): nothing to compare, which keeps an unchanged pass cheap.
    const auto checked = m_observedMemos.constFind(config.id);
    if (checked != m_observedMemos.cend() && checked->readSerial == read->second->serial
        && checked->state.isSharedWith(seen))
        return false;
    if (!sameRecords(read->second->tree, read->second->byId, seen, *set.parsers.value(config.id)))
        return true;
    m_observedMemos.insert(config.id, {read->second->serial, seen});
    return false;
}

void SyncEngine::importProfiles(SetPass &set)
{
    const auto addRecord = [&](const BookmarkNode &node) {
        auto record = std::make_shared<BookmarkNode>(node);
        record->mtime = now();
        record->profileSetId = set.setId;
        m_modelContext.insert(record);
        set.hubPosition.insert(record->id, set.hubList.size());
        set.hubList.push_back(std::move(record));
        set.hubChanged = true;
    };

    for (const BrowserConfigPtr &config : set.triggering) {
        const auto read = set.reads.find(config->id);
        if (read == set.reads.end())
            continue;
        const std::vector<BookmarkNode> &tree = read->second->tree;
        const QHash<QString, const BookmarkNode *> &current = read->second->byId;
        const NodeMap previous = set.previous.value(config->id);
        const bool synced = config->lastSyncTime.has_value();
        const BrowserParser &parser = *set.parsers.value(config->id);

        if (synced) {
            for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
                if (current.contains(it.key()))
                    continue;
                const BookmarkNodePtr record = set.hubRecord(it.key());
                if (!record)
                    continue;
                const BookmarkNode &seen = it.value();
                if (!differsInContent(*record, seen, parser)) {
                    set.hubList[set.hubPosition.take(record->id)] = nullptr;
                    m_modelContext.remove(record);
                    logLine(QStringLiteral("SyncEngine [Import]: Deleted %1 (%2) from Hub").arg(record->title, record->id));
                    m_report.cancelPendingDiffs(record->title);
                    set.hubChanged = true;
                } else {
                    logLine(QStringLiteral("SyncEngine [Import]: Rejecting deletion of %1 (%2) from Hub because it "
                                           "was modified by another profile.").arg(seen.title, it.key()));
                }
            }
        }

        // Reader order, first of each id: the log reads like the file.
        for (const BookmarkNode &node : tree) {
            if (current.value(node.id) != &node)
                continue;
            const auto seen = previous.constFind(node.id);
            if (seen != previous.cend()) {
                if (!synced || !differsInPlace(node, seen.value(), parser))
                    continue;
                const BookmarkNodePtr record = set.hubRecord(node.id);
                if (record) {
                    if (!differsInPlace(*record, node, parser))
                        continue;
                    const QString oldTitle = record->title;
                    record->title = node.title;
                    // An address the file merely keeps in its own form stays as the hub has it.
                    if (!parser.sameUrl(record->url, node.url))
                        record->url = node.url;
                    record->parentId = node.parentId;
                    record->index = node.index;
                    record->mtime = now();
                    logLine(QStringLiteral("SyncEngine [Import]: Updated %1 (%2) to Hub").arg(node.title, node.id));
                    m_report.cancelPendingDiffs(oldTitle);
                    m_report.cancelPendingDiffs(node.title);
                    set.hubChanged = true;
                } else if (differsInContent(node, seen.value(), parser)) {
                    // Only an edit brings a deleted bookmark back: a position
                    // that moved because siblings came or went is none.
                    addRecord(node);
                    logLine(QStringLiteral("SyncEngine [Import]: Resurrected updated node %1 (%2) to Hub")
                                .arg(node.title, node.id));
                    m_report.cancelPendingDiffs(seen.value().title);
                    m_report.cancelPendingDiffs(node.title);
                }
            } else if (!set.hubPosition.contains(node.id)) {
                addRecord(node);
                logLine(QStringLiteral("SyncEngine [Import]: Added %1 (%2) to Hub").arg(node.title, node.id));
            }
        }
    }
    std::erase(set.hubList, nullptr);
}

bool SyncEngine::tidyAndSave(SetPass &set)
{
    // Tidying leaves nothing to tidy: a hub that no import and no other
    // change reached since its last tidying is still tidy.
    const auto tidied = m_tidiedRevisions.constFind(set.setId);
    if (!set.hubChanged && tidied != m_tidiedRevisions.cend() && tidied.value() == m_modelContext.revision()) {
        set.workingList = set.hubList;
        return saveHub(false);
    }

    set.workingList = filterEmptyFolders(set.hubList);
    if (set.workingList.size() < set.hubList.size()) {
        QSet<const BookmarkNode *> kept;
        kept.reserve(qsizetype(set.workingList.size()));
        for (const BookmarkNodePtr &node : set.workingList)
            kept.insert(node.get());
        for (const BookmarkNodePtr &node : set.hubList) {
            if (kept.contains(node.get()))
                continue;
            m_modelContext.remove(node);
            logLine(QStringLiteral("SyncEngine [Import]: Filtered out empty folder %1 (%2)").arg(node->title, node->id));
            set.hubChanged = true;
        }
    }

    normalizeIndices(set.workingList, [&](const BookmarkNode &node) {
        logLine(QStringLiteral("SyncEngine [Import]: Normalized index for %1 to %2").arg(node.title).arg(node.index));
        set.hubChanged = true;
    });

    if (!saveHub(set.hubChanged))
        return false;
    m_tidiedRevisions.insert(set.setId, m_modelContext.revision());
    return true;
}

bool SyncEngine::saveHub(bool changed)
{
    // A save that failed before, in a pass or anywhere else, left changes in
    // the records that the hub's file lacks: no browser file may receive them
    // (nor anything built on them) until they are saved.
    if (changed || m_modelContext.saveFailed()) {
        try {
            m_modelContext.save();
        } catch (const std::exception &error) {
            reportFailure(error);
            return false;
        }
    }
    if (m_report.syncError())
        m_report.setSyncError(std::nullopt);
    return true;
}

void SyncEngine::reportFailure(const std::exception &error)
{
    const QString message = QStringLiteral("Sync failed: ") + describe(error);
    logLine(message);
    m_report.setSyncError(message);
}

void SyncEngine::normalizeIds(SetPass &set)
{
    // A hub whose ids a read of its written tree would not give (one stored
    // by a version that numbered repeats otherwise) would differ from every
    // profile after every write. It takes those ids before any profile is
    // matched with it: import and export then speak of each entry by the
    // one id the files read it with. A hub this engine has checked and not
    // changed since needs no look.
    const auto checked = m_idsCheckedRevisions.constFind(set.setId);
    if (checked != m_idsCheckedRevisions.cend() && checked.value() == m_modelContext.revision())
        return;
    renameToReadBackIds(set);
    m_idsCheckedRevisions.insert(set.setId, m_modelContext.revision());
}

void SyncEngine::renameToReadBackIds(SetPass &set)
{
    const QHash<QString, QString> moved = ReadBackIds::of(set.hubList, set.setId);
    if (moved.isEmpty())
        return;
    QSet<QString> kept;
    for (const BookmarkNodePtr &node : set.hubList) {
        if (!moved.contains(node->id))
            kept.insert(node->id);
    }
    for (const QString &id : moved) {
        if (kept.contains(id))
            return; // a record out of reach holds it: leave the set as it is
    }

    // Each record moves as a copy under its new id, so that two records that
    // swap ids never stand under one id at the same time.
    std::vector<BookmarkNodePtr> copies;
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        set.hubPosition.remove(it.key());
    for (size_t position = 0; position < set.hubList.size(); ++position) {
        BookmarkNodePtr &node = set.hubList[position];
        const auto id = moved.constFind(node->id);
        const auto parent = node->parentId ? moved.constFind(*node->parentId) : moved.cend();
        if (id == moved.cend() && parent == moved.cend())
            continue;
        auto copy = std::make_shared<BookmarkNode>(*node);
        if (id != moved.cend()) {
            copy->id = id.value();
            set.hubPosition.insert(copy->id, position);
            logLine(QStringLiteral("SyncEngine [Import]: Normalized id for %1 (%2) to %3").arg(node->title, node->id, copy->id));
        }
        if (parent != moved.cend())
            copy->parentId = parent.value();
        m_modelContext.remove(node);
        copies.push_back(copy);
        node = std::move(copy);
    }
    for (const BookmarkNodePtr &copy : copies)
        m_modelContext.insert(copy);
    set.hubChanged = true;
}

SyncEngine::HubPart &SyncEngine::hubPartFor(SetPass &set, const QStringList &roots)
{
    const QString key = roots.join(QLatin1Char(','));
    auto part = set.hubParts.find(key);
    if (part == set.hubParts.end()) {
        const std::vector<const BookmarkNode *> nodes = writablePart(set.workingList, roots);
        part = set.hubParts.insert(key, {firstById(nodes, [](const BookmarkNode *node) { return node; }), nullptr});
    }
    return part.value();
}

void SyncEngine::exportProfiles(SetPass &set)
{
    bool configsChanged = false;
    for (const BrowserConfigPtr &config : set.configs) {
        const auto read = set.reads.find(config->id);
        if (read == set.reads.end())
            continue;
        const std::shared_ptr<BrowserParser> parser = set.parsers.value(config->id);
        const bool firstSync = !config->lastSyncTime;

        const Differences differences = differencesWithHub(set, *config, *read->second, *parser);
        recordDifferences(set, *config, differences);
        if (differences.changes.isEmpty() && !differences.orderChanged) {
            // Equal to the hub: a write an earlier pass queued for it would
            // only bring back what was undone since.
            m_writeQueue.removePendingWrites(parser->filePath());
        } else if (m_report.isWritingEnabled()) {
            queueWrite(set, config, read->second, parser);
        }
        // A new observed state is stored at once, like the sync time: a
        // restart must start from what the profile was last seen to hold.
        configsChanged |= observe(set, *config, *read->second);

        if (firstSync || !differences.changes.isEmpty()) {
            config->lastSyncTime = now();
            configsChanged = true;
        }
    }

    // One save for every profile's bookkeeping.
    if (configsChanged) {
        try {
            m_modelContext.save();
        } catch (const Error &) {
            // stays pending in the context for a later save
        }
    }
}

SyncEngine::Differences SyncEngine::differencesWithHub(SetPass &set, const BrowserConfig &config,
                                                       const ReadTree &read, const BrowserParser &parser)
{
    const QStringList roots = parser.writableRoots();
    const QString rootsKey = roots.join(QLatin1Char(','));
    const bool firstSync = !config.lastSyncTime;
    const quint64 hubRevision = m_modelContext.revision();

    // A profile read as at the last pass, against a hub unchanged since,
    // differs from it as it did then: most passes compare nothing.
    Differences differences;
    const auto memo = m_exportMemos.constFind(config.id);
    if (memo != m_exportMemos.cend() && memo->readSerial == read.serial && memo->hubRevision == hubRevision
        && memo->rootsKey == rootsKey && memo->firstSync == firstSync) {
        differences = memo->differences;
    } else {
        differences = compareWithHub(read.byId, hubPartFor(set, roots).byId, firstSync, &parser);
        m_exportMemos.insert(config.id, {read.serial, hubRevision, rootsKey, firstSync, differences});
    }
    for (const QString &title : differences.keptLocalTitles)
        logLine(QStringLiteral("SyncEngine [Export]: Newly added profile %1 - keeping local item %2 instead of "
                               "deleting it").arg(profileLabel(config), title));
    return differences;
}

void SyncEngine::recordDifferences(const SetPass &set, const BrowserConfig &config, const Differences &differences)
{
    const auto record = [&](const QString &title) {
        DiffRecord diff;
        diff.bookmarkTitle = title;
        diff.sourceBundleIds = {QStringLiteral("System")};
        diff.sourceProfileNames = {QStringLiteral("System")};
        diff.targetBundleIds = {config.bundleId};
        diff.targetProfileNames = {config.profileName};
        diff.profileSetId = set.setId;
        m_report.addDiff(std::move(diff));
    };
    if (!differences.changes.isEmpty()) {
        logLine(QStringLiteral("SyncEngine [Export]: Browser %1 is out of sync. Changes: %2")
                    .arg(profileLabel(config)).arg(differences.changes.size()));
        for (const QString &change : differences.changes)
            record(change);
    } else if (differences.orderChanged) {
        logLine(QStringLiteral("SyncEngine [Export]: Browser %1 is out of order. Triggering Reorder.")
                    .arg(profileLabel(config)));
        record(QStringLiteral("Reorder"));
    }
}

void SyncEngine::queueWrite(SetPass &set, const BrowserConfigPtr &config, const std::shared_ptr<const ReadTree> &read,
                            const std::shared_ptr<BrowserParser> &parser)
{
    if (!set.exportCopies) {
        set.exportCopies.emplace();
        set.exportCopies->reserve(set.workingList.size());
        for (const BookmarkNodePtr &node : set.workingList) {
            set.exportCopies->push_back(*node);
            set.exportCopies->back().profileSetId = set.setId;
        }
    }
    HubPart &hub = hubPartFor(set, parser->writableRoots());
    std::vector<BookmarkNode> nodes;
    std::shared_ptr<WrittenState> written;
    if (config->lastSyncTime) {
        nodes = *set.exportCopies;
        if (!hub.written)
            hub.written = std::make_shared<WrittenState>(hub.byId, nodes);
        written = hub.written;
    } else {
        // A profile's first pass keeps its own entries that the hub lacks
        // where they are; from its next pass on they count as deleted.
        QHash<QString, const BookmarkNode *> writable = hub.byId;
        for (const BookmarkNode &node : read->tree) {
            if (!hub.byId.contains(node.id) && read->byId.value(node.id) == &node) {
                nodes.push_back(node);
                writable.insert(node.id, &node);
            }
        }
        nodes.insert(nodes.end(), set.exportCopies->begin(), set.exportCopies->end());
        written = std::make_shared<WrittenState>(writable, nodes);
    }

    WriteQueue::PendingWrite write{parser, std::move(nodes), config->bundleId, writtenStateUpdate(config, written),
                                   m_readCache.unchangedCheck(*read, *parser), {}};
    write.onOutdated = [engine = QPointer<SyncEngine>(this)] {
        if (engine)
            engine->triggerSync({}, false);
    };
    m_writeQueue.enqueue(std::move(write));
}

bool SyncEngine::observe(const SetPass &set, BrowserConfig &config, const ReadTree &read)
{
    // What this profile looked like, for the next pass to compare with. A
    // profile read just as it was seen before keeps its stored state:
    // building and encoding it again would give the same records.
    const auto seen = set.previous.constFind(config.id);
    const auto checked = m_observedMemos.constFind(config.id);
    const bool unchanged = config.observedStateData && seen != set.previous.cend()
        && ((checked != m_observedMemos.cend() && checked->readSerial == read.serial
             && checked->state.isSharedWith(seen.value()))
            || sameRecords(read.tree, read.byId, seen.value(), *set.parsers.value(config.id)));
    if (unchanged) {
        m_observedMemos.insert(config.id, {read.serial, seen.value()});
        return false;
    }
    NodeMap observed;
    observed.reserve(qsizetype(read.tree.size()));
    for (const BookmarkNode &node : read.tree)
        observed.insert(node.id, node);
    m_observedMemos.insert(config.id, {read.serial, observed});
    storeObservedState(m_report, config, observed);
    return true;
}

} // namespace plovermantle
