#include "parsers/ChromeParser.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/CheckedSaveFile.h"
#include "parsers/ChromeJson.h"

#include <QFile>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <future>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace plovermantle {

using chrome::Json;

namespace {

// Chromium loads nothing of a file whose JSON nests deeper than this: it
// shows no bookmarks and overwrites the file at its next save.
constexpr int kChromiumMaxNesting = 199;

// The folder levels that fit: the top object, "roots", a root and its
// "children" come first, then a folder and its "children" per level.
constexpr int kMaxFolderLevels = (kChromiumMaxNesting - 4) / 2;

// Fresh ids count up from the highest id of the file. An id too close to
// the top of the 64-bit range to count up from (Chromium's own next id would
// overflow as well) is taken for a malformed one: it raises nothing and its
// entry gets a fresh id. The room kept is far beyond the entries of any file.
constexpr qint64 kHighestKeptId = std::numeric_limits<qint64>::max() - (qint64(1) << 32);

// The text under `key`, or null when it is missing or not a string.
const std::string *textAt(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() ? found->get_ptr<const std::string *>() : nullptr;
}

bool isDeletionFolder(const Json &entry)
{
    static const std::string title = kDeletionFolderTitle.toStdString();
    const std::string *name = textAt(entry, "name");
    return name && *name == title;
}

// The entries under "children" when it is a list of objects, else none.
template <typename JsonType>
JsonType *childList(JsonType &entry)
{
    const auto found = entry.find("children");
    if (found == entry.end() || !found->is_array())
        return nullptr;
    for (const Json &child : *found)
        if (!child.is_object())
            return nullptr;
    return &*found;
}

std::optional<qint64> numericId(const Json &entry)
{
    const std::string *text = textAt(entry, "id");
    if (!text)
        return std::nullopt;
    const std::optional<qint64> id = chrome::parseInt64(*text);
    if (id && *id > kHighestKeptId)
        return std::nullopt;
    return id;
}

bool isFolder(const Json &entry)
{
    const std::string *type = textAt(entry, "type");
    return type && *type == "folder";
}

// The refusal of a file Chromium would load nothing of.
Error beyondChromium(const QString &path, const QString &why)
{
    return Error(chrome::kErrorDomain, chrome::beyondChromium,
                 QStringLiteral("Cannot write %1: %2, and Chromium loads nothing of such a file; it was left as it was")
                     .arg(path, why));
}

// How many levels of objects and arrays the value holds.
int nestingOf(const Json &value)
{
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    for (const Json &member : value)
        deepest = std::max(deepest, nestingOf(member));
    return deepest + 1;
}

std::string newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// A "guid" as a number, so that letter case does not matter.
struct Guid {
    quint64 high = 0;
    quint64 low = 0;
    bool operator==(const Guid &) const = default;
};

struct GuidHash {
    size_t operator()(const Guid &guid) const { return std::hash<quint64>()(guid.high * 31 + guid.low); }
};

// The value of a "guid" in the form Chromium accepts (8-4-4-4-12 hexadecimal
// digits, any letter case), else none.
std::optional<Guid> guidOf(const Json &entry)
{
    const std::string *found = textAt(entry, "guid");
    if (!found || found->size() != 36)
        return std::nullopt;
    const std::string &text = *found;
    Guid guid;
    int digits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return std::nullopt;
        quint64 &half = digits++ < 16 ? guid.high : guid.low;
        half = half << 4 | quint64(value);
    }
    return guid;
}

// The file's entries as they were read, indexed for matching by one walk in
// the reader's order, which skips what the reader skips, so the path ids
// here are those a read of the file gives.
class FileIndex {
public:
    struct Walked {
        Json *entry;
        const Json *parent;
    };

    // `expectedEntries` sizes the indexes: about as many as the hub writes.
    FileIndex(Json &roots, size_t expectedEntries)
    {
        const auto expected = qsizetype(expectedEntries);
        m_ids.reserve(expected);
        m_byKey.reserve(expected);
        m_byUrl.reserve(expected);
        m_entries.reserve(expectedEntries);
        for (const char *rootKey : chrome::kRootKeys) {
            const auto root = roots.find(rootKey);
            if (root == roots.end() || !root->is_object())
                continue;
            raiseMaxId(*root);
            if (Json *children = childList(*root))
                walk(*children, QString::fromLatin1(rootKey), -1, nullptr);
        }
        const std::vector<QString> pathIds = m_ids.take();
        for (size_t i = 0; i < pathIds.size(); ++i)
            m_byKey.insert(pathIds[i], m_entries[i].entry);
    }

