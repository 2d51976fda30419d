/*
 * Maps bundle identifiers to the desktop entries that start their browsers. find() looks up the
 * browser's program names in m_byProgram. rebuild() fills that map by walking each XDG
 * applications folder in precedence order through indexFolder() and indexEntry(). Each folder
 * visited is stamped with its modification time and inode. Before every lookup, isCurrent()
 * compares those stamps and the root list, and any difference triggers a full rebuild. The layout
 * is held by reference, so it must outlive the locator.
 */
#include "platform/linux/DesktopEntryLocator.h"

#include "platform/BrowserLayout.h"
#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace plovermantle {

DesktopEntryLocator::DesktopEntryLocator(const BrowserLayout &layout)
    : m_layout(layout)
{
    // The union of every browser's program names; an entry is indexed only when its program
    // resolves to one of these.
    for (const BrowserEntry &entry : layout.chromiumBrowsers)
        m_knownPrograms.unite(QSet<QString>(entry.executables.begin(), entry.executables.end()));
    m_knownPrograms.unite(QSet<QString>(layout.firefox.executables.begin(), layout.firefox.executables.end()));
}

std::optional<InstalledApplication> DesktopEntryLocator::find(const QString &bundleId)
{
    const BrowserEntry *browser = m_layout.browser(bundleId);
    if (!browser)
        return std::nullopt;
    // Read on every lookup: XDG_DATA_HOME, XDG_DATA_DIRS and HOME may change.
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    if (!isCurrent(roots))
        rebuild(roots);
    // Names are tried in the browser's own order, so if entries exist for both chrome and
    // google-chrome, the chrome entry is returned.
    for (const QString &program : browser->executables) {
        const auto found = m_byProgram.constFind(program);
        if (found != m_byProgram.constEnd())
            return *found;
    }
    return std::nullopt;
}

DesktopEntryLocator::FolderStamp DesktopEntryLocator::stampOf(const QString &path)
{
    FolderStamp stamp;
    stamp.path = path;
    struct stat info {};
    // A folder that cannot be stat'ed keeps exists false and zero values, so its later appearance
    // no longer matches the stamp.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp.exists = true;
        // Whole nanoseconds, so two changes within one second still differ; the inode tells apart
        // a folder that was replaced by another one.
        stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.inode = info.st_ino;
    }
    return stamp;
}

bool DesktopEntryLocator::isCurrent(const QStringList &roots) const
{
    // The index has never been built, or the root list changed because the environment did.
    if (!m_built || roots != m_roots)
        return false;
    // Only the folders seen at the last build are checked; a subfolder created later changes its
    // parent's time and so is found through the parent.
    for (const FolderStamp &stamp : m_stamps) {
        if (stampOf(stamp.path) != stamp)
            return false;
    }
    return true;
}

void DesktopEntryLocator::rebuild(const QStringList &roots)
{
    m_roots = roots;
    // The index is rebuilt from scratch. seenIds is shared by all roots, so an id found in an
    // earlier root hides the same id in later roots.
    m_stamps.clear();
    m_byProgram.clear();
    QSet<QString> seenIds;
    for (const QString &root : roots)
        indexFolder(root, root, seenIds);
    m_built = true;
}

void DesktopEntryLocator::indexFolder(const QString &root, const QString &folder, QSet<QString> &seenIds)
{
    // Stamp before listing, so a change made while listing is seen next time.
    m_stamps.push_back(stampOf(folder));
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        // The desktop-file id: an earlier folder's entry of the same id wins.
        const QString id = info.filePath().mid(root.size() + 1).replace(u'/', u'-');
        if (seenIds.contains(id))
            continue;
        // The id is claimed before the entry is read. A hidden or unknown entry in an earlier
        // folder therefore still hides later entries with the same id.
        seenIds.insert(id);
        indexEntry(info.filePath());
    }
    // Linked subfolders are not followed, so a link loop ends nothing.
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QString &name : subfolders)
        indexFolder(root, dir.filePath(name), seenIds);
}

void DesktopEntryLocator::indexEntry(const QString &path)
{
    const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
    if (!entry || entry->hidden || entry->program.isEmpty())
        return;
    // The program's own file name is tried first, e.g. /usr/bin/firefox gives firefox.
    QString name = QFileInfo(entry->program).fileName();
    if (!m_knownPrograms.contains(name)) {
        // Launchers such as google-chrome-stable are links to a known program.
        const QString located = entry->program.contains(u'/') ? entry->program : QStandardPaths::findExecutable(entry->program);
        name = located.isEmpty() ? QString() : QFileInfo(QFileInfo(located).canonicalFilePath()).fileName();
        if (!m_knownPrograms.contains(name))
            return;
    }
    // The first entry indexed for a name keeps it. Earlier roots win, and within a folder the file
    // sorted first wins.
    if (!m_byProgram.contains(name))
        m_byProgram.insert(name, InstalledApplication{path, entry->icon});
}

} // namespace plovermantle
