#include "parsers/ChromeParser.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "parsers/ChromeJson.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <unordered_set>

namespace plovermantle {

using chrome::Json;

namespace {

// Levels of bookmarks that fit into the nesting a read accepts: the top
// object, "roots", a root and its "children" come first, then an entry and
// its "children" per level.
constexpr int kMaxLevels = (chrome::kMaxNesting - 4) / 2;

bool isText(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string();
}

bool isDeletionFolder(const Json &entry)
{
    static const std::string title = kDeletionFolderTitle.toStdString();
    return isText(entry, "name") && entry["name"].get_ref<const std::string &>() == title;
}

// The entries under "children" when it is a list of objects, else none.
const Json *childList(const Json &entry)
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
    if (!isText(entry, "id"))
        return std::nullopt;
    return chrome::parseInt64(entry["id"].get_ref<const std::string &>());
}

std::string newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// The form Chromium accepts for a "guid" (any letter case).
bool isGuidText(const std::string &text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The file's entries as they were read, indexed for matching by one walk in
// the reader's order, which skips what the reader skips, so the path ids
// here are those a read of the file gives.
class FileIndex {
public:
    struct Walked {
        const Json *entry;
        const Json *parent;
    };

    explicit FileIndex(const Json &roots)
    {
        for (const char *rootKey : chrome::kRootKeys) {
            const auto root = roots.find(rootKey);
            if (root == roots.end() || !root->is_object())
                continue;
            raiseMaxId(*root);
            if (const Json *children = childList(*root))
                walk(*children, QString::fromLatin1(rootKey), nullptr);
        }
    }

    const Json *byKey(const QString &pathId) const { return m_byKey.value(pathId); }
    const Json *byUrl(const QString &urlKey) const { return m_byUrl.value(urlKey); }

    // The first file folder of that title not taken yet; it is taken.
    const Json *takeFolder(const QString &title)
    {
        const auto found = m_foldersByTitle.find(title);
        if (found == m_foldersByTitle.end() || found->next == found->entries.size())
            return nullptr;
        return found->entries[found->next++];
    }

    // Every entry outside the deletion folders, in walk order.
    const std::vector<Walked> &entries() const { return m_entries; }
    // The deletion folders at the top of a root, in walk order.
    const std::vector<const Json *> &deletionFolders() const { return m_deletionFolders; }
    qint64 maxId() const { return m_maxId; }

private:
    struct Folders {
        std::vector<const Json *> entries;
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

    void walk(const Json &list, const QString &base, const Json *parent)
    {
        for (const Json &entry : list) {
            if (!parent && isDeletionFolder(entry)) {
                m_deletionFolders.push_back(&entry);
                raiseMaxIdBelow(entry);
                continue;
            }
            raiseMaxId(entry);
            m_entries.push_back({&entry, parent});
            const bool hasUrl = isText(entry, "url");
            const QString name = isText(entry, "name") ? chrome::textOf(entry["name"]) : QString();
            const QString urlKey = hasUrl ? normalizeURL(chrome::textOf(entry["url"])) : QString();
            const QString pathId = m_ids.make(base, hasUrl ? urlKey : name);
            m_byKey.insert(pathId, &entry);
            if (hasUrl)
                m_byUrl.insert(urlKey, &entry);
            else
                m_foldersByTitle[name].entries.push_back(&entry);
            if (const Json *children = childList(entry))
                walk(*children, pathId, &entry);
        }
    }

    PathIdBuilder m_ids;
    QHash<QString, const Json *> m_byKey;
    QHash<QString, const Json *> m_byUrl;
    QHash<QString, Folders> m_foldersByTitle;
    std::vector<Walked> m_entries;
    std::vector<const Json *> m_deletionFolders;
    qint64 m_maxId = 0;
};

// Rebuilds the children of the roots from the hub nodes, reusing the file's
// entries wherever a node matches one.
class TreeBuilder {
public:
    TreeBuilder(const std::vector<BookmarkNode> &nodes, FileIndex &index, qint64 &maxId)
        : m_index(index), m_maxId(maxId), m_modified(chrome::dateToWebKit(now()).toStdString())
    {
        m_copies.reserve(nodes.size());
        for (const BookmarkNode &node : nodes) {
            BookmarkNode copy = node;
            copy.id = stripProfileSetPrefix(node.id);
            if (node.parentId)
                copy.parentId = stripProfileSetPrefix(*node.parentId);
            copy.profileSetId.reset();
            m_copies.push_back(std::move(copy));
        }
        for (size_t i = 0; i < m_copies.size(); ++i) {
            const BookmarkNode &copy = m_copies[i];
            if (copy.parentId)
                m_children[*copy.parentId].push_back(i);
            else
                m_topLevel[copy.id.section(QLatin1Char(':'), 0, 0)].push_back(i);
        }
    }

    // The rebuilt list of entries of the root `prefix`.
    Json buildRoot(const QString &prefix) { return build(prefix, nodesUnder(m_topLevel, prefix), 1); }

    bool isPlaced(const Json *entry) const { return entry && m_placed.contains(entry); }

private:
    // `candidates`: the nodes whose parent this is, in input order.
    Json build(const QString &prefix, const std::vector<size_t> &candidates, int level)
    {
        Json list = Json::array();
        if (candidates.empty())
            return list;
        if (level > kMaxLevels)
            throw Error(chrome::kErrorDomain, chrome::wrongShape,
                        QStringLiteral("The bookmarks nest deeper than %1 levels and cannot be written").arg(kMaxLevels));
        const QString idPrefix = prefix + QLatin1Char(':');
        std::vector<size_t> selected;
        for (const size_t i : candidates)
            if (m_copies[i].id.startsWith(idPrefix))
                selected.push_back(i);
        std::stable_sort(selected.begin(), selected.end(),
                         [&](size_t a, size_t b) { return m_copies[a].index < m_copies[b].index; });
        for (const size_t i : selected)
            list.push_back(entryFor(m_copies[i], prefix, level));
        return list;
    }

    static const std::vector<size_t> &nodesUnder(const QHash<QString, std::vector<size_t>> &map, const QString &key)
    {
        static const std::vector<size_t> none;
        const auto found = map.constFind(key);
        return found == map.cend() ? none : *found;
    }

    const Json *match(const BookmarkNode &copy)
    {
        if (const Json *entry = m_index.byKey(copy.id))
            return entry;
        if (copy.url)
            return m_index.byUrl(normalizeURL(*copy.url));
        return m_index.takeFolder(copy.title);
    }

    Json entryFor(const BookmarkNode &copy, const QString &prefix, int level)
    {
        const Json *original = match(copy);
        Json entry = Json::object();
        if (original) {
            m_placed.insert(original);
            // Every key but the children, which are rebuilt in their place.
            for (auto it = original->begin(); it != original->end(); ++it)
                entry[it.key()] = it.key() == "children" ? Json() : it.value();
        }
        if (!entry.contains("id"))
            entry["id"] = std::to_string(++m_maxId);
        if (!entry.contains("guid"))
            entry["guid"] = newGuid();
        entry["name"] = copy.title.toStdString();
        entry["type"] = copy.type == BookmarkType::folder ? "folder" : "url";
        if (copy.url)
            entry["url"] = copy.url->toStdString();
        else
            entry.erase("url");
        if (!entry.contains("date_added"))
            entry["date_added"] = chrome::dateToWebKit(copy.mtime).toStdString();
        entry["date_modified"] = m_modified;
        if (copy.type == BookmarkType::folder)
            entry["children"] = build(prefix, nodesUnder(m_children, copy.id), level + 1);
        else
            entry.erase("children");
        return entry;
    }

    FileIndex &m_index;
    qint64 &m_maxId;
    const std::string m_modified;
    std::vector<BookmarkNode> m_copies;
    QHash<QString, std::vector<size_t>> m_topLevel;
    QHash<QString, std::vector<size_t>> m_children;
    std::unordered_set<const Json *> m_placed;
};

// Gives every written entry an "id" and a "guid" that Chromium accepts as
// they are: a later entry whose "id" or "guid" is missing, malformed or
// already taken gets a fresh pair, because Chromium would otherwise renumber
// the whole file and rewrite it.
class IdentityKeeper {
public:
    explicit IdentityKeeper(qint64 &maxId) : m_maxId(maxId) {}

    // A root object keeps what it has; its values are only taken.
    void reserve(const Json &root)
    {
        if (const std::optional<qint64> id = numericId(root))
            m_ids.insert(*id);
        if (isText(root, "guid"))
            m_guids.insert(lower(root["guid"].get_ref<const std::string &>()));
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
        const std::string guid = isText(entry, "guid") ? lower(entry["guid"].get_ref<const std::string &>()) : std::string();
        if (id && !m_ids.contains(*id) && isGuidText(guid) && !m_guids.contains(guid)) {
            m_ids.insert(*id);
            m_guids.insert(guid);
        } else {
            while (m_ids.contains(++m_maxId)) {}
            m_ids.insert(m_maxId);
            entry["id"] = std::to_string(m_maxId);
            const std::string fresh = newGuid();
            m_guids.insert(lower(fresh));
            entry["guid"] = fresh;
        }
        const auto children = entry.find("children");
        if (children != entry.end() && children->is_array())
            visitList(*children);
    }

private:
    static std::string lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

    qint64 &m_maxId;
    std::unordered_set<qint64> m_ids;
    std::unordered_set<std::string> m_guids;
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

// The deletion folder to write, or null when there is none to keep and
// nothing was deleted: the last one of the file, holding the contents of the
// others and then the file's entries that the rebuilt tree no longer has
// (each with its subtree as it was in the file).
Json deletionFolder(const FileIndex &index, const TreeBuilder &builder, qint64 &maxId)
{
    Json deleted = Json::array();
    for (const FileIndex::Walked &walked : index.entries())
        if (!builder.isPlaced(walked.entry) && (!walked.parent || builder.isPlaced(walked.parent)))
            deleted.push_back(*walked.entry);
    const std::vector<const Json *> &found = index.deletionFolders();
    if (found.empty() && deleted.empty())
        return Json();

    ++maxId;
    Json folder = found.empty() ? newDeletionFolder(maxId) : *found.back();
    Json children = Json::array();
    const auto appendChildren = [&](const Json &from) {
        if (const Json *list = childList(from))
            for (const Json &child : *list)
                children.push_back(child);
    };
    if (!found.empty())
        appendChildren(*found.back());
    for (size_t i = 0; i + 1 < found.size(); ++i)
        appendChildren(*found[i]);
    for (Json &entry : deleted)
        children.push_back(std::move(entry));
    folder["children"] = std::move(children);
    return folder;
}

void saveFile(const QString &path, const std::string &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(content.data(), qint64(content.size())) != qint64(content.size())
        || !file.commit())
        throw Error(chrome::kErrorDomain, chrome::cannotWrite,
                    QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

void ChromeParser::write(const std::vector<BookmarkNode> &nodes)
{
    performBackup();

    Json document = chrome::parseJson(chrome::loadFile(filePath()), filePath());
    if (!document.is_object())
        throw Error(chrome::kErrorDomain, chrome::notAnObject, QStringLiteral("Failed to parse JSON"));
    Json &roots = document["roots"];
    if (!roots.is_object())
        roots = Json::object();

    FileIndex index(roots);
    qint64 maxId = index.maxId();
    TreeBuilder builder(nodes, index, maxId);
    std::array<Json, chrome::kRootKeys.size()> rebuilt;
    for (size_t i = 0; i < rebuilt.size(); ++i)
        rebuilt[i] = builder.buildRoot(QString::fromLatin1(chrome::kRootKeys[i]));
    Json deletion = deletionFolder(index, builder, maxId);

    // Identities are settled in the order of the rebuilt tree, the deletion
    // folder last, so a live entry keeps its "id" over a copy in the folder.
    IdentityKeeper identities(maxId);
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

    std::string content;
    try {
        content = document.dump(3);
    } catch (const nlohmann::json::exception &e) {
        throw Error(chrome::kErrorDomain, chrome::cannotWrite,
                    QStringLiteral("Cannot write %1: %2").arg(filePath(), QString::fromUtf8(e.what())));
    }
    saveFile(filePath(), content);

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