    Json *byKey(const QString &pathId) const { return m_byKey.value(pathId); }
    Json *byUrl(const QString &urlKey) const { return m_byUrl.value(urlKey); }

    // The first file folder of that title not taken yet; it is taken.
    Json *takeFolder(const QString &title)
    {
        const auto found = m_foldersByTitle.find(title);
        if (found == m_foldersByTitle.end() || found->next == found->entries.size())
            return nullptr;
        return found->entries[found->next++];
    }

    // Every entry outside the deletion folders, in walk order.
    const std::vector<Walked> &entries() const { return m_entries; }
    // The deletion folders at the top of a root, in walk order.
    const std::vector<Json *> &deletionFolders() const { return m_deletionFolders; }
    qint64 maxId() const { return m_maxId; }

private:
    struct Folders {
        std::vector<Json *> entries;
        size_t next = 0;
    };

    void raiseMaxId(const Json &entry)
    {
        if (const std::optional<qint64> id = numericId(entry))
            m_maxId = std::max(m_maxId, *id);
    }

    void raiseMaxIdBelow(const Json &entry)
    {
        raiseMaxId(entry);
        if (const Json *children = childList(entry))
            for (const Json &child : *children)
                raiseMaxIdBelow(child);
    }

    // `parentPosition` is the parent's position in m_entries, or -1 at the
    // top of the root `rootKey`.
    void walk(Json &list, const QString &rootKey, qsizetype parentPosition, const Json *parent)
    {
        for (Json &entry : list) {
            if (!parent && isDeletionFolder(entry)) {
                m_deletionFolders.push_back(&entry);
                raiseMaxIdBelow(entry);
                continue;
            }
            raiseMaxId(entry);
            m_entries.push_back({&entry, parent});
            // An entry with a URL is known by its URL key, any other by its title.
            QString key;
            if (const std::string *url = textAt(entry, "url")) {
                key = normalizeURL(chrome::textOf(*url));
                m_byUrl.insert(key, &entry);
            } else {
                const std::string *name = textAt(entry, "name");
                key = name ? chrome::textOf(*name) : QString();
                m_foldersByTitle[key].entries.push_back(&entry);
            }
            const std::string *type = textAt(entry, "type");
            const bool isBookmark = !type || *type != "folder";
            const qsizetype position = parentPosition < 0 ? m_ids.addTopLevel(rootKey, key, isBookmark)
                                                          : m_ids.add(parentPosition, key, isBookmark);
            // As in Chromium, only a folder has entries below it.
            if (Json *children = isFolder(entry) ? childList(entry) : nullptr)
                walk(*children, rootKey, position, &entry);
        }
    }

    PathIdBuilder m_ids;
    QHash<QString, Json *> m_byKey;
    QHash<QString, Json *> m_byUrl;
    QHash<QString, Folders> m_foldersByTitle;
    std::vector<Walked> m_entries;
    std::vector<Json *> m_deletionFolders;
    qint64 m_maxId = 0;
};

// The hub's nodes as the file will hold them, known before the file is
// read: path ids, and the children of each root and folder in written order
// (by index; equal indexes keep the input order). Nodes that no root reaches
// are left out. Throws Error when the folders nest deeper than Chromium
// loads, so that such a write is refused before anything is touched.
class HubLayout {
public:
    HubLayout(const QString &path, const std::vector<BookmarkNode> &nodes)
    {
        m_copies.reserve(nodes.size());
        for (const BookmarkNode &node : nodes)
            m_copies.push_back(BrowserParser::withPathIds(node));
        m_children.resize(m_copies.size());
        QHash<QString, std::vector<size_t>> topLevel;
        QHash<QString, std::vector<size_t>> children;
        children.reserve(qsizetype(m_copies.size()));
        for (size_t i = 0; i < m_copies.size(); ++i) {
            const BookmarkNode &copy = m_copies[i];
            if (copy.parentId)
                children[*copy.parentId].push_back(i);
            else
                topLevel[copy.id.section(QLatin1Char(':'), 0, 0)].push_back(i);
        }
        for (size_t r = 0; r < m_roots.size(); ++r) {
            const QString prefix = QString::fromLatin1(chrome::kRootKeys[r]);
            m_roots[r] = order(path, prefix, topLevel.value(prefix), children, 1);
        }
    }

