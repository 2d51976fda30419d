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

} // namespace plovermantle::bench
