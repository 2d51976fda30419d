#include "parsers/SafariParser.h"

#include "core/Identifiers.h"
#include "parsers/PlistNode.h"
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

std::optional<QString> textOf(const PlistRef &node)
{
    std::optional<QString> text = node.text();
    if (text)
        *text = browserText(*text);
    return text;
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
        if (textOf(entry.item(kTitle)) == title)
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
            if (parseNode(child, std::nullopt, prefix, position, seenKeys, result))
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
        return result;
    }
    if (const PlistRef folder = firstTitled(*topLevel, nfc(m_profileName)); !folder.isNull())
        readChildren(folder, kBookmarkBarRoot);
    return result;
}

bool SafariParser::parseNode(PlistRef entry, const std::optional<QString> &parentId, const QString &prefix,
                             int index, PathIdBuilder &seenKeys, std::vector<BookmarkNode> &result) const
{
    const PlistRef type = entry.item(kType);
    const bool isFolder = type.isText(kFolderType);
    if (!isFolder && !type.isText(kLeafType))
        return false;

    std::optional<QString> title = textOf(entry.item(kTitle));
    if (!title)
        title = textOf(entry.item(kUriDictionary).item(kUriTitle));
    // Untitled stays untitled: a placeholder would be written into every browser.
    const QString name = title.value_or(QString());
    const QString &base = parentId ? *parentId : prefix;

    if (!isFolder) {
        const std::optional<QString> url = textOf(entry.item(kUrl));
        result.push_back(BookmarkNode{seenKeys.make(base, PathIdBuilder::keyFor(url, name)), name, url,
                                      BookmarkType::leaf, parentId, epoch(), std::nullopt, index});
        return true;
    }

    const QString id = seenKeys.make(base, name);
    result.push_back(BookmarkNode{id, name, std::nullopt, BookmarkType::folder, parentId, epoch(), std::nullopt,
                                  index});
    if (const std::optional<std::vector<PlistRef>> children = entry.item(kChildren).dictElements()) {
        int position = 0;
        for (const PlistRef &child : *children) {
            if (parseNode(child, id, prefix, position, seenKeys, result))
                ++position;
        }
    }
    return true;
}

} // namespace plovermantle
