#include "parsers/SafariParser.h"

#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/BinaryPlistWriter.h"
#include "parsers/CheckedSaveFile.h"
#include "parsers/PlistNode.h"
#include "parsers/SafariEntry.h"
#include "parsers/SafariPlistKeys.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace plovermantle {

using namespace safari;
using Ref = BinaryPlistWriter::Ref;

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

// Gives an entry taken from the file a UUID not yet written. The parsed tree
// is changed in place: it is only read again to be encoded.
void makeUuidUnique(PlistRef entry, QSet<QString> &written)
{
    const std::optional<QString> uuid = entry.textAt(kUuid);
    if (!uuid)
        return;
    if (!written.contains(*uuid)) {
        written.insert(*uuid);
        return;
    }
    QString fresh = newUuid();
    while (written.contains(fresh))
        fresh = newUuid();
    entry.setText(kUuid, fresh);
    written.insert(fresh);
}

// The same for an entry and everything below it.
void makeUuidsUnique(PlistRef entry, QSet<QString> &written)
{
    makeUuidUnique(entry, written);
    if (const std::optional<std::vector<PlistRef>> children = entry.item(kChildren).dictElements()) {
        for (const PlistRef &child : *children)
            makeUuidsUnique(child, written);
    }
}

// The live file's entries of the folders being rewritten, by every identity a
// hub node can match them by. An entry the reader reads is known by the path
// id a read gives it; the others (and what lies below them) only travel.
class FileIndex {
public:
    // Indexes the entries of the top-level lists, the bar's first, each root's
    // in file order as a read takes them.
    FileIndex(const std::vector<PlistRef> &bars, const std::vector<PlistRef> &menus)
    {
        for (const PlistRef &bar : bars)
            traverse(entriesOf(bar), kBookmarkBarRoot, kTop, std::nullopt);
        for (const PlistRef &menu : menus)
            traverse(entriesOf(menu), kOtherRoot, kTop, std::nullopt);
        const std::vector<QString> pathIds = m_seenKeys.take();
        for (size_t i = 0; i < pathIds.size(); ++i)
            m_uuidByKey.insert(pathIds[i], m_readUuids[i]);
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

    // Entries of the file that the rebuilt trees left out: those whose parent
    // was placed (or that stood at the top), each with everything below it.
    std::vector<PlistRef> unplaced(const QSet<QString> &placed) const
    {
        std::vector<PlistRef> entries;
        for (const Original &original : m_originals) {
            if (!placed.contains(original.uuid) && (!original.parentUuid || placed.contains(*original.parentUuid)))
                entries.push_back(original.entry);
        }
        return entries;
    }

    // Deletion folders found at the top of the walked folders, in file order.
    const std::vector<PlistRef> &deletionFolders() const { return m_deletionFolders; }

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

    // `parent` is the position of the parent among the entries read, kTop
    // at the top of the folder, or kNotRead below an entry the reader skips
    // or does not enter.
    void traverse(const std::vector<PlistRef> &entries, const QString &prefix, qsizetype parent,
                  const std::optional<QString> &parentUuid)
    {
        for (const PlistRef &entry : entries) {
            if (parent == kTop && entry.item(kTitle).isText(kDeletionFolderUtf8)) {
                entriesOf(entry); // its entries are kept, so they must be entries
                m_deletionFolders.push_back(entry);
                continue;
            }

            // A UUID the file repeats would merge two entries in the index.
            std::optional<QString> uuid = entry.textAt(kUuid);
            if (!uuid || m_knownUuids.contains(*uuid))
                uuid = newUuid();
            m_knownUuids.insert(*uuid);
            m_originals.push_back(Original{*uuid, entry, parentUuid});

            const std::optional<SafariEntry> read = parent == kNotRead ? std::nullopt : SafariEntry::of(entry);
            qsizetype position = kNotRead;
            if (read) {
                const QString key = PathIdBuilder::keyFor(read->url, read->title);
                position = parent == kTop ? m_seenKeys.addTopLevel(prefix, key, !read->isFolder)
                                          : m_seenKeys.add(parent, key, !read->isFolder);
                m_readUuids.push_back(*uuid);
                if (read->url)
                    m_uuidByUrl.insert(key, *uuid);
                else
                    m_uuidsByTitle[read->title].uuids.append(*uuid);
            }
            traverse(entriesOf(entry), prefix, read && read->isFolder ? position : kNotRead, uuid);
        }
    }

    static constexpr qsizetype kTop = -1;
    static constexpr qsizetype kNotRead = -2;

    PathIdBuilder m_seenKeys;
    QStringList m_readUuids; // by position among the entries read
    QHash<QString, QString> m_uuidByKey;
    QHash<QString, QString> m_uuidByUrl;
    QHash<QString, TitleMatches> m_uuidsByTitle;
    QSet<QString> m_knownUuids;
    std::vector<Original> m_originals;
    std::vector<PlistRef> m_deletionFolders;
};

// Rebuilds the entries of a root from the hub's nodes, in the hub's order,
// straight into the encoder.
class TreeBuilder {
public:
    TreeBuilder(const std::vector<BookmarkNode> &nodes, FileIndex &index, BinaryPlistWriter &out)
        : m_index(index), m_out(out), m_keys(out)
    {
        m_placed.reserve(qsizetype(nodes.size()));
        m_written.reserve(qsizetype(nodes.size()));
        for (const BookmarkNode &node : nodes) {
            WorkingNode copy{stripProfileSetPrefix(node.id), std::nullopt, &node, std::nullopt};
            const QString *prefix = rootOf(copy.id);
            if (!prefix)
                continue;
            if (node.parentId)
                copy.parentId = stripProfileSetPrefix(*node.parentId);
            m_children[groupKey(*prefix, copy.parentId)].push_back(std::move(copy));
        }
        for (std::vector<WorkingNode> &siblings : m_children) {
            std::stable_sort(siblings.begin(), siblings.end(), [](const WorkingNode &a, const WorkingNode &b) {
                return a.node->index < b.node->index;
            });
        }
        for (const QString *root : {&kBookmarkBarRoot, &kOtherRoot})
            claimByKey(*root, std::nullopt, 0);
    }

