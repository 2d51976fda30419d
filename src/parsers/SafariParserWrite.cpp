#include "parsers/SafariParser.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "parsers/PlistNode.h"
#include "parsers/SafariPlistKeys.h"

#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace plovermantle {

using namespace safari;

namespace {

const QString kDomain = QStringLiteral("safari");

enum ErrorCode { notParsed = 1, wrongShape, tooDeep, notWritten };

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The entries of a folder. A "Children" that is no list of dictionaries would
// be lost by the rewrite, so such a file is not rewritten at all.
std::vector<PlistRef> entriesOf(PlistRef entry)
{
    const PlistRef children = entry.item(kChildren);
    if (children.isNull())
        return {};
    std::optional<std::vector<PlistRef>> entries = children.dictElements();
    if (!entries)
        throw Error(kDomain, wrongShape,
                    QStringLiteral("The Safari bookmarks file holds a folder whose entries are not bookmarks; "
                                   "it is left as it is"));
    return std::move(*entries);
}

PlistNode newFolder(const QString &title)
{
    PlistNode folder = PlistNode::dict();
    folder.ref().setText(kTitle, title);
    folder.ref().setText(kType, QLatin1String(kFolderType));
    return folder;
}

// Gives every entry of a subtree copied from the file a UUID not yet written.
void makeUuidsUnique(PlistRef entry, QSet<QString> &written)
{
    if (const std::optional<QString> uuid = entry.textAt(kUuid)) {
        if (written.contains(*uuid)) {
            const QString fresh = newUuid();
            entry.setText(kUuid, fresh);
            written.insert(fresh);
        } else {
            written.insert(*uuid);
        }
    }
    if (const std::optional<std::vector<PlistRef>> children = entry.item(kChildren).dictElements()) {
        for (const PlistRef &child : *children)
            makeUuidsUnique(child, written);
    }
}

// The live file's entries of the folders being rewritten, by every identity a
// hub node can match them by.
class FileIndex {
public:
    // Indexes the entries of a top-level folder (nothing for a null one).
    void walkFolder(PlistRef folder, const QString &prefix)
    {
        if (!folder.isNull())
            traverse(entriesOf(folder), prefix, std::nullopt, std::nullopt);
    }

    std::optional<QString> uuidByKey(const QString &pathId) const { return find(m_uuidByKey, pathId); }
    std::optional<QString> uuidByUrl(const QString &urlKey) const { return find(m_uuidByUrl, urlKey); }

    // The next unmatched entry of this title, which then is taken.
    std::optional<QString> takeUuidByTitle(const QString &title)
    {
        const auto found = m_uuidsByTitle.find(title);
        if (found == m_uuidsByTitle.end() || found->next == found->uuids.size())
            return std::nullopt;
        return found->uuids.at(found->next++);
    }

    // The deletion folder to write, or a null node when there is none: the
    // last one found at the top, holding its own entries, then those of any
    // other, then (with `addDeleted`) the file entries gone from the hub.
    PlistNode deletionFolder(const QSet<QString> &placed, bool addDeleted) const
    {
        std::vector<PlistRef> deleted;
        if (addDeleted) {
            for (const Original &original : m_originals) {
                if (!placed.contains(original.uuid) && (!original.parentUuid || placed.contains(*original.parentUuid)))
                    deleted.push_back(original.entry);
            }
        }
        if (m_deletionFolders.empty() && deleted.empty())
            return PlistNode();

        PlistNode folder;
        if (m_deletionFolders.empty()) {
            folder = newFolder(kDeletionFolderTitle);
            folder.ref().setText(kUuid, newUuid());
        } else {
            folder = PlistNode::copyOf(m_deletionFolders.back());
        }
        if (folder.ref().item(kChildren).isNull())
            folder.ref().set(kChildren, PlistNode::array());
        const PlistRef children = folder.ref().item(kChildren);
        for (size_t i = 0; i + 1 < m_deletionFolders.size(); ++i) {
            for (const PlistRef &entry : entriesOf(m_deletionFolders[i]))
                children.append(PlistNode::copyOf(entry));
        }
        for (const PlistRef &entry : deleted)
            children.append(PlistNode::copyOf(entry));
        return folder;
    }

private:
    struct Original {
        QString uuid;
        PlistRef entry;
        std::optional<QString> parentUuid;
    };
    struct TitleMatches {
        QStringList uuids;
        qsizetype next = 0;
    };

