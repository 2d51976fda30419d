/*
 * Makes the keys and ids that tie browser entries to hub nodes. PathIdBuilder collects a file's
 * entries as parent positions and keys, then numbers them all at the end. take() returns the ids
 * by position, or applyTo() writes ids and parent ids straight into the reader's records, taking
 * keys from the records where they were left out. Either call clears the entries and roots, and
 * the size bound from boundByFile() limits the total id text.
 */
#include "models/Identifiers.h"

#include "base/Error.h"
#include "base/UrlKey.h"

#include <QHash>

#include <algorithm>

namespace plovermantle {

bool isRootPrefix(QStringView text)
{
    // By length first: most texts asked about are set ids or longer keys.
    for (const QString *root : {&kBookmarkBarRoot, &kOtherRoot, &kSyncedRoot}) {
        if (text.size() == root->size() && text == *root)
            return true;
    }
    return false;
}

QString normalizeURL(const QString &text)
{
    // Most bookmark addresses take the quick way; QUrl parses only the rest.
    const QString trimmed = text.trimmed();
    if (std::optional<QString> key = urlkey::ofPlainWebAddress(trimmed))
        return *std::move(key);
    return urlkey::byParsing(trimmed);
}

QString browserText(const QString &text)
{
    if (!text.contains(QChar(0)))
        return nfc(text);
    QString withoutNul = text;
    withoutNul.remove(QChar(0));
    return nfc(withoutNul);
}

QStringView withoutProfileSetPrefix(QStringView id)
{
    const qsizetype first = id.indexOf(QLatin1Char(':'));
    // No colon, or a root prefix before the first colon, means the text is already a path id.
    if (first < 0 || isRootPrefix(id.left(first)))
        return id;
    const QStringView rest = id.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    // "S:bookmark_bar:x" gives the view "bookmark_bar:x", while "S:T:x" keeps the whole id because
    // its second part is no root.
    return isRootPrefix(second < 0 ? rest : rest.left(second)) ? rest : id;
}

QString stripProfileSetPrefix(const QString &id)
{
    const QStringView stripped = withoutProfileSetPrefix(id);
    // A stripped view is always shorter, so an equal size means nothing was removed and the
    // original string is returned.
    return stripped.size() == id.size() ? id : stripped.toString();
}

void PathIdBuilder::reserve(qsizetype entries)
{
    m_entries.reserve(size_t(entries));
}

void PathIdBuilder::boundByFile(const QString &path, qint64 bytes)
{
    // Any file may make ids of 16M characters, and two more for each of its
    // bytes: trees as people make them need far less, and the ids (UTF-16)
    // stay within about 32 MB and four times the file's size.
    constexpr qint64 kAllowance = qint64(16) * 1024 * 1024;
    constexpr qint64 kPerFileByte = 2;
    m_path = path;
    // A 1 MiB file allows 16,777,216 + 2 × 1,048,576 = 18,874,368 characters. Without this call
    // the bound is qint64's maximum.
    m_maxIdText = kAllowance + kPerFileByte * bytes;
}

qsizetype PathIdBuilder::addTopLevel(const QString &root, const QString &key, bool isBookmark)
{
    qsizetype slot = m_roots.indexOf(root);
    if (slot < 0) {
        slot = m_roots.size();
        m_roots.append(root);
    }
    // A root's child stores -1 - slot as its parent: slot 0 gives -1 and slot 1 gives -2, so
    // negative parents never clash with positions.
    m_entries.push_back({key, qint32(-1 - slot), isBookmark, false});
    return qsizetype(m_entries.size()) - 1;
}

qsizetype PathIdBuilder::add(qsizetype parent, const QString &key, bool isBookmark)
{
    // The parent must already be added, which keeps every child after its parent, as number()
    // relies on.
    Q_ASSERT(parent >= 0 && parent < qsizetype(m_entries.size()));
    m_entries.push_back({key, qint32(parent), isBookmark, false});
    return qsizetype(m_entries.size()) - 1;
}

qsizetype PathIdBuilder::addTopLevel(const QString &root, bool isBookmark)
{
    const qsizetype position = addTopLevel(root, QString(), isBookmark);
    m_entries.back().keyOfRecord = true;
    return position;
}

qsizetype PathIdBuilder::add(qsizetype parent, bool isBookmark)
{
    const qsizetype position = add(parent, QString(), isBookmark);
    m_entries.back().keyOfRecord = true;
    return position;
}

template <typename IdAt, typename KeyAt>
void PathIdBuilder::number(IdAt &&idAt, KeyAt &&keyAt) const
{
    const size_t count = m_entries.size();
    // Children come after their parents, so one backward sweep finds every
    // entry the hub keeps.
    std::vector<bool> kept(count);
    // Walking from the end, every descendant of i has a higher position and has already marked i.
    // With folder 0, folder 1 in 0 and bookmark 2 in 1, entry 2 marks 1 and 1 marks 0; an empty
    // folder stays unmarked.
    for (size_t i = count; i-- > 0;) {
        const Entry &entry = m_entries[i];
        if (entry.isBookmark)
            kept[i] = true;
        if (kept[i] && entry.parent >= 0)
            kept[size_t(entry.parent)] = true;
    }

    QHash<QString, int> seen;
    seen.reserve(qsizetype(count));
    qint64 idText = 0;
    const auto number = [&](size_t i) {
        const Entry &entry = m_entries[i];
        const QString &base = entry.parent >= 0 ? idAt(size_t(entry.parent)) : m_roots[-1 - entry.parent];
        const QString key = keyAt(i);
        // The length is counted before the id is built, so an over-large total throws before the
        // text is made.
        idText += base.size() + 1 + key.size();
        if (idText > m_maxIdText)
            throw Error(QStringLiteral("bookmarks"), 1,
                        QStringLiteral("%1 nests folders too deeply under long titles: the paths of its entries would "
                                       "take more than %2 characters")
                            .arg(m_path)
                            .arg(m_maxIdText));
        QString baseText;
        baseText.reserve(base.size() + 1 + key.size());
        baseText.append(base).append(QLatin1Char(':')).append(key);
        // The first entry with a given base text gets 0 and keeps the text bare; later ones get
        // :dup1, :dup2 and so on.
        const int earlier = seen[baseText]++;
        idAt(i) = earlier == 0 ? std::move(baseText) : baseText + QStringLiteral(":dup") + QString::number(earlier);
    };
    // A kept entry's parent is kept and earlier, and an unkept entry's parent is either kept or
    // earlier in the second sweep, so each base id exists by the time it is read.
    for (size_t i = 0; i < count; ++i) {
        if (kept[i])
            number(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (!kept[i])
            number(i);
    }
}

std::vector<QString> PathIdBuilder::take()
{
    Q_ASSERT(std::none_of(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return entry.keyOfRecord; }));
    std::vector<QString> ids(m_entries.size());
    number([&](size_t i) -> QString & { return ids[i]; }, [&](size_t i) { return m_entries[i].key; });
    m_entries.clear();
    m_roots.clear();
    return ids;
}

void PathIdBuilder::applyTo(std::vector<BookmarkNode> &records)
{
    Q_ASSERT(records.size() == m_entries.size());
    // Straight into the records: no second list of every id.
    number([&](size_t i) -> QString & { return records[i].id; },
           [&](size_t i) {
               const Entry &entry = m_entries[i];
               // A key left to the record is computed here from its URL or title, in the same
               // sweep that needs it.
               return entry.keyOfRecord ? keyFor(records[i].url, records[i].title) : entry.key;
           });
    // Parent ids are set only after numbering, since they take the parent's final id.
    for (size_t i = 0; i < records.size(); ++i) {
        const qint32 parent = m_entries[i].parent;
        records[i].parentId = parent >= 0 ? std::optional<QString>(records[size_t(parent)].id) : std::nullopt;
    }
    m_entries.clear();
    m_roots.clear();
}

QString PathIdBuilder::keyFor(const std::optional<QString> &url, const QString &title)
{
    // A present URL, even an empty one, makes the key its URL key; the title is used only when
    // there is no URL.
    return url ? normalizeURL(*url) : title;
}

PathIdBuilder::Repeat PathIdBuilder::repeatOf(QStringView id)
{
    // Nine digits at most: no count of entries comes near, and the number fits an int.
    constexpr qsizetype kMaxDigits = 9;
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype digits = 0;
    // Counts trailing digits, stopping at ten so that an overlong run is rejected below.
    while (digits < id.size() && digits <= kMaxDigits && isDigit(id[id.size() - 1 - digits]))
        ++digits;
    const qsizetype suffix = id.size() - digits - 4;
    // Numbering never gives a leading zero, so an id ending in ":dup0" or ":dup01" counts as no
    // repeat.
    if (digits == 0 || digits > kMaxDigits || suffix < 0 || id[id.size() - digits] == QLatin1Char('0')
        || id.sliced(suffix, 4) != QLatin1String(":dup"))
        return {id, 0};
    int number = 0;
    for (const QChar c : id.last(digits))
        number = number * 10 + (c.unicode() - '0');
    // "a:b:dup12" has two digits, with the suffix starting six characters from the end: base
    // "a:b", number 12.
    return {id.first(suffix), number};
}

} // namespace plovermantle