    const std::vector<BookmarkNode> &copies() const { return m_copies; }
    // Indices into copies(): the children of a root (in the order of
    // chrome::kRootKeys), and of a node (none for a bookmark).
    const std::vector<size_t> &rootChildren(size_t root) const { return m_roots[root]; }
    const std::vector<size_t> &children(size_t node) const { return m_children[node]; }

private:
    std::vector<size_t> order(const QString &path, const QString &prefix, const std::vector<size_t> &candidates,
                              const QHash<QString, std::vector<size_t>> &children, int level)
    {
        if (candidates.empty())
            return {};
        const QString idPrefix = prefix + QLatin1Char(':');
        std::vector<size_t> selected;
        for (const size_t i : candidates)
            if (m_copies[i].id.startsWith(idPrefix))
                selected.push_back(i);
        std::stable_sort(selected.begin(), selected.end(),
                         [&](size_t a, size_t b) { return m_copies[a].index < m_copies[b].index; });
        for (const size_t i : selected) {
            const BookmarkNode &copy = m_copies[i];
            if (copy.type != BookmarkType::folder)
                continue;
            if (level > kMaxFolderLevels)
                throw beyondChromium(path, QStringLiteral("its folders would nest more than %1 levels deep")
                                               .arg(kMaxFolderLevels));
            m_children[i] = order(path, prefix, children.value(copy.id), children, level + 1);
        }
        return selected;
    }

    std::vector<BookmarkNode> m_copies;
    std::array<std::vector<size_t>, 3> m_roots;
    std::vector<std::vector<size_t>> m_children;
};

// Rebuilds the children of the roots from the hub's nodes, reusing the
// file's entries wherever a node matches one. First the plan (which entry
// each node reuses), then the entries themselves, each matched file entry
// moved into its new place rather than copied.
class TreeBuilder {
public:
    TreeBuilder(const HubLayout &layout, FileIndex &index, qint64 &maxId)
        : m_layout(layout), m_copies(layout.copies()), m_index(index), m_maxId(maxId),
          m_modified(chrome::dateToWebKit(now()).toStdString()), m_originals(m_copies.size(), nullptr)
    {
        // An entry goes first to the node of its own path id; only the
        // entries left are offered to the others by address or title, so a
        // look-alike written earlier never takes the id and guid of an entry
        // that a node stands for.
        for (size_t r = 0; r < chrome::kRootKeys.size(); ++r)
            planByKey(layout.rootChildren(r));
        for (size_t r = 0; r < chrome::kRootKeys.size(); ++r)
            planByLikeness(layout.rootChildren(r));
    }

    bool isPlaced(const Json *entry) const { return entry && m_uses.contains(entry); }

    // The rebuilt children of each root. Call once, after every use of the
    // file's entries as they were (the deleted list) is done.
    std::array<Json, 3> build()
    {
        // An entry that several nodes reuse is moved into one of them only.
        for (auto it = m_uses.begin(); it != m_uses.end(); ++it)
            if (it->second.count > 1)
                m_shared.emplace(it->first, withoutChildren(*it->first));
        std::array<Json, 3> result;
        for (size_t r = 0; r < result.size(); ++r)
            result[r] = construct(m_layout.rootChildren(r));
        return result;
    }

private:
    // Chooses the entries the nodes reuse, in written pre-order.
    void planByKey(const std::vector<size_t> &list)
    {
        for (const size_t i : list) {
            if (Json *entry = m_index.byKey(m_copies[i].id)) {
                m_originals[i] = entry;
                Use &use = m_uses[entry];
                ++use.count;
                use.byKey = true;
            }
            planByKey(m_layout.children(i));
        }
    }