    static std::optional<QString> find(const QHash<QString, QString> &map, const QString &key)
    {
        const auto found = map.constFind(key);
        return found == map.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    void traverse(const std::vector<PlistRef> &entries, const QString &prefix, const std::optional<QString> &parentId,
                  const std::optional<QString> &parentUuid)
    {
        for (const PlistRef &entry : entries) {
            const QString title = nfc(entry.textAt(kTitle).value_or(QString()));
            if (!parentId && title == kDeletionFolderTitle) {
                entriesOf(entry); // its entries are kept, so they must be entries
                m_deletionFolders.push_back(entry);
                continue;
            }
            std::optional<QString> url;
            if (entry.textAt(kType) == QLatin1String(kLeafType))
                url = entry.textAt(kUrl);
            if (url)
                url = nfc(*url);
            const QString key = PathIdBuilder::keyFor(url, title);
            const QString pathId = m_seenKeys.make(parentId.value_or(prefix), key);

            // A UUID the file repeats would merge two entries in the index.
            std::optional<QString> uuid = entry.textAt(kUuid);
            if (!uuid || m_knownUuids.contains(*uuid))
                uuid = newUuid();
            m_knownUuids.insert(*uuid);

            m_originals.push_back(Original{*uuid, entry, parentUuid});
            m_uuidByKey.insert(pathId, *uuid);
            if (url)
                m_uuidByUrl.insert(key, *uuid);
            else
                m_uuidsByTitle[title].uuids.append(*uuid);
            traverse(entriesOf(entry), prefix, pathId, uuid);
        }
    }

    PathIdBuilder m_seenKeys;
    QHash<QString, QString> m_uuidByKey;
    QHash<QString, QString> m_uuidByUrl;
    QHash<QString, TitleMatches> m_uuidsByTitle;
    QSet<QString> m_knownUuids;
    std::vector<Original> m_originals;
    std::vector<PlistRef> m_deletionFolders;
};

// Rebuilds the entries of a root from the hub's nodes, in the hub's order.
class TreeBuilder {
public:
    TreeBuilder(const std::vector<BookmarkNode> &nodes, FileIndex &index) : m_index(index)
    {
        for (const BookmarkNode &node : nodes) {
            WorkingNode copy{stripProfileSetPrefix(node.id), std::nullopt, &node};
            if (node.parentId)
                copy.parentId = stripProfileSetPrefix(*node.parentId);
            const qsizetype colon = copy.id.indexOf(QLatin1Char(':'));
            const QString prefix = copy.id.left(colon);
            if (colon < 0 || (prefix != kBookmarkBarRoot && prefix != kOtherRoot))
                continue;
            m_children[groupKey(prefix, copy.parentId)].push_back(std::move(copy));
        }
        for (std::vector<WorkingNode> &siblings : m_children) {
            std::stable_sort(siblings.begin(), siblings.end(), [](const WorkingNode &a, const WorkingNode &b) {
                return a.node->index < b.node->index;
            });
        }
    }

    PlistNode build(const QString &prefix) { return buildChildren(prefix, std::nullopt, 0); }

    // UUIDs chosen for rebuilt entries, as matched.
    const QSet<QString> &placed() const { return m_placed; }
    // UUIDs the rebuilt entries carry, each once.
    QSet<QString> &written() { return m_written; }

private:
    struct WorkingNode {
        QString id;
        std::optional<QString> parentId;
        const BookmarkNode *node;
    };

    static QString groupKey(const QString &prefix, const std::optional<QString> &parentId)
    {
        return parentId ? prefix + QChar(0x1e) + *parentId : prefix;
    }

    PlistNode buildChildren(const QString &prefix, const std::optional<QString> &parentId, int depth)
    {
        if (depth > PlistNode::kMaxDepth / 2)
            throw Error(kDomain, tooDeep, QStringLiteral("The bookmarks nest too deeply to be written for Safari"));
        PlistNode list = PlistNode::array();
        const auto found = m_children.constFind(groupKey(prefix, parentId));
        if (found == m_children.constEnd())
            return list;
        for (const WorkingNode &copy : *found)
            list.ref().append(entryFor(prefix, copy, depth));
        return list;
    }

