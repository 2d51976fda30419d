#pragma once

#include "platform/ApplicationLocator.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace plovermantle {

struct BrowserLayout;

// Finds a browser through the desktop entries of the XDG application folders
// ($XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications): it is
// installed when an entry's Exec starts one of its programs, either by name or
// through a launcher link that resolves to one. The entries are indexed once
// and indexed again only when a folder holding them changes, so a lookup
// costs a few stat calls (icons are looked up on every repaint).
class DesktopEntryLocator : public ApplicationLocator {
public:
    explicit DesktopEntryLocator(const BrowserLayout &layout);

    std::optional<InstalledApplication> find(const QString &bundleId) override;

private:
    struct FolderStamp {
        QString path;
        bool exists = false;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
        bool operator==(const FolderStamp &) const = default;
    };

    static FolderStamp stampOf(const QString &path);
    bool isCurrent(const QStringList &roots) const;
    void rebuild(const QStringList &roots);
    void indexFolder(const QString &root, const QString &folder, QSet<QString> &seenIds);
    void indexEntry(const QString &path);

    const BrowserLayout &m_layout;
    QSet<QString> m_knownPrograms;
    QStringList m_roots;
    std::vector<FolderStamp> m_stamps;
    bool m_built = false;
    // Program name to the first entry (by precedence) that starts it.
    QHash<QString, InstalledApplication> m_byProgram;
};

} // namespace plovermantle
