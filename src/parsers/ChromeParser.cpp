#include "parsers/ChromeParser.h"

#include "core/Identifiers.h"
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
                traverse(child, prefix, std::nullopt, emitted++);
            }
        }
        return std::move(m_result);
    }

private:
    void traverse(const ChromeNode &entry, const QString &prefix, const std::optional<QString> &parentId, int index)
    {
        BookmarkNode node;
        node.title = chrome::textOf(entry.name);
        if (entry.url)
            node.url = chrome::textOf(*entry.url);
        node.id = m_ids.make(parentId.value_or(prefix), PathIdBuilder::keyFor(node.url, node.title));
        node.type = entry.type == "folder" ? BookmarkType::folder : BookmarkType::leaf;
        node.parentId = parentId;
        node.mtime = chrome::webKitToDate(entry.dateModified.value_or(entry.dateAdded));
        node.index = index;
        const std::optional<QString> id = node.id;
        m_result.push_back(std::move(node));

        // Chromium reads the children of a folder only; any other entry's
        // are neither shown nor kept.
        if (!entry.children || entry.type != "folder")
            return;
        int position = 0;
        for (const ChromeNode &child : *entry.children)
            traverse(child, prefix, id, position++);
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

QString ChromeParser::encryptedCopyPath(const QString &bookmarksPath)
{
    return QFileInfo(bookmarksPath).dir().filePath(QStringLiteral("EncryptedBookmarks2"));
}

} // namespace plovermantle
