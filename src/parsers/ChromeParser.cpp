#include "parsers/ChromeParser.h"

#include "models/Identifiers.h"
#include "parsers/ChromeJson.h"
#include "parsers/ChromeModels.h"

#include <QDir>
#include <QFileInfo>

namespace plovermantle {

namespace {

// Turns the decoded file into detached records with path ids, in pre-order.
class Traversal {
public:
    std::vector<BookmarkNode> run(const ChromeBookmarks &file)
    {
        m_result.reserve(file.entryCount);
        m_ids.reserve(qsizetype(file.entryCount));
        for (size_t r = 0; r < file.roots.size(); ++r) {
            const ChromeNode &root = file.roots[r];
            if (!root.children)
                continue;
            const QString prefix = QString::fromLatin1(chrome::kRootKeys[r]);
            int emitted = 0;
            for (const ChromeNode &child : *root.children) {
                // The deletion folder's contents never reach the hub, and the
                // folder takes no position among the root's entries.
                if (child.name == m_deletionFolderTitle)
                    continue;
                traverse(child, prefix, -1, emitted++);
            }
        }
        m_ids.applyTo(m_result);
        return std::move(m_result);
    }

private:
    // `parent` is the parent's position in the result, or -1 for a root's child.
    void traverse(const ChromeNode &entry, const QString &prefix, qsizetype parent, int index)
    {
        BookmarkNode node;
        node.title = chrome::textOf(entry.name);
        if (entry.url)
            node.url = chrome::textOf(*entry.url);
        node.type = entry.type == "folder" ? BookmarkType::folder : BookmarkType::leaf;
        const QString key = PathIdBuilder::keyFor(node.url, node.title);
        const bool isBookmark = node.type == BookmarkType::leaf;
        const qsizetype position =
            parent < 0 ? m_ids.addTopLevel(prefix, key, isBookmark) : m_ids.add(parent, key, isBookmark);
        node.mtime = chrome::webKitToDate(entry.dateModified.value_or(entry.dateAdded));
        node.index = index;
        m_result.push_back(std::move(node));

        // Chromium reads the children of a folder only; any other entry's
        // are neither shown nor kept.
        if (!entry.children || entry.type != "folder")
            return;
        int childIndex = 0;
        for (const ChromeNode &child : *entry.children)
            traverse(child, prefix, position, childIndex++);
    }

    const std::string m_deletionFolderTitle = kDeletionFolderTitle.toStdString();
    std::vector<BookmarkNode> m_result;
    PathIdBuilder m_ids;
};

} // namespace

std::vector<BookmarkNode> ChromeParser::read()
{
    const QByteArray bytes = chrome::loadFile(filePath());
    return Traversal().run(decodeChromeBookmarks(bytes, filePath()));
}

void ChromeParser::checkCopy(const QString &path) const
{
    ChromeParser(path).read();
}

QString ChromeParser::encryptedCopyPath(const QString &bookmarksPath)
{
    return QFileInfo(bookmarksPath).dir().filePath(QStringLiteral("EncryptedBookmarks2"));
}

} // namespace plovermantle