    // A file folder matched by its title is taken by the first node that asks.
    void planByLikeness(const std::vector<size_t> &list)
    {
        for (const size_t i : list) {
            if (!m_originals[i]) {
                m_originals[i] = alike(m_copies[i]);
                if (m_originals[i])
                    ++m_uses[m_originals[i]].count;
            }
            planByLikeness(m_layout.children(i));
        }
    }

    // An entry of the node's address or title that no node has by its path id.
    Json *alike(const BookmarkNode &copy)
    {
        if (copy.url) {
            Json *entry = m_index.byUrl(normalizeURL(*copy.url));
            return isKeyed(entry) ? nullptr : entry;
        }
        Json *entry = m_index.takeFolder(copy.title);
        while (isKeyed(entry))
            entry = m_index.takeFolder(copy.title);
        return entry;
    }

    bool isKeyed(const Json *entry) const
    {
        const auto use = entry ? m_uses.find(entry) : m_uses.end();
        return use != m_uses.end() && use->second.byKey;
    }

    static Json withoutChildren(const Json &entry)
    {
        Json copy = Json::object();
        for (auto it = entry.begin(); it != entry.end(); ++it)
            copy[it.key()] = it.key() == "children" ? Json() : it.value();
        return copy;
    }

    Json construct(const std::vector<size_t> &list)
    {
        Json result = Json::array();
        result.get_ptr<Json::array_t *>()->reserve(list.size());
        for (const size_t i : list)
            result.push_back(entryFor(m_copies[i], m_originals[i], m_layout.children(i)));
        return result;
    }

    // The entry of one node: the reused file entry's keys, each in its place
    // (the old children set aside, since the index still points into them),
    // then the node's own values.
    Json entryFor(const BookmarkNode &copy, Json *original, const std::vector<size_t> &children)
    {
        Json entry = Json::object();
        if (const auto shared = m_shared.find(original); shared != m_shared.end()) {
            entry = shared->second;
        } else if (original) {
            entry = std::move(*original);
            if (const auto children = entry.find("children"); children != entry.end())
                m_setAside.push_back(std::exchange(*children, Json()));
        }
        // One pass finds the members to set; those missing are appended in
        // this order, after the reused ones.
        enum Member { id, guid, name, type, url, dateAdded, dateModified, childList, memberCount };
        static constexpr std::array<std::string_view, memberCount> keys = {
            "id", "guid", "name", "type", "url", "date_added", "date_modified", "children"};
        std::array<Json *, memberCount> found{};
        for (auto &[key, value] : *entry.get_ptr<Json::object_t *>())
            for (size_t k = 0; k < keys.size(); ++k)
                if (key == keys[k]) {
                    found[k] = &value;
                    break;
                }

        std::array<Json, memberCount> values;
        std::array<bool, memberCount> set{};
        const auto put = [&](Member member, Json value) {
            values[member] = std::move(value);
            set[member] = true;
        };
        if (!found[id])
            put(id, std::to_string(++m_maxId));
        if (!found[guid])
            put(guid, newGuid());
        put(name, copy.title.toStdString());
        put(type, copy.type == BookmarkType::folder ? "folder" : "url");
        if (copy.url)
            put(url, copy.url->toStdString());
        if (!found[dateAdded])
            put(dateAdded, BrowserParser::isKnownDate(copy.mtime) ? chrome::dateToWebKit(copy.mtime).toStdString() : m_modified);
        put(dateModified, m_modified);
        if (copy.type == BookmarkType::folder)
            put(childList, construct(children)); // after this entry's id: ids go in pre-order

        for (size_t k = 0; k < keys.size(); ++k)
            if (set[k] && found[k])
                *found[k] = std::move(values[k]);
        for (size_t k = 0; k < keys.size(); ++k)
            if (set[k] && !found[k])
                entry.get_ptr<Json::object_t *>()->emplace_back(std::string(keys[k]), std::move(values[k]));
        if (!copy.url && found[url])
            entry.erase("url");
        if (copy.type != BookmarkType::folder && found[childList])
            entry.erase("children");
        return entry;
    }

