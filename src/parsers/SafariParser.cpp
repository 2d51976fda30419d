/*
 * Reads a Safari bookmark file into a flat list of BookmarkNode. read loads the bytes, and
 * readPlist picks a view for a binary list or a parsed tree otherwise. readFrom picks the
 * profile's top-level lists, and parseNode walks each depth first, pushing an entry before its
 * children. PathIdBuilder records each entry's place, and ids are applied only once the whole walk
 * ends. The default profile maps the bar and menu lists to two roots; another profile maps the
 * first list titled with its name to the bar root.
 */
#include "parsers/SafariParser.h"

#include "models/Identifiers.h"
#include "parsers/PlistNode.h"
#include "parsers/PlistView.h"
#include "parsers/SafariEntry.h"
#include "parsers/SafariPlistKeys.h"

#include <QDateTime>

namespace plovermantle {

using namespace safari;

namespace {

// Safari's own dates are not read: every record carries the epoch.
const QDateTime &epoch()
{
    static const QDateTime value = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return value;
}

} // namespace

SafariParser::SafariParser(QString filePath, QString profileName)
    : BrowserParser(std::move(filePath)), m_profileName(std::move(profileName))
{
}

void SafariParser::checkCopy(const QString &path) const
{
    // A full read of the copy with the same profile name; any Error it throws passes to the
    // caller.
    SafariParser(path, m_profileName).read();
}

QStringList SafariParser::writableRoots() const
{
    if (isDefaultProfile())
        return {kBookmarkBarRoot, kOtherRoot};
    return {kBookmarkBarRoot};
}

template <typename Ref>
std::vector<SafariParser::ProfileList<Ref>> SafariParser::profileLists(const std::vector<Ref> &topLevel) const
{
    std::vector<ProfileList<Ref>> lists;
    if (isDefaultProfile()) {
        // Every top-level list titled as the bar or the menu is taken, in file order.
        for (const Ref &entry : topLevel) {
            const Ref title = entry.item(kTitle);
            if (title.isText(kBarTitle))
                lists.push_back({entry, kBookmarkBarRoot});
            else if (title.isText(kMenuTitle))
                lists.push_back({entry, kOtherRoot});
        }
        return lists;
    }
    // The profile name is normalized with nfc before it is compared with titles as readers take
    // them; only the first match is used.
    const QString name = nfc(m_profileName);
    for (const Ref &entry : topLevel) {
        if (SafariEntry::textOf(entry.item(kTitle)) == name) {
            lists.push_back({entry, kBookmarkBarRoot});
            break;
        }
    }
    return lists;
}

// The writer rewrites the lists in the parsed tree.
template std::vector<SafariParser::ProfileList<PlistRef>> SafariParser::profileLists(const std::vector<PlistRef> &) const;

std::vector<BookmarkNode> SafariParser::read()
{
    std::vector<BookmarkNode> result;
    PathIdBuilder seenKeys;
    // Safari writes binary lists, which are read where they lie; the file's
    // bytes go before the ids are made.
    PlistNode::fromFile(filePath(), [&](QByteArray bytes) {
        seenKeys.boundByFile(filePath(), bytes.size());
        // The reader is generic, so readFrom and parseNode are built for both handle types.
        readPlist(std::move(bytes), [&](auto root, qsizetype dictionaries) {
            // An upper bound; room never used is never touched.
            result.reserve(size_t(dictionaries));
            seenKeys.reserve(dictionaries);
            readFrom(root, result, seenKeys);
        });
    });
    // Ids and parent ids need every entry in place, so they are set after the walk.
    seenKeys.applyTo(result);
    return result;
}

template <typename Ref>
void SafariParser::readFrom(Ref root, std::vector<BookmarkNode> &result, PathIdBuilder &seenKeys) const
{
    const std::optional<std::vector<Ref>> topLevel = root.item(kChildren).dictElements();
    if (!topLevel)
        return;

    // Positions count the entries read under a root, so a skipped entry
    // leaves no gap.
    QHash<QString, int> nextIndex;
    const auto readChildren = [&](Ref folder, const QString &prefix) {
        const std::optional<std::vector<Ref>> children = folder.item(kChildren).dictElements();
        if (!children)
            return;
        // The counter lives in the hash by reference, so each root keeps its own running position
        // across calls.
        int &position = nextIndex[prefix];
        for (const Ref &child : *children) {
            // The deletion folder is skipped and takes no position.
            if (child.item(kTitle).isText(kDeletionFolderUtf8))
                continue;
            // A parent of -1 marks a top-level entry, which the builder places under `prefix`.
            if (parseNode(child, -1, prefix, position, seenKeys, result))
                ++position;
        }
    };

    for (const ProfileList<Ref> &list : profileLists(*topLevel))
        readChildren(list.entry, list.root);
}

template <typename Ref>
bool SafariParser::parseNode(Ref entry, qsizetype parent, const QString &prefix, int index,
                             PathIdBuilder &seenKeys, std::vector<BookmarkNode> &result) const
{
    std::optional<SafariEntry> read = SafariEntry::of(entry);
    if (!read)
        return false;

    const bool isBookmark = !read->isFolder;
    // The builder's index for this entry becomes the parent given to its children.
    const qsizetype position = parent < 0 ? seenKeys.addTopLevel(prefix, isBookmark) : seenKeys.add(parent, isBookmark);
    // Ids and parent ids are given once the whole file is read.
    result.push_back(BookmarkNode{QString(), std::move(read->title), std::move(read->url),
                                  isBookmark ? BookmarkType::leaf : BookmarkType::folder, std::nullopt, epoch(),
                                  std::nullopt, index});
    if (isBookmark)
        return true;
    if (const std::optional<std::vector<Ref>> children = entry.item(kChildren).dictElements()) {
        int childIndex = 0;
        for (const Ref &child : *children) {
            // Only children that are read advance the index, so skipped ones leave no gap.
            if (parseNode(child, position, prefix, childIndex, seenKeys, result))
                ++childIndex;
        }
    }
    return true;
}

} // namespace plovermantle
