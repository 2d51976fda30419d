#include "parsers/ChromeParser.h"

#include "models/Identifiers.h"
#include "parsers/ChromeJson.h"
#include "parsers/ChromeModels.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace plovermantle {

namespace {

// Turns the entries of a file into detached records with path ids as the
// decoder hands them on: in file order while the file is read, then in the
// reader's order (the roots bar, other, synced, each in pre-order) with
// their ids once it is done. Nothing of the file's text is held.
class Traversal final : public ChromeEntrySink {
public:
    // Room for about `entries` entries, so that the records are not moved
    // as they grow.
    explicit Traversal(qsizetype entries)
    {
        m_records.reserve(size_t(entries));
        m_parents.reserve(size_t(entries));
    }

    void beginRoot(int root) override
    {
        // Roots come in their order in every file a browser writes; a root
        // out of it, or given again, is put in order (the last one counts)
        // at the end.
        m_reorder = m_reorder || root <= m_root || m_roots[size_t(root)].begin >= 0;
        m_root = root;
        m_roots[size_t(root)] = {qsizetype(m_records.size()), qsizetype(m_records.size())};
        m_rootKept = 0;
    }

    void endRoot() override { m_roots[size_t(m_root)].end = qsizetype(m_records.size()); }

    void openEntry() override
    {
        const bool topLevel = m_open.empty();
        m_parents.push_back(topLevel ? -1 - m_root : qint32(m_open.back().position));
        m_records.emplace_back().index = topLevel ? m_rootKept : m_open.back().kept;
        m_open.push_back({qsizetype(m_records.size()) - 1, 0});
    }

    void closeEntry(const ChromeNode &fields) override
    {
        const Open entry = m_open.back();
        m_open.pop_back();
        const bool topLevel = m_open.empty();
        // The deletion folder's contents never reach the hub, and the folder
        // takes no position among the root's entries.
        if (topLevel && fields.name == m_deletionFolderTitle)
            return truncate(entry.position);
        BookmarkNode &node = m_records[size_t(entry.position)];
        node.title = chrome::textOf(fields.name);
        if (fields.url)
            node.url = chrome::textOf(*fields.url);
        node.type = fields.type == "folder" ? BookmarkType::folder : BookmarkType::leaf;
        node.mtime = chrome::webKitToDate(fields.dateModified.value_or(fields.dateAdded));
        // Chromium reads the children of a folder only; any other entry's
        // are neither shown nor kept.
        if (node.type != BookmarkType::folder)
            truncate(entry.position + 1);
        ++(topLevel ? m_rootKept : m_open.back().kept);
    }

    void restartChildren() override
    {
        if (m_open.empty()) {
            truncate(m_roots[size_t(m_root)].begin);
            m_rootKept = 0;
        } else {
            truncate(m_open.back().position + 1);
            m_open.back().kept = 0;
        }
    }

    // The records with their ids, once the whole file (at `path`, of
    // `fileBytes` bytes) is read. Throws Error.
    std::vector<BookmarkNode> take(const QString &path, qint64 fileBytes)
    {
        if (m_reorder)
            putInOrder();
        PathIdBuilder ids;
        ids.boundByFile(path, fileBytes);
        ids.reserve(qsizetype(m_records.size()));
        for (size_t i = 0; i < m_records.size(); ++i) {
            const bool isBookmark = m_records[i].type == BookmarkType::leaf;
            if (const qint32 parent = m_parents[i]; parent >= 0)
                ids.add(parent, isBookmark);
            else
                ids.addTopLevel(m_prefixes[size_t(-1 - parent)], isBookmark);
        }
        m_parents = {};
        ids.applyTo(m_records);
        return std::move(m_records);
    }

private:
    struct Open {
        qsizetype position;
        int kept; // children read so far
    };
    struct Range {
        qsizetype begin = -1;
        qsizetype end = -1;
    };

    void truncate(qsizetype size)
    {
        m_records.erase(m_records.begin() + size, m_records.end());
        m_parents.resize(size_t(size));
    }

    // The records of each root's last occurrence, the roots in their order.
    void putInOrder()
    {
        std::vector<qint32> moved(m_records.size(), -1);
        std::vector<BookmarkNode> records;
        std::vector<qint32> parents;
        for (const Range &root : m_roots) {
            for (qsizetype p = root.begin; p < root.end; ++p) {
                moved[size_t(p)] = qint32(records.size());
                records.push_back(std::move(m_records[size_t(p)]));
                const qint32 parent = m_parents[size_t(p)];
                parents.push_back(parent < 0 ? parent : moved[size_t(parent)]);
            }
        }
        m_records = std::move(records);
        m_parents = std::move(parents);
    }

    const std::string m_deletionFolderTitle = kDeletionFolderTitle.toStdString();
    const std::array<QString, 3> m_prefixes = {QString::fromLatin1(chrome::kRootKeys[0]),
                                               QString::fromLatin1(chrome::kRootKeys[1]),
                                               QString::fromLatin1(chrome::kRootKeys[2])};
    std::vector<BookmarkNode> m_records;
    // The parent's position of each record, or -1 minus the root's slot.
    std::vector<qint32> m_parents;
    std::vector<Open> m_open;
    std::array<Range, 3> m_roots;
    int m_root = -1;
    int m_rootKept = 0;
    bool m_reorder = false;
};

} // namespace

std::vector<BookmarkNode> ChromeParser::read()
{
    std::optional<Traversal> traversal;
    qint64 fileBytes = 0;
    {
        // The file's bytes go before the ids are made: each entry has its own
        // texts by then.
        const QByteArray bytes = chrome::loadFile(filePath());
        fileBytes = bytes.size();
        // Every entry has its "date_added", so there are no more entries than that.
        traversal.emplace(QByteArrayView(bytes).count("\"date_added\""));
        decodeChromeBookmarks(bytes, filePath(), *traversal);
    }
    return traversal->take(filePath(), fileBytes);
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