    const HubLayout &m_layout;
    const std::vector<BookmarkNode> &m_copies;
    FileIndex &m_index;
    qint64 &m_maxId;
    const std::string m_modified;
    std::vector<Json *> m_originals; // by copy index: the file entry reused, or null
    struct Use {
        int count = 0;      // how many nodes reuse the entry
        bool byKey = false; // one of them has it by its path id
    };
    std::unordered_map<const Json *, Use> m_uses;
    std::unordered_map<const Json *, Json> m_shared;
    std::vector<Json> m_setAside;
};

// Gives every written entry an "id" and a "guid" that Chromium accepts as
// they are: a later entry whose "id" or "guid" is missing, malformed or
// already taken gets a fresh pair, because Chromium would otherwise renumber
// the whole file and rewrite it.
class IdentityKeeper {
public:
    IdentityKeeper(qint64 &maxId, size_t expectedEntries) : m_maxId(maxId)
    {
        m_ids.reserve(expectedEntries);
        m_guids.reserve(expectedEntries);
    }

    // A root object keeps what it has; its values are only taken.
    void reserve(const Json &root)
    {
        if (const std::optional<qint64> id = numericId(root))
            m_ids.insert(*id);
        if (const std::optional<Guid> guid = guidOf(root))
            m_guids.insert(*guid);
    }

    void visitList(Json &list)
    {
        for (Json &entry : list)
            if (entry.is_object())
                visit(entry);
    }

    void visit(Json &entry)
    {
        const std::optional<qint64> id = numericId(entry);
        const std::optional<Guid> guid = guidOf(entry);
        if (id && guid && !m_ids.contains(*id) && !m_guids.contains(*guid)) {
            m_ids.insert(*id);
            m_guids.insert(*guid);
        } else {
            while (m_ids.contains(++m_maxId)) {}
            m_ids.insert(m_maxId);
            entry["id"] = std::to_string(m_maxId);
            entry["guid"] = newGuid();
            m_guids.insert(*guidOf(entry));
        }
        const auto children = entry.find("children");
        if (children != entry.end() && children->is_array())
            visitList(*children);
    }

private:
    qint64 &m_maxId;
    std::unordered_set<qint64> m_ids;
    std::unordered_set<Guid, GuidHash> m_guids;
};

Json newDeletionFolder(qint64 id)
{
    Json folder = Json::object();
    folder["id"] = std::to_string(id);
    folder["guid"] = newGuid();
    folder["name"] = kDeletionFolderTitle.toStdString();
    folder["type"] = "folder";
    folder["date_added"] = chrome::dateToWebKit(now()).toStdString();
    folder["date_modified"] = chrome::dateToWebKit(now()).toStdString();
    folder["children"] = Json::array();
    return folder;
}

// The file's entries that the rebuilt tree no longer has, each with its
// subtree as it was in the file: taken before the rebuild moves entries away.
Json deletedEntries(const FileIndex &index, const TreeBuilder &builder)
{
    Json deleted = Json::array();
    for (const FileIndex::Walked &walked : index.entries())
        if (!builder.isPlaced(walked.entry) && (!walked.parent || builder.isPlaced(walked.parent)))
            deleted.push_back(*walked.entry);
    return deleted;
}

// The deletion folder to write, or null when there is none to keep and
// nothing was deleted: the last one of the file, holding the contents of the
// others and then the deleted entries. Takes the file's deletion folders apart.
Json deletionFolder(const FileIndex &index, Json deleted, qint64 &maxId)
{
    const std::vector<Json *> &found = index.deletionFolders();
    if (found.empty() && deleted.empty())
        return Json();

    ++maxId;
    Json folder = found.empty() ? newDeletionFolder(maxId) : std::move(*found.back());
    Json children = Json::array();
    const auto appendChildren = [&](Json &from) {
        if (Json *list = childList(from))
            for (Json &child : *list)
                children.push_back(std::move(child));
    };
    appendChildren(folder);
    for (size_t i = 0; i + 1 < found.size(); ++i)
        appendChildren(*found[i]);
    for (Json &entry : deleted)
        children.push_back(std::move(entry));
    folder["children"] = std::move(children);
    return folder;
}

