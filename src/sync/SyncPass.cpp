#include "sync/SyncPass.h"

#include "base/BundleIds.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"
#include "models/NodeIndex.h"
#include "parsers/ParserFactory.h"
#include "sync/ReadBackIds.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <unordered_map>
#include <unordered_set>

namespace plovermantle {

namespace {

constexpr qint64 kModificationSlackMs = 1000;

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

PassNote logNote(QString line)
{
    return PassNote{PassNote::Kind::log, std::move(line), std::nullopt};
}

PassNote withdrawNote(QString title)
{
    return PassNote{PassNote::Kind::withdraw, std::move(title), std::nullopt};
}

// The hub as one kind of writer sees it, made once per set.
struct HubPart {
    QHash<QString, const BookmarkNode *> byId;
    std::shared_ptr<const WrittenState> written; // made by the part's first write
};

// One set's share of a pass. It changes copies of the set's hub records:
// `out` gets what the main thread is to do to the records themselves.
class SetWork {
public:
    SetWork(const SyncPassInput &input, SyncPassMemory &memory, SyncPassResult::Set &out)
        : m_input(input), m_memory(memory), m_out(out)
    {
    }

    void addConfig(BrowserConfig &config) { m_configs.push_back(&config); }

    // The hub's records are read here while the main thread may read them
    // too; none is changed here: a record about to change is copied first.
    void addHubRecord(const BookmarkNodePtr &record)
    {
        m_hubPosition.insert(record->id, m_hubList.size());
        m_hubList.push_back(record);
    }

    void run()
    {
        for (const BrowserConfig *config : m_configs)
            m_out.configIds << config->id;
        readProfiles();
        chooseTriggering();
        normalizeIds();
        importProfiles();
        tidy();
        collectUpdates();
        exportProfiles();
        m_out.syncTime = now();
    }

private:
    void insertRecord(BookmarkNodePtr record)
    {
        m_made.insert(record);
        m_out.steps.push_back({true, std::move(record)});
    }

    // Makes `slot` a record of this pass's own, a copy of the hub's record it held.
    void own(BookmarkNodePtr &slot)
    {
        if (m_made.count(slot))
            return;
        auto copy = std::make_shared<BookmarkNode>(*slot);
        m_made.insert(copy);
        m_originals.emplace(copy, slot);
        slot = std::move(copy);
    }

    void removeRecord(const BookmarkNodePtr &record)
    {
        m_removed.insert(record);
        const auto original = m_originals.find(record);
        m_out.steps.push_back({false, original != m_originals.end() ? original->second : record});
    }

    void note(QString line) { m_out.notes.push_back(logNote(std::move(line))); }

    BookmarkNodePtr hubRecord(const QString &id) const
    {
        const auto it = m_hubPosition.constFind(id);
        return it == m_hubPosition.cend() ? nullptr : m_hubList[it.value()];
    }

    bool isFolder(const QString &id) const
    {
        const BookmarkNodePtr record = hubRecord(id);
        return record && record->type == BookmarkType::folder;
    }

    const BrowserParser &parserOf(const QString &configId) const { return *m_parsers.value(configId); }

    void readProfiles();
    void chooseTriggering();
    bool differsFromWhatWasSeen(const BrowserConfig &config);
    void normalizeIds();
    void renameToReadBackIds(ReadBackIds::Keys keys = ReadBackIds::Keys::asRead);
    void importProfiles();
    void rehomeStranded();
    std::optional<QString> nearestFolder(const QString &parentId) const;
    void tidy();
    void collectUpdates();
    void exportProfiles();
    HubPart &hubPartFor(const QStringList &roots);
    const SyncTreeRules::KeptLocal &keptLocal(const BrowserConfig &config, const ReadTree &read);
    SyncTreeRules::Differences differencesWithHub(const BrowserConfig &config, const ReadTree &read,
                                                  SyncPassResult::Profile &out);
    void recordDifferences(const BrowserConfig &config, const SyncTreeRules::Differences &differences,
                           SyncPassResult::Profile &out) const;
    void prepareWrite(const BrowserConfig &config, const ReadTree &read, SyncPassResult::Profile &out);
    void observe(const BrowserConfig &config, const ReadTree &read, SyncPassResult::Profile &out);

