#pragma once

#include "models/BookmarkNode.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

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
// The same, as a part of `id` (nothing is copied).
QStringView withoutProfileSetPrefix(QStringView id);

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

// Builds the path ids of one read of one bookmark file. The entries are added
// in the reader's order, each after its parent, and their ids are made at the
// end. Repeats of the same base text (anywhere in the file) get ":dup" and the
// number of earlier ones. The entries the hub keeps (bookmarks, and folders
// with a bookmark somewhere below) are numbered first, in reader order, and
// the folders without any bookmark below after them: a file written from the
// hub holds only the former, so it reads back with the ids the hub has.
class PathIdBuilder {
public:
    // Room for about `entries` entries, so a large file is not rehashed as it is read.
    void reserve(qsizetype entries);

    // Bounds the ids' text by the size of the file at `path` they are read
    // from (`bytes`). Each id repeats the titles of the folders above its
    // entry, so a small file of folders nested deep under long titles would
    // make ids of gigabytes: numbering throws Error instead once the ids
    // would take more than a few times the file's size.
    void boundByFile(const QString &path, qint64 bytes);

    // Adds a direct child of a root, `root` being its prefix; returns the
    // entry's position (0, 1, 2, ... in the order added).
    qsizetype addTopLevel(const QString &root, const QString &key, bool isBookmark);
    // Adds a child of the entry at position `parent`.
    qsizetype add(qsizetype parent, const QString &key, bool isBookmark);
    // The same for an entry whose key is that of its record, given when the
    // ids are applied (see applyTo()): no key is held meanwhile.
    qsizetype addTopLevel(const QString &root, bool isBookmark);
    qsizetype add(qsizetype parent, bool isBookmark);

    // The path ids by position. Call once, after the last entry is added;
    // every entry must have been given its key.
    std::vector<QString> take();

    // Gives `records[i]` the id of the entry at position i, and its parent's
    // id as parent id (none for a root's child). Call instead of take().
    void applyTo(std::vector<BookmarkNode> &records);

    // The key of an entry: its URL key when it has a URL, else its title.
    static QString keyFor(const std::optional<QString> &url, const QString &title);

    // An id split at the repeat suffix the numbering gives (":dup" and a
    // number without leading zero): the id before it and the number, or the
    // whole id and 0 when it ends in none.
    struct Repeat {
        QStringView base;
        int number;
    };
    static Repeat repeatOf(QStringView id);

private:
    // Gives each entry its id: `idAt(i)` is where the id of entry i goes (and
    // is read from, once given), `keyAt(i)` its key.
    template <typename IdAt, typename KeyAt>
    void number(IdAt &&idAt, KeyAt &&keyAt) const;

    struct Entry {
        QString key;
        qint32 parent; // a position, or for a root's child -1 - the root's slot
        bool isBookmark;
        bool keyOfRecord; // the key is the record's, given in applyTo()
    };

    std::vector<Entry> m_entries;
    QStringList m_roots;
    QString m_path;
    qint64 m_maxIdText = std::numeric_limits<qint64>::max(); // characters
};

} // namespace plovermantle