// Saves the document and frees it; its many small pieces are freed while
// the disk takes the new file.
// `beforeReplace` runs once the new file is whole, right before it takes the
// live file's place; what it throws leaves the live file as it is.
void saveFile(const QString &path, Json document, const std::function<void()> &beforeReplace)
{
    CheckedSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && chrome::writePrettyText(document, file);
    std::future<void> freed = std::async(std::launch::async, [tree = std::move(document)]() mutable { tree = Json(); });
    if (written)
        beforeReplace();
    if (!written || !file.commit())
        throw Error(chrome::kErrorDomain, chrome::cannotWrite,
                    QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// The new document of the file at `path`: its own tree with the roots'
// children rebuilt from the hub's nodes.
Json rebuiltDocument(const QString &path, const HubLayout &layout)
{
    const QByteArray original = chrome::loadFile(path);
    Json document = chrome::parseJson(original, path);
    if (!document.is_object())
        throw Error(chrome::kErrorDomain, chrome::notAnObject, QStringLiteral("Failed to parse JSON"));
    Json &roots = document["roots"];
    if (!roots.is_object())
        roots = Json::object();

    FileIndex index(roots, layout.copies().size());
    qint64 maxId = index.maxId();
    TreeBuilder builder(layout, index, maxId);
    Json deleted = deletedEntries(index, builder);
    std::array<Json, chrome::kRootKeys.size()> rebuilt = builder.build();
    Json deletion = deletionFolder(index, std::move(deleted), maxId);

    // Identities are settled in the order of the rebuilt tree, the deletion
    // folder last, so a live entry keeps its "id" over a copy in the folder.
    IdentityKeeper identities(maxId, layout.copies().size());
    for (const char *rootKey : chrome::kRootKeys)
        if (roots.contains(rootKey) && roots[rootKey].is_object())
            identities.reserve(roots[rootKey]);
    for (Json &list : rebuilt)
        identities.visitList(list);
    if (!deletion.is_null()) {
        identities.visit(deletion);
        rebuilt[1].insert(rebuilt[1].begin(), std::move(deletion));
    }

    // Only now is the file's own tree changed: the index points into it.
    for (size_t i = 0; i < rebuilt.size(); ++i) {
        Json &root = roots[chrome::kRootKeys[i]];
        if (!root.is_object())
            root = Json::object();
        root["children"] = std::move(rebuilt[i]);
    }
    document.erase("checksum");
    // The hub's folders fit (see HubLayout), but a deleted tree lies one
    // level deeper in the deletion folder than it stood in a root, and a
    // reused entry keeps keys of its own that nest further.
    if (const int nesting = nestingOf(document); nesting > kChromiumMaxNesting)
        throw beyondChromium(path, QStringLiteral("its JSON would nest %1 levels deep, deeper than the %2 Chromium reads "
                                                  "(entries gone from the hub lie a level deeper in \"%3\")")
                                       .arg(nesting)
                                       .arg(kChromiumMaxNesting)
                                       .arg(kDeletionFolderTitle));
    return document;
}

} // namespace

void ChromeParser::write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent)
{
    // Hub folders nested deeper than Chromium loads are refused before
    // anything is touched, the backups included: the write queue retries a
    // failed write at every flush, and each backup would push an older copy
    // out. What else makes the file too deep shows only in the new tree.
    const HubLayout layout(filePath(), nodes);

    // The backup copy mostly waits for the disk, so the new tree is built
    // meanwhile; nothing is saved before the backup is complete.
    std::future<void> backup = std::async(std::launch::async, [this] { backUpForWrite(); });
    Json document;
    try {
        document = rebuiltDocument(filePath(), layout);
    } catch (...) {
        backup.get(); // a failed backup is reported first, as when it ran alone
        throw;
    }
    backup.get();
    saveFile(filePath(), std::move(document), [&] { checkStillCurrent(stillCurrent); });

    // Chromium may prefer its encrypted copy over the plain file and would
    // then write the old bookmarks back; without the copy it loads the new
    // file and encrypts it anew.
    const QString encrypted = encryptedCopyPath(filePath());
    if (QFile::exists(encrypted)) {
        backupFile(encrypted);
        QFile copy(encrypted);
        if (!copy.remove())
            throw Error(chrome::kErrorDomain, chrome::cannotWrite,
                        QStringLiteral("Cannot remove %1: %2").arg(encrypted, copy.errorString()));
    }
}

} // namespace plovermantle
