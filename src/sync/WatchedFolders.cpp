#include "sync/WatchedFolders.h"

#include <QSet>

namespace plovermantle {

namespace {

// The file's folder as its path minus the last component, so that the
// watcher's "folder/name" event paths give back the configured path exactly.
QString folderOf(const QString &filePath)
{
    const qsizetype slash = filePath.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : filePath.left(slash);
}

} // namespace

QStringList watchedFolders(const std::vector<BrowserConfigPtr> &configs)
{
    QStringList folders;
    folders.reserve(qsizetype(configs.size()));
    for (const BrowserConfigPtr &config : configs) {
        QString folder = folderOf(config->bookmarkFilePath);
        if (!folder.isEmpty())
            folders.append(std::move(folder));
    }
    folders.sort();
    folders.removeDuplicates();
    return folders;
}

QStringList relevantPaths(const QStringList &eventPaths, const std::vector<BrowserConfigPtr> &configs)
{
    // A folder is explained by a profile whose file lies directly in it under
    // one of the browsers' bookmark file names.
    static const QSet<QString> kFileNames{QStringLiteral("Bookmarks"), QStringLiteral("Bookmarks.plist"),
                                          QStringLiteral("places.sqlite")};
    QSet<QString> bookmarkFiles;
    QSet<QString> bookmarkFolders;
    for (const BrowserConfigPtr &config : configs) {
        const QString &file = config->bookmarkFilePath;
        bookmarkFiles.insert(file);
        const QString folder = folderOf(file);
        if (!folder.isEmpty() && kFileNames.contains(file.mid(file.lastIndexOf(u'/') + 1)))
            bookmarkFolders.insert(folder);
    }

    QStringList relevant;
    for (const QString &path : eventPaths) {
        if (bookmarkFiles.contains(path) || bookmarkFolders.contains(path))
            relevant.append(path);
    }
    return relevant;
}

} // namespace plovermantle