    PlistNode entryFor(const QString &prefix, const WorkingNode &copy, int depth)
    {
        const BookmarkNode &node = *copy.node;
        const QString uuid = chooseUuid(copy);
        PlistNode entry = PlistNode::dict();
        const PlistRef dict = entry.ref();
        dict.setText(kTitle, node.title);
        dict.setText(kUuid, uuid);
        if (node.type == BookmarkType::folder) {
            dict.setText(kType, QLatin1String(kFolderType));
            dict.set(kChildren, buildChildren(prefix, copy.id, depth + 1));
        } else {
            dict.setText(kType, QLatin1String(kLeafType));
            if (node.url) {
                dict.setText(kUrl, *node.url);
                PlistNode uri = PlistNode::dict();
                uri.ref().setText(kUriTitle, node.title);
                dict.set(kUriDictionary, std::move(uri));
            }
        }
        return entry;
    }

    QString chooseUuid(const WorkingNode &copy)
    {
        std::optional<QString> uuid = m_index.uuidByKey(copy.id);
        if (!uuid && copy.node->url)
            uuid = m_index.uuidByUrl(normalizeURL(*copy.node->url));
        else if (!uuid)
            uuid = m_index.takeUuidByTitle(copy.node->title);
        if (!uuid)
            uuid = newUuid();
        m_placed.insert(*uuid);
        // Matching by address can hand one UUID to several entries; Safari
        // wants each once, so a later one gets a fresh UUID.
        if (m_written.contains(*uuid))
            uuid = newUuid();
        m_written.insert(*uuid);
        return *uuid;
    }

    FileIndex &m_index;
    QHash<QString, std::vector<WorkingNode>> m_children;
    QSet<QString> m_placed;
    QSet<QString> m_written;
};

// Puts a rebuilt tree into a top-level folder, or appends a new folder.
void placeTree(PlistRef root, PlistRef folder, const QString &title, PlistNode tree, bool newFolderHasUuid)
{
    if (!folder.isNull()) {
        folder.set(kChildren, std::move(tree));
        return;
    }
    PlistNode created = newFolder(title);
    created.ref().set(kChildren, std::move(tree));
    if (newFolderHasUuid)
        created.ref().setText(kUuid, newUuid());
    if (root.item(kChildren).isNull())
        root.set(kChildren, PlistNode::array());
    root.item(kChildren).append(std::move(created));
}

void saveAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(kDomain, notWritten, QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

} // namespace

void SafariParser::write(const std::vector<BookmarkNode> &nodes)
{
    performBackup();
    PlistNode root = PlistNode::load(filePath());
    if (!root.ref().isDict())
        throw Error(kDomain, notParsed,
                    QStringLiteral("Could not parse the property list %1: its root is not a dictionary").arg(filePath()));
    const std::vector<PlistRef> topLevel = entriesOf(root.ref());

    FileIndex index;
    const bool isDefault = isDefaultProfile();
    const QString barTitle = isDefault ? QString::fromLatin1(kBarTitle) : nfc(m_profileName);
    const PlistRef bar = firstTitled(topLevel, barTitle);
    const PlistRef menu = isDefault ? firstTitled(topLevel, QString::fromLatin1(kMenuTitle)) : PlistRef();
    index.walkFolder(bar, kBookmarkBarRoot);
    index.walkFolder(menu, kOtherRoot);

    // Everything taken from the live tree is copied before the rebuilt trees
    // replace the folders it sits in.
    TreeBuilder builder(nodes, index);
    PlistNode barTree = builder.build(kBookmarkBarRoot);
    PlistNode menuTree = isDefault ? builder.build(kOtherRoot) : PlistNode();
    // A named profile drops what the hub no longer has, but keeps a deletion
    // folder that stands in its own folder.
    PlistNode deletionFolder = index.deletionFolder(builder.placed(), isDefault);
    if (!deletionFolder.isNull()) {
        makeUuidsUnique(deletionFolder.ref(), builder.written());
        (isDefault ? menuTree : barTree).ref().append(std::move(deletionFolder));
    }

    placeTree(root.ref(), bar, isDefault ? barTitle : m_profileName, std::move(barTree), !isDefault);
    if (isDefault)
        placeTree(root.ref(), menu, QString::fromLatin1(kMenuTitle), std::move(menuTree), false);

    saveAtomically(filePath(), root.toBinary());
}

} // namespace plovermantle
