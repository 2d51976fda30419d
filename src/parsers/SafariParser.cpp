#include "parsers/SafariParser.h"

#include "models/Identifiers.h"
#include "parsers/PlistNode.h"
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

QStringList SafariParser::writableRoots() const
{
    if (isDefaultProfile())
        return {kBookmarkBarRoot, kOtherRoot};
    return {kBookmarkBarRoot};
}

PlistRef SafariParser::firstTitled(const std::vector<PlistRef> &entries, const QString &title)
{
    for (const PlistRef &entry : entries) {
        if (SafariEntry::textOf(entry.item(kTitle)) == title)
            return entry;
    }
    return PlistRef();
}

std::vector<BookmarkNode> SafariParser::read()
{
    const PlistNode root = PlistNode::load(filePath());
    const std::optional<std::vector<PlistRef>> topLevel = root.ref().item(kChildren).dictElements();
    if (!topLevel)
        return {};

    std::vector<BookmarkNode> result;
    PathIdBuilder seenKeys;
    // Positions count the entries read under a root, so a skipped entry
    // leaves no gap.
    QHash<QString, int> nextIndex;
    const auto readChildren = [&](PlistRef folder, const QString &prefix) {
        const std::optional<std::vector<PlistRef>> children = folder.item(kChildren).dictElements();
        if (!children)
            return;
        int &position = nextIndex[prefix];
        for (const PlistRef &child : *children) {
            if (child.item(kTitle).isText(kDeletionFolderUtf8))
                continue;
            if (parseNode(child, -1, prefix, position, seenKeys, result))
                ++position;
        }
    };

    if (isDefaultProfile()) {
        for (const PlistRef &entry : *topLevel) {
            const PlistRef title = entry.item(kTitle);
            if (title.isText(kBarTitle))
                readChildren(entry, kBookmarkBarRoot);
            else if (title.isText(kMenuTitle))
                readChildren(entry, kOtherRoot);
        }
    } else if (const PlistRef folder = firstTitled(*topLevel, nfc(m_profileName)); !folder.isNull()) {
        readChildren(folder, kBookmarkBarRoot);
    }
    seenKeys.applyTo(result);
    return result;
}

bool SafariParser::parseNode(PlistRef entry, qsizetype parent, const QString &prefix, int index,
                             PathIdBuilder &seenKeys, std::vector<BookmarkNode> &result) const
{
    std::optional<SafariEntry> read = SafariEntry::of(entry);
    if (!read)
        return false;

    const bool isBookmark = !read->isFolder;
    const qsizetype position = parent < 0 ? seenKeys.addTopLevel(prefix, isBookmark) : seenKeys.add(parent, isBookmark);
    // Ids and parent ids are given once the whole file is read.
    result.push_back(BookmarkNode{QString(), std::move(read->title), std::move(read->url),
                                  isBookmark ? BookmarkType::leaf : BookmarkType::folder, std::nullopt, epoch(),
                                  std::nullopt, index});
    if (isBookmark)
        return true;
    if (const std::optional<std::vector<PlistRef>> children = entry.item(kChildren).dictElements()) {
        int childIndex = 0;
        for (const PlistRef &child : *children) {
            if (parseNode(child, position, prefix, childIndex, seenKeys, result))
                ++childIndex;
        }
    }
    return true;
}

} // namespace plovermantle