    // The rebuilt top-level entries of a root.
    std::vector<Ref> build(const QString &prefix) { return buildChildren(prefix, std::nullopt, 0); }

    // UUIDs chosen for rebuilt entries, as matched.
    const QSet<QString> &placed() const { return m_placed; }
    // UUIDs the rebuilt entries carry, each once.
    QSet<QString> &written() { return m_written; }

private:
    struct WorkingNode {
        QString id;
        std::optional<QString> parentId;
        const BookmarkNode *node;
        std::optional<QString> keyedUuid; // of the entry a read gives its path id
    };
    // The texts every rebuilt entry uses, encoded once.
    struct Texts {
        explicit Texts(BinaryPlistWriter &out)
            : title(out.text(kTitle)), uuid(out.text(kUuid)), type(out.text(kType)), children(out.text(kChildren)),
              url(out.text(kUrl)), uriDictionary(out.text(kUriDictionary)), uriTitle(out.text(kUriTitle)),
              folderType(out.text(kFolderType)), leafType(out.text(kLeafType))
        {
        }
        Ref title, uuid, type, children, url, uriDictionary, uriTitle, folderType, leafType;
    };

    // The root a path id lies under, of those this writer writes.
    static const QString *rootOf(const QString &pathId)
    {
        for (const QString *root : {&kBookmarkBarRoot, &kOtherRoot}) {
            if (pathId.size() > root->size() && pathId.startsWith(*root) && pathId.at(root->size()) == QLatin1Char(':'))
                return root;
        }
        return nullptr;
    }

    static QString groupKey(const QString &prefix, const std::optional<QString> &parentId)
    {
        return parentId ? prefix + QChar(0x1e) + *parentId : prefix;
    }

    // Notes the UUIDs of the entries that the nodes to be written have by
    // their path ids (a tree too deep to write is refused by the build).
    void claimByKey(const QString &prefix, const std::optional<QString> &parentId, int depth)
    {
        const auto found = m_children.find(groupKey(prefix, parentId));
        if (found == m_children.end() || depth > PlistNode::kMaxDepth / 2)
            return;
        for (WorkingNode &copy : *found) {
            copy.keyedUuid = m_index.uuidByKey(copy.id);
            if (copy.keyedUuid)
                m_keyed.insert(*copy.keyedUuid);
            claimByKey(prefix, copy.id, depth + 1);
        }
    }

