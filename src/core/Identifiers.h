#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace plovermantle {

// The three root prefixes, in order; every path id begins with one of them.
inline const QString kBookmarkBarRoot = QStringLiteral("bookmark_bar");
inline const QString kOtherRoot = QStringLiteral("other");
inline const QString kSyncedRoot = QStringLiteral("synced");
bool isRootPrefix(QStringView text);

// The title of the folder that holds bookmarks gone from the hub.
inline const QString kDeletionFolderTitle = QStringLiteral("Deleted by Plovermantle");

// The URL key: host without "www.", path without a final "/", query and
// fragment, all lower-cased; the scheme never enters it. Never fails.
QString normalizeURL(const QString &url);

// The path id of a hub id (set id, ":", path id); a path id comes back as it is.
QString stripProfileSetPrefix(const QString &id);

// Texts read from browser files are compared and hashed in Unicode NFC.
inline QString nfc(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// A text as every reader takes it from a browser file (a title, a URL, a
// name): in NFC, and without U+0000, which not every format keeps (a
// property list ends its text there, Firefox stores "%00"). Otherwise a
// title holding one would read back differently in each browser it is
// written to, and every pass would rewrite them all again.
QString browserText(const QString &text);

// Builds the path ids of one read of one bookmark file. Repeats of the same
// base text (anywhere in the file) get ":dup" and the number of earlier ones.
class PathIdBuilder {
public:
    // Room for about `entries` ids, so a large file is not rehashed as it is read.
    void reserve(qsizetype entries) { m_seenKeys.reserve(entries); }

    // `base` is the parent's path id, or the root prefix for a root's child.
    QString make(const QString &base, const QString &key);

    // The key of an entry: its URL key when it has a URL, else its title.
    static QString keyFor(const std::optional<QString> &url, const QString &title);

private:
    QHash<QString, int> m_seenKeys;
};

} // namespace plovermantle
