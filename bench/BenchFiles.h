#pragma once

// Files the benchmarks start from. A benchmark whose files cannot be made
// would measure nothing, so every failure here stops the program.

#include "models/BookmarkNode.h"
#include "models/Identifiers.h"
#include "parsers/PlistNode.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace plovermantle::bench {

// Writes `bytes` to `path`, making its folder first.
inline void writeOrDie(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray readOrDie(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// A binary Safari "Bookmarks.plist" holding only empty top-level lists of
// the given titles.
inline QByteArray emptySafariBookmarks(std::initializer_list<const char *> titles)
{
    PlistNode root = PlistNode::dict();
    PlistNode children = PlistNode::array();
    for (const char *title : titles) {
        PlistNode entry = PlistNode::dict();
        entry.ref().setText("Title", QString::fromLatin1(title));
        entry.ref().setText("WebBookmarkType", QStringLiteral("WebBookmarkTypeList"));
        entry.ref().set("Children", PlistNode::array());
        children.ref().append(std::move(entry));
    }
    root.ref().set("Children", std::move(children));
    return root.toBinary();
}

// A Chrome "Bookmarks" file with its three roots and nothing in them.
inline const QByteArray kEmptyChromeBookmarks = R"({"checksum":"","roots":{)"
    R"("bookmark_bar":{"children":[],"date_added":"13350000000000000","date_modified":"0",)"
    R"("guid":"0bc5d13f-2cba-5d74-951f-3f233fe6c908","id":"1","name":"Bookmarks bar","type":"folder"},)"
    R"("other":{"children":[],"date_added":"13350000000000000","date_modified":"0",)"
    R"("guid":"82b081ec-3dd3-529c-8475-ab6c344590dd","id":"2","name":"Other bookmarks","type":"folder"},)"
    R"("synced":{"children":[],"date_added":"13350000000000000","date_modified":"0",)"
    R"("guid":"4cf2e351-0e85-532b-bb37-df045d8f8d0f","id":"3","name":"Mobile bookmarks","type":"folder"}},)"
    R"("version":1})";

// A hub tree of `bookmarks` bookmarks in set `setId`, with the ids the
// readers give: topic folders (four in five on the bar, the rest in
// "other") of ten folders of ten bookmarks each.
inline std::vector<BookmarkNode> hubTree(int bookmarks, const QString &setId)
{
    constexpr int kBookmarksPerFolder = 10;
    constexpr int kFoldersPerTopic = 10;
    std::vector<BookmarkNode> nodes;
    const QDateTime mtime = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const int folders = bookmarks / kBookmarksPerFolder;
    int topIndex[2] = {0, 0};
    for (int f = 0; f < folders; ++f) {
        const int topic = f / kFoldersPerTopic;
        const bool inOther = topic % 5 == 4;
        const QString root = inOther ? kOtherRoot : kBookmarkBarRoot;
        const QString topicId = setId + ':' + root + QStringLiteral(":Topic %1").arg(topic);
        if (f % kFoldersPerTopic == 0)
            nodes.push_back(BookmarkNode{topicId, QStringLiteral("Topic %1").arg(topic), std::nullopt,
                                         BookmarkType::folder, std::nullopt, mtime, setId, topIndex[inOther]++});
        const QString folderId = topicId + QStringLiteral(":Folder %1").arg(f);
        nodes.push_back(BookmarkNode{folderId, QStringLiteral("Folder %1").arg(f), std::nullopt, BookmarkType::folder,
                                     topicId, mtime, setId, f % kFoldersPerTopic});
        for (int b = 0; b < kBookmarksPerFolder; ++b) {
            const int n = f * kBookmarksPerFolder + b;
            const QString url = QStringLiteral("https://www.site%1.example/path/page-%2?ref=bench").arg(n % 97).arg(n);
            nodes.push_back(BookmarkNode{folderId + ':' + normalizeURL(url), QStringLiteral("Bookmark %1").arg(n), url,
                                         BookmarkType::leaf, folderId, mtime, setId, b});
        }
    }
    return nodes;
}

// Builds a tree with the ids the readers give: unique ids (repeats numbered
// ":dup1", ...) and each parent's children numbered in order.
class TreeBuilder {
public:
    explicit TreeBuilder(QString setId) : m_setId(std::move(setId)) {}

    QString add(const std::optional<QString> &parent, const QString &root, const QString &title,
                const std::optional<QString> &url)
    {
        const QString base = parent.value_or(m_setId + ':' + root) + ':' + (url ? normalizeURL(*url) : title);
        const int repeat = m_repeats[base]++;
        const QString id = repeat == 0 ? base : base + QStringLiteral(":dup%1").arg(repeat);
        int &index = m_nextIndex[parent.value_or(root)];
        m_nodes.push_back(BookmarkNode{id, title, url, url ? BookmarkType::leaf : BookmarkType::folder, parent,
                                       QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), m_setId, index++});
        return id;
    }
    std::vector<BookmarkNode> take() { return std::move(m_nodes); }

private:
    QString m_setId;
    std::vector<BookmarkNode> m_nodes;
    QHash<QString, int> m_repeats;
    QHash<QString, int> m_nextIndex;
};

// A collection of `bookmarks` bookmarks in set `setId` as users' grow: topic
// folders (four in five on the bar, the rest in "other") of ten folders of
// ten bookmarks, and in each topic three sibling folders titled "New folder"
// of which two are empty, with unicode titles here and there. Trees of
// another `flavour` share no folder and no address with it.
inline std::vector<BookmarkNode> generatedTree(int bookmarks, const QString &setId, const QString &flavour = {})
{
    constexpr int kBookmarksPerFolder = 10;
    constexpr int kFoldersPerTopic = 10;
    TreeBuilder tree(setId);
    int made = 0;
    const auto addBookmarks = [&](const QString &folder, const QString &root, int count) {
        for (int b = 0; b < count && made < bookmarks; ++b, ++made) {
            const QString url = QStringLiteral("https://www.%1site%2.example/path/page-%3?ref=bench")
                                    .arg(flavour).arg(made % 97).arg(made);
            const QString title = made % 7 == 0 ? QStringLiteral("Café %1 — 東京 ☕").arg(made)
                                                : QStringLiteral("Bookmark %1").arg(made);
            tree.add(folder, root, title, url);
        }
    };
    for (int topic = 0; made < bookmarks; ++topic) {
        const QString root = topic % 5 == 4 ? kOtherRoot : kBookmarkBarRoot;
        const QString topicTitle = flavour + (topic % 3 == 0 ? QStringLiteral("Thème %1").arg(topic)
                                                             : QStringLiteral("Topic %1").arg(topic));
        const QString topicId = tree.add(std::nullopt, root, topicTitle, std::nullopt);
        for (int f = 0; f < kFoldersPerTopic && made < bookmarks; ++f)
            addBookmarks(tree.add(topicId, root, QStringLiteral("Folder %1").arg(topic * kFoldersPerTopic + f),
                                  std::nullopt),
                         root, kBookmarksPerFolder);
        // Folders made and never renamed: an empty one before and after a full one.
        tree.add(topicId, root, QStringLiteral("New folder"), std::nullopt);
        addBookmarks(tree.add(topicId, root, QStringLiteral("New folder"), std::nullopt), root, 2);
        tree.add(topicId, root, QStringLiteral("New folder"), std::nullopt);
    }
    return tree.take();
}

// Firefox's own places.sqlite, with no bookmark of the user's, copied to `path`.
inline void copyEmptyPlaces(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString fixture = QStringLiteral(PLOVERMANTLE_TEST_DATA "/firefox/places.sqlite");
    if (!QFile::copy(fixture, path))
        std::abort();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Removes the backups a writer made beside the bookmark file at `path`.
inline void removeBackups(const QString &path)
{
    const QDir folder = QFileInfo(path).dir();
    for (const QString &backup : folder.entryList({QStringLiteral("*.backup.*")}))
        QFile::remove(folder.filePath(backup));
}

} // namespace plovermantle::bench