    std::vector<Ref> buildChildren(const QString &prefix, const std::optional<QString> &parentId, int depth)
    {
        if (depth > PlistNode::kMaxDepth / 2)
            throw Error(kDomain, tooDeep, QStringLiteral("The bookmarks nest too deeply to be written for Safari"));
        std::vector<Ref> entries;
        const auto found = m_children.constFind(groupKey(prefix, parentId));
        if (found == m_children.constEnd())
            return entries;
        entries.reserve(found->size());
        for (const WorkingNode &copy : *found)
            entries.push_back(entryFor(prefix, copy, depth));
        return entries;
    }

    Ref entryFor(const QString &prefix, const WorkingNode &copy, int depth)
    {
        const BookmarkNode &node = *copy.node;
        const QString uuid = chooseUuid(copy);
        const Ref title = m_out.text(node.title);
        BinaryPlistWriter::Entries entry{{m_keys.title, title}, {m_keys.uuid, m_out.uniqueText(uuid)}};
        if (node.type == BookmarkType::folder) {
            entry.emplace_back(m_keys.type, m_keys.folderType);
            entry.emplace_back(m_keys.children, m_out.array(buildChildren(prefix, copy.id, depth + 1)));
        } else {
            entry.emplace_back(m_keys.type, m_keys.leafType);
            if (node.url) {
                entry.emplace_back(m_keys.url, m_out.uniqueText(*node.url));
                entry.emplace_back(m_keys.uriDictionary, m_out.dict({{m_keys.uriTitle, title}}));
            }
        }
        return m_out.dict(entry);
    }