    const SyncPassInput &m_input;
    SyncPassMemory &m_memory;
    SyncPassResult::Set &m_out;
    std::vector<BrowserConfig *> m_configs;
    QHash<QString, std::shared_ptr<BrowserParser>> m_parsers;
    std::unordered_map<QString, std::shared_ptr<const ReadTree>> m_reads;
    // The set's hub records, the hub's own or this pass's; an import
    // deletion leaves a null in its place.
    std::vector<BookmarkNodePtr> m_hubList;
    QHash<QString, size_t> m_hubPosition;
    // The records this pass made (its copies and its new records), changed
    // and removed. Held, not merely named by address: a copy removed midway
    // stays alive to the end of the pass, so no later record can take its
    // address and be mistaken for it.
    std::unordered_set<BookmarkNodePtr> m_made;
    // Copy -> the hub's record it was made from.
    std::unordered_map<BookmarkNodePtr, BookmarkNodePtr> m_originals;
    std::unordered_set<BookmarkNodePtr> m_changed;
    std::unordered_set<BookmarkNodePtr> m_removed;
    std::vector<const BrowserConfig *> m_triggering;
    std::vector<BookmarkNodePtr> m_workingList;
    // Made by the export when first needed.
    QHash<QString, HubPart> m_hubParts;
    // Each profile's, made when first needed; never moves once made.
    std::unordered_map<QString, SyncTreeRules::KeptLocal> m_keptLocal;
    std::shared_ptr<const std::vector<BookmarkNode>> m_exportCopies;
};

void SetWork::readProfiles()
{
    for (const BrowserConfig *config : m_configs) {
        if (config->bundleId == BundleIds::kSafari && !m_input.fullDiskAccessGranted) {
            note(QStringLiteral("SyncEngine: Skipping Safari sync because Full Disk Access is not granted"));
            continue;
        }
        const std::shared_ptr<BrowserParser> parser = makeParser(*config);
        m_parsers.insert(config->id, parser);
        try {
            m_reads.emplace(config->id, m_memory.readCache.read(readCacheKey(*config), *parser,
                                                                [&](std::vector<BookmarkNode> &read) {
                                                                    makeHubCopies(read, m_out.setId);
                                                                }));
        } catch (const std::exception &error) {
            note(QStringLiteral("SyncEngine: Failed to read from %1 - skipping: %2")
                     .arg(profileLabel(*config), describeError(error)));
        }
    }
}

void SetWork::chooseTriggering()
{
    const QStringList &changedPaths = m_input.changedPaths;
    for (const BrowserConfig *config : m_configs) {
        const QString &file = config->bookmarkFilePath;
        const QString cleanFile = QDir::cleanPath(file);
        const QString folder = parentFolder(file);
        const bool changed = std::any_of(changedPaths.cbegin(), changedPaths.cend(), [&](const QString &path) {
            return path == file || QDir::cleanPath(path) == cleanFile || parentFolder(path) == folder;
        });
        if (changed) {
            m_triggering.push_back(config);
            continue;
        }
        if (config->lastSyncTime) {
            const QFileInfo info(file);
            const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
            if (modified.isValid() && config->lastSyncTime->msecsTo(modified) > kModificationSlackMs) {
                note(QStringLiteral("SyncEngine: %1 file changed while app closed. Mod: %2, Last sync: %3")
                         .arg(profileLabel(*config), logDate(modified), logDate(*config->lastSyncTime)));
                m_triggering.push_back(config);
            } else if (differsFromWhatWasSeen(*config)) {
                // Firefox keeps recent changes in its write-ahead log: neither
                // events nor places.sqlite's time tell of them while it runs.
                note(QStringLiteral("SyncEngine: %1 holds changes not yet imported. Treating as triggering.")
                         .arg(profileLabel(*config)));
                m_triggering.push_back(config);
            }
            continue;
        }
        note(QStringLiteral("SyncEngine: Initial sync for %1. Treating as triggering to import all local bookmarks.")
                 .arg(profileLabel(*config)));
        m_triggering.push_back(config);
    }
}

bool SetWork::differsFromWhatWasSeen(const BrowserConfig &config)
{
    const auto read = m_reads.find(config.id);
    if (read == m_reads.end())
        return false;
    const NodeMap seen = m_input.previous.value(config.id);
    // The same read as the one this state was last found equal to (or made
    // from): nothing to compare, which keeps an unchanged pass cheap.
    const auto checked = m_memory.observedMemos.constFind(config.id);
    if (checked != m_memory.observedMemos.cend() && checked->readSerial == read->second->serial
        && checked->state.isSharedWith(seen))
        return false;
    if (!sameRecords(read->second->tree, read->second->byId, seen, parserOf(config.id)))
        return true;
    m_memory.observedMemos.insert(config.id, {read->second->serial, seen});
    return false;
}

void SetWork::normalizeIds()
{
    // A hub whose ids a read of its written tree would not give (one stored
    // by a version that numbered repeats otherwise) would differ from every
    // profile after every write. It takes those ids before any profile is
    // matched with it: import and export then speak of each entry by the
    // one id the files read it with. A hub this engine has checked and not
    // changed since needs no look.
    const auto checked = m_memory.idsCheckedRevisions.constFind(m_out.setId);
    if (checked != m_memory.idsCheckedRevisions.cend() && checked.value() == m_input.hubRevision)
        return;
    renameToReadBackIds();
}

void SetWork::renameToReadBackIds(ReadBackIds::Keys keys)
{
    const QHash<QString, QString> moved = ReadBackIds::of(m_hubList, m_out.setId, keys);
    if (moved.isEmpty()) {
        m_out.idsChecked = true;
        return;
    }
    QSet<QString> kept;
    for (const BookmarkNodePtr &node : m_hubList) {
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
        m_hubPosition.remove(it.key());
    for (size_t position = 0; position < m_hubList.size(); ++position) {
        BookmarkNodePtr &node = m_hubList[position];
        const auto id = moved.constFind(node->id);
        const auto parent = node->parentId ? moved.constFind(*node->parentId) : moved.cend();
        if (id == moved.cend() && parent == moved.cend())
            continue;
        auto copy = std::make_shared<BookmarkNode>(*node);
        if (id != moved.cend()) {
            copy->id = id.value();
            m_hubPosition.insert(copy->id, position);
            note(QStringLiteral("SyncEngine [Import]: Normalized id for %1 (%2) to %3").arg(node->title, node->id, copy->id));
        }
        if (parent != moved.cend())
            copy->parentId = parent.value();
        removeRecord(node);
        copies.push_back(copy);
        node = std::move(copy);
    }
    for (const BookmarkNodePtr &copy : copies)
        insertRecord(copy);
    m_out.hubChanged = true;
}

void SetWork::importProfiles()
{
    const auto addRecord = [&](const BookmarkNode &node) {
        auto record = std::make_shared<BookmarkNode>(node);
        record->mtime = now();
        record->profileSetId = m_out.setId;
        insertRecord(record);
        m_hubPosition.insert(record->id, m_hubList.size());
        m_hubList.push_back(std::move(record));
        m_out.hubChanged = true;
    };

    for (const BrowserConfig *config : m_triggering) {
        const auto read = m_reads.find(config->id);
        if (read == m_reads.end())
            continue;
        const std::vector<BookmarkNode> &tree = read->second->tree;
        const QHash<QString, const BookmarkNode *> &current = read->second->byId;
        const NodeMap previous = m_input.previous.value(config->id);
        const bool synced = config->lastSyncTime.has_value();
        const BrowserParser &parser = parserOf(config->id);

        if (synced) {
            for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
                if (current.contains(it.key()))
                    continue;
                const BookmarkNodePtr record = hubRecord(it.key());
                if (!record)
                    continue;
                const BookmarkNode &seen = it.value();
                if (!differsInContent(*record, seen, parser)) {
                    m_hubList[m_hubPosition.take(record->id)] = nullptr;
                    removeRecord(record);
                    note(QStringLiteral("SyncEngine [Import]: Deleted %1 (%2) from Hub").arg(record->title, record->id));
                    m_out.notes.push_back(withdrawNote(record->title));
                    m_out.hubChanged = true;
                } else {
                    note(QStringLiteral("SyncEngine [Import]: Rejecting deletion of %1 (%2) from Hub because it "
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
                if (const BookmarkNodePtr held = hubRecord(node.id)) {
                    if (!differsInPlace(*held, node, parser))
                        continue;
                    BookmarkNodePtr &slot = m_hubList[m_hubPosition.value(node.id)];
                    own(slot);
                    const BookmarkNodePtr &record = slot;
                    const QString oldTitle = record->title;
                    record->title = node.title;
                    // An address the file merely keeps in its own form stays as the hub has it.
                    if (!parser.sameUrl(record->url, node.url))
                        record->url = node.url;
                    record->parentId = node.parentId;
                    record->index = node.index;
                    record->mtime = now();
                    m_changed.insert(record);
                    note(QStringLiteral("SyncEngine [Import]: Updated %1 (%2) to Hub").arg(node.title, node.id));
                    m_out.notes.push_back(withdrawNote(oldTitle));
                    m_out.notes.push_back(withdrawNote(node.title));
                    m_out.hubChanged = true;
                } else if (differsInContent(node, seen.value(), parser)) {
                    // Only an edit brings a deleted bookmark back: a position
                    // that moved because siblings came or went is none.
                    addRecord(node);
                    note(QStringLiteral("SyncEngine [Import]: Resurrected updated node %1 (%2) to Hub")
                             .arg(node.title, node.id));
                    m_out.notes.push_back(withdrawNote(seen.value().title));
                    m_out.notes.push_back(withdrawNote(node.title));
                }
            } else if (!m_hubPosition.contains(node.id)) {
                addRecord(node);
                note(QStringLiteral("SyncEngine [Import]: Added %1 (%2) to Hub").arg(node.title, node.id));
            }
        }
    }
    if (std::erase(m_hubList, nullptr) > 0) {
        m_hubPosition.clear();
        for (size_t position = 0; position < m_hubList.size(); ++position)
            m_hubPosition.insert(m_hubList[position]->id, position);
    }
}

void SetWork::rehomeStranded()
{
    // A record whose folder the hub lacks (a profile added into a folder that
    // another deleted or renamed) or whose parent is a bookmark (a damaged
    // hub) reaches no root: no writer would write it, and the profiles that
    // hold it would lose it at their next write. It moves into the nearest
    // folder above it that the hub holds, after that folder's entries.
    std::vector<size_t> stranded;
    for (size_t position = 0; position < m_hubList.size(); ++position) {
        const BookmarkNode &node = *m_hubList[position];
        if (node.parentId && !isFolder(*node.parentId))
            stranded.push_back(position);
    }
    if (stranded.empty())
        return;
    QHash<QString, int> lastIndex;
    for (const BookmarkNodePtr &node : m_hubList) {
        int &last = lastIndex[SyncTreeRules::siblingGroupKey(*node)];
        last = std::max(last, node->index);
    }
    std::stable_sort(stranded.begin(), stranded.end(),
                     [&](size_t a, size_t b) { return m_hubList[a]->index < m_hubList[b]->index; });
    for (const size_t position : stranded) {
        BookmarkNodePtr &slot = m_hubList[position];
        const std::optional<QString> home = nearestFolder(*slot->parentId);
        own(slot);
        slot->parentId = home;
        slot->index = ++lastIndex[SyncTreeRules::siblingGroupKey(*slot)];
        slot->mtime = now();
        m_changed.insert(slot);
        const QString place = home ? hubRecord(*home)->title : stripProfileSetPrefix(slot->id).section(QLatin1Char(':'), 0, 0);
        note(QStringLiteral("SyncEngine [Import]: Moved %1 (%2) into %3: its folder is not in the Hub")
                 .arg(slot->title, slot->id, place));
        m_out.hubChanged = true;
    }
    // Their ids are now those of another place: they take the ids a read of
    // the written tree gives them before anything is compared.
    renameToReadBackIds(ReadBackIds::Keys::moved);
}

std::optional<QString> SetWork::nearestFolder(const QString &parentId) const
{
    // Up the chain of parents where the hub holds records, up the path where
    // it holds none; a parent met twice (a damaged hub) ends the walk at the root.
    QSet<QString> met;
    QString candidate = parentId;
    while (!met.contains(candidate)) {
        met.insert(candidate);
        if (isFolder(candidate))
            return candidate;
        if (const BookmarkNodePtr record = hubRecord(candidate); record && record->parentId) {
            candidate = *record->parentId;
            continue;
        }
        const QString path = stripProfileSetPrefix(candidate);
        const qsizetype colon = path.lastIndexOf(QLatin1Char(':'));
        if (colon < 0 || isRootPrefix(path.first(colon)))
            return std::nullopt;
        candidate.chop(path.size() - colon);
    }
    return std::nullopt;
}

void SetWork::tidy()
{
    // Tidying leaves nothing to tidy: a hub that no import and no other
    // change reached since its last tidying is still tidy.
    const auto tidied = m_memory.tidiedRevisions.constFind(m_out.setId);
    if (!m_out.hubChanged && tidied != m_memory.tidiedRevisions.cend() && tidied.value() == m_input.hubRevision) {
        m_workingList = m_hubList;
        return;
    }

    rehomeStranded();
    m_workingList = SyncTreeRules::filterEmptyFolders(m_hubList);
    if (m_workingList.size() < m_hubList.size()) {
        QSet<const BookmarkNode *> kept;
        kept.reserve(qsizetype(m_workingList.size()));
        for (const BookmarkNodePtr &node : m_workingList)
            kept.insert(node.get());
        for (const BookmarkNodePtr &node : m_hubList) {
            if (kept.contains(node.get()))
                continue;
            removeRecord(node);
            note(QStringLiteral("SyncEngine [Import]: Filtered out empty folder %1 (%2)").arg(node->title, node->id));
            m_out.hubChanged = true;
        }
    }

    for (const auto &[position, index] : SyncTreeRules::renumbering(m_workingList)) {
        BookmarkNodePtr &slot = m_workingList[position];
        own(slot);
        slot->index = index;
        note(QStringLiteral("SyncEngine [Import]: Normalized index for %1 to %2").arg(slot->title).arg(index));
        m_changed.insert(slot);
        m_out.hubChanged = true;
    }
}

void SetWork::collectUpdates()
{
    // Records the pass added are taken as they are; the hub's own records
    // it changed take the values of their copies.
    for (const BookmarkNodePtr &copy : m_changed) {
        const auto original = m_originals.find(copy);
        if (original != m_originals.end() && !m_removed.count(copy))
            m_out.updates.emplace_back(original->second, *copy);
    }
}

HubPart &SetWork::hubPartFor(const QStringList &roots)
{
    const QString key = roots.join(QLatin1Char(','));
    auto part = m_hubParts.find(key);
    if (part == m_hubParts.end()) {
        const std::vector<const BookmarkNode *> nodes = SyncTreeRules::writablePart(m_workingList, roots);
        part = m_hubParts.insert(key, {firstById(nodes, [](const BookmarkNode *node) { return node; }), nullptr});
    }
    return part.value();
}

const SyncTreeRules::KeptLocal &SetWork::keptLocal(const BrowserConfig &config, const ReadTree &read)
{
    auto kept = m_keptLocal.find(config.id);
    if (kept == m_keptLocal.end()) {
        const HubPart &hub = hubPartFor(parserOf(config.id).writableRoots());
        kept = m_keptLocal
                   .emplace(config.id, SyncTreeRules::keptLocalEntries(read.tree, read.byId, hub.byId, !config.lastSyncTime))
                   .first;
    }
    return kept->second;
}

void SetWork::exportProfiles()
{
    for (BrowserConfig *config : m_configs) {
        const auto read = m_reads.find(config->id);
        if (read == m_reads.end())
            continue;
        SyncPassResult::Profile out;
        out.configId = config->id;
        const BrowserParser &parser = parserOf(config->id);
        const bool firstSync = !config->lastSyncTime;

        const SyncTreeRules::Differences differences = differencesWithHub(*config, *read->second, out);
        recordDifferences(*config, differences, out);
        if (differences.changes.isEmpty() && !differences.orderChanged) {
            // Equal to the hub: a write an earlier pass queued for it would
            // only bring back what was undone since.
            out.dropPath = parser.filePath();
        } else if (m_input.writingEnabled) {
            prepareWrite(*config, *read->second, out);
        }
        // A new observed state is stored at once, like the sync time: a
        // restart must start from what the profile was last seen to hold.
        observe(*config, *read->second, out);

        if (firstSync || !differences.changes.isEmpty())
            out.lastSyncTime = now();
        m_out.profiles.push_back(std::move(out));
    }
}

SyncTreeRules::Differences SetWork::differencesWithHub(const BrowserConfig &config, const ReadTree &read,
                                                       SyncPassResult::Profile &out)
{
    const QStringList roots = parserOf(config.id).writableRoots();
    const QString rootsKey = roots.join(QLatin1Char(','));
    const bool firstSync = !config.lastSyncTime;

    // A profile read as at the last pass, against a hub unchanged since (and
    // by this pass), differs from it as it did then: most passes compare nothing.
    SyncTreeRules::Differences differences;
    const auto memo = m_memory.exportMemos.constFind(config.id);
    if (!m_out.hubChanged && memo != m_memory.exportMemos.cend() && memo->readSerial == read.serial
        && memo->hubRevision == m_input.hubRevision && memo->rootsKey == rootsKey && memo->firstSync == firstSync) {
        differences = memo->differences;
    } else {
        differences = SyncTreeRules::compareWithHub(read.byId, hubPartFor(roots).byId, firstSync,
                                                    &parserOf(config.id), keptLocal(config, read));
        out.compared = true;
        out.readSerial = read.serial;
        out.rootsKey = rootsKey;
        out.firstSync = firstSync;
        out.differences = differences;
    }
    for (const QString &title : differences.keptLocalTitles)
        out.notes.push_back(logNote(QStringLiteral("SyncEngine [Export]: Newly added profile %1 - keeping local item "
                                                   "%2 instead of deleting it").arg(profileLabel(config), title)));
    return differences;
}

void SetWork::recordDifferences(const BrowserConfig &config, const SyncTreeRules::Differences &differences,
                                SyncPassResult::Profile &out) const
{
    // A profile's records differ only in their titles: they share one copy
    // of their lists.
    DiffRecord shape;
    shape.sourceBundleIds = {QStringLiteral("System")};
    shape.sourceProfileNames = shape.sourceBundleIds;
    shape.targetBundleIds = {config.bundleId};
    shape.targetProfileNames = {config.profileName};
    shape.profileSetId = m_out.setId;
    const auto record = [&](const QString &title) {
        DiffRecord diff = shape;
        diff.id = QUuid::createUuid();
        diff.bookmarkTitle = title;
        out.notes.push_back(PassNote{PassNote::Kind::diff, {}, std::move(diff)});
    };
    if (!differences.changes.isEmpty()) {
        out.notes.push_back(logNote(QStringLiteral("SyncEngine [Export]: Browser %1 is out of sync. Changes: %2")
                                        .arg(profileLabel(config)).arg(differences.changes.size())));
        for (const QString &change : differences.changes)
            record(change);
    } else if (differences.orderChanged) {
        out.notes.push_back(logNote(QStringLiteral("SyncEngine [Export]: Browser %1 is out of order. Triggering Reorder.")
                                        .arg(profileLabel(config))));
        record(QStringLiteral("Reorder"));
    }
}

void SetWork::prepareWrite(const BrowserConfig &config, const ReadTree &read, SyncPassResult::Profile &out)
{
    if (!m_exportCopies) {
        auto copies = std::make_shared<std::vector<BookmarkNode>>();
        copies->reserve(m_workingList.size());
        for (const BookmarkNodePtr &node : m_workingList) {
            copies->push_back(*node);
            copies->back().profileSetId = m_out.setId;
        }
        m_exportCopies = std::move(copies);
    }
    const std::shared_ptr<BrowserParser> &parser = m_parsers[config.id];
    HubPart &hub = hubPartFor(parser->writableRoots());
    const SyncTreeRules::KeptLocal &kept = keptLocal(config, read);
    if (kept.isEmpty()) {
        if (!hub.written)
            hub.written = std::make_shared<const WrittenState>(hub.byId, *m_exportCopies);
        out.written = hub.written;
        out.writeNodes = m_exportCopies;
    } else {
        // The profile's own entries that the hub does not take stay where
        // they are: placed first among the hub's entries of their index, each
        // comes right after the entry it followed.
        std::vector<BookmarkNode> nodes;
        QHash<QString, const BookmarkNode *> writable = hub.byId;
        for (const BookmarkNode &node : read.tree) {
            if (kept.ids.contains(node.id) && read.byId.value(node.id) == &node) {
                nodes.push_back(node);
                nodes.back().index = kept.indexOf(node);
                writable.insert(node.id, &node);
            }
        }
        nodes.insert(nodes.end(), m_exportCopies->begin(), m_exportCopies->end());
        out.written = std::make_shared<const WrittenState>(writable, nodes);
        out.writeNodes = std::make_shared<const std::vector<BookmarkNode>>(std::move(nodes));
    }
    out.parser = parser;
    out.isCurrent = m_memory.readCache.unchangedCheck(read, *parser);
}

void SetWork::observe(const BrowserConfig &config, const ReadTree &read, SyncPassResult::Profile &out)
{
    // What this profile looked like, for the next pass to compare with. A
    // profile read just as it was seen before keeps its stored state:
    // building and encoding it again would give the same records.
    const auto seen = m_input.previous.constFind(config.id);
    const auto checked = m_memory.observedMemos.constFind(config.id);
    const bool unchanged = config.observedStateData && seen != m_input.previous.cend()
        && ((checked != m_memory.observedMemos.cend() && checked->readSerial == read.serial
             && checked->state.isSharedWith(seen.value()))
            || sameRecords(read.tree, read.byId, seen.value(), parserOf(config.id)));
    if (unchanged) {
        m_memory.observedMemos.insert(config.id, {read.serial, seen.value()});
        return;
    }
    NodeMap observed;
    observed.reserve(qsizetype(read.tree.size()));
    for (const BookmarkNode &node : read.tree)
        observed.insert(node.id, node);
    m_memory.observedMemos.insert(config.id, {read.serial, observed});
    out.observed = std::move(observed);
}

} // namespace

SyncPassResult SyncPass::run(const SyncPassInput &input, SyncPassMemory &memory)
{
    // What earlier passes kept of profiles no longer active goes.
    QSet<QString> readKeys;
    QSet<QString> activeIds;
    for (const BrowserConfig &config : input.configs) {
        readKeys.insert(readCacheKey(config));
        activeIds.insert(config.id);
    }
    memory.readCache.retainOnly(readKeys);
    memory.exportMemos.removeIf([&](const auto &memo) { return !activeIds.contains(memo.key()); });
    memory.observedMemos.removeIf([&](const auto &memo) { return !activeIds.contains(memo.key()); });

    SyncPassResult result;
    std::vector<BrowserConfig> configs = input.configs;
    QHash<QString, size_t> setIndex;
    for (const BrowserConfig &config : configs) {
        const QString &setId = *config.profileSetId;
        if (!setIndex.contains(setId)) {
            setIndex.insert(setId, result.sets.size());
            result.sets.emplace_back();
            result.sets.back().setId = setId;
        }
    }
    // The sets' results stay where they are from here on: each work writes into its own.
    std::vector<SetWork> sets;
    sets.reserve(result.sets.size());
    for (SyncPassResult::Set &set : result.sets)
        sets.emplace_back(input, memory, set);
    for (BrowserConfig &config : configs)
        sets[setIndex.value(*config.profileSetId)].addConfig(config);
    for (const BookmarkNodePtr &node : input.hubNodes) {
        if (!node->profileSetId)
            continue;
        const auto set = setIndex.constFind(*node->profileSetId);
        if (set != setIndex.cend())
            sets[set.value()].addHubRecord(node);
    }
    for (SetWork &set : sets)
        set.run();
    return result;
}

} // namespace plovermantle