    QString chooseUuid(const WorkingNode &copy)
    {
        std::optional<QString> uuid = copy.keyedUuid;
        if (!uuid)
            uuid = alike(*copy.node);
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

    // The UUID of an entry of the node's address or title that no node has
    // by its path id: a look-alike written earlier must not take the UUID
    // of an entry that a node stands for.
    std::optional<QString> alike(const BookmarkNode &node)
    {
        if (node.url) {
            const std::optional<QString> uuid = m_index.uuidByUrl(normalizeURL(*node.url));
            return uuid && m_keyed.contains(*uuid) ? std::nullopt : uuid;
        }
        std::optional<QString> uuid = m_index.takeUuidByTitle(node.title);
        while (uuid && m_keyed.contains(*uuid))
            uuid = m_index.takeUuidByTitle(node.title);
        return uuid;
    }

    FileIndex &m_index;
    BinaryPlistWriter &m_out;
    const Texts m_keys;
    QHash<QString, std::vector<WorkingNode>> m_children;
    QSet<QString> m_keyed; // UUIDs of the entries nodes have by their path ids
    QSet<QString> m_placed;
    QSet<QString> m_written;
};

// The deletion folder to write, if any: the last one found at the top, holding
// its own entries, then those of the others, then `deleted`; or a new one
// when there is none but something was deleted.
std::optional<Ref> deletionFolder(const std::vector<PlistRef> &found, const std::vector<PlistRef> &deleted,
                                  QSet<QString> &written, BinaryPlistWriter &out)
{
    if (found.empty() && deleted.empty())
        return std::nullopt;
    std::vector<PlistRef> entries = found.empty() ? std::vector<PlistRef>() : entriesOf(found.back());
    for (size_t i = 0; i + 1 < found.size(); ++i) {
        // Of another deletion folder only its entries move: two make one.
        if (found[i].item(kType).isText(kFolderType)) {
            const std::vector<PlistRef> own = entriesOf(found[i]);
            entries.insert(entries.end(), own.begin(), own.end());
        } else {
            entries.push_back(found[i]);
        }
    }
    entries.insert(entries.end(), deleted.begin(), deleted.end());

    if (!found.empty())
        makeUuidUnique(found.back(), written);
    std::vector<Ref> children;
    children.reserve(entries.size());
    for (const PlistRef &entry : entries) {
        makeUuidsUnique(entry, written);
        children.push_back(out.copy(entry));
    }
    if (!found.empty())
        return out.dictWith(found.back(), kChildren, out.array(children));
    const QString uuid = newUuid();
    written.insert(uuid);
    return out.dict({{out.text(kTitle), out.text(kDeletionFolderTitle)},
                     {out.text(kType), out.text(kFolderType)},
                     {out.text(kUuid), out.text(uuid)},
                     {out.text(kChildren), out.array(children)}});
}

// `beforeReplace` runs once the new file is whole, right before it takes the
// live file's place; what it throws leaves the live file as it is.
void saveAtomically(const QString &path, const QByteArray &bytes, const std::function<void()> &beforeReplace)
{
    CheckedSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    if (written)
        beforeReplace();
    if (!written || !file.commit())
        throw Error(kDomain, notWritten, QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

} // namespace

void SafariParser::write(const std::vector<BookmarkNode> &nodes, const ReplaceCheck &stillCurrent)
{
    backUpForWrite();
    const PlistNode root = PlistNode::load(filePath());
    if (!root.ref().isDict())
        throw Error(kDomain, notParsed,
                    QStringLiteral("Could not parse the property list %1: its root is not a dictionary").arg(filePath()));
    const std::vector<PlistRef> topLevel = entriesOf(root.ref());

    const bool isDefault = isDefaultProfile();
    std::vector<PlistRef> bars;
    std::vector<PlistRef> menus;
    for (const ProfileList<PlistRef> &list : profileLists(topLevel))
        (list.root == kBookmarkBarRoot ? bars : menus).push_back(list.entry);
    FileIndex index(bars, menus);

    BinaryPlistWriter out;
    TreeBuilder builder(nodes, index, out);
    std::vector<Ref> barTree = builder.build(kBookmarkBarRoot);
    std::vector<Ref> menuTree = isDefault ? builder.build(kOtherRoot) : std::vector<Ref>();
    // A named profile drops what the hub no longer has, but keeps a deletion
    // folder that stands in its own folder.
    const std::vector<PlistRef> deleted = isDefault ? index.unplaced(builder.placed()) : std::vector<PlistRef>();
    if (const std::optional<Ref> folder = deletionFolder(index.deletionFolders(), deleted, builder.written(), out))
        (isDefault ? menuTree : barTree).push_back(*folder);

    // The first list of each root takes the rebuilt tree. A list a damaged
    // file repeats is emptied: its entries, which a read gave too, are
    // rebuilt in the first or moved to the deletion folder, so a read of
    // the written file gives each of them once.
    const std::vector<Ref> none;
    QHash<void *, const std::vector<Ref> *> rewritten;
    const auto rewrite = [&](const std::vector<PlistRef> &lists, const std::vector<Ref> &tree) {
        for (const PlistRef &list : lists)
            rewritten.insert(list.raw(), list.raw() == lists.front().raw() ? &tree : &none);
    };
    rewrite(bars, barTree);
    rewrite(menus, menuTree);
    // Every other top-level entry and root key stays as it is.
    std::vector<Ref> top;
    for (const PlistRef &entry : topLevel) {
        const auto found = rewritten.constFind(entry.raw());
        top.push_back(found == rewritten.cend() ? out.copy(entry) : out.dictWith(entry, kChildren, out.array(**found)));
    }
    const auto appendFolder = [&](const QString &title, const std::vector<Ref> &children, bool withUuid) {
        BinaryPlistWriter::Entries folder{{out.text(kTitle), out.text(title)},
                                          {out.text(kType), out.text(kFolderType)},
                                          {out.text(kChildren), out.array(children)}};
        if (withUuid)
            folder.emplace_back(out.text(kUuid), out.text(newUuid()));
        top.push_back(out.dict(folder));
    };
    if (bars.empty())
        appendFolder(isDefault ? QString::fromLatin1(kBarTitle) : m_profileName, barTree, !isDefault);
    if (isDefault && menus.empty())
        appendFolder(QString::fromLatin1(kMenuTitle), menuTree, false);

    saveAtomically(filePath(), out.finish(out.dictWith(root.ref(), kChildren, out.array(top))),
                   [&] { checkStillCurrent(stillCurrent); });
}

} // namespace plovermantle
