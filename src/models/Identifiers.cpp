#include "models/Identifiers.h"

#include "base/UrlKey.h"

#include <QHash>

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
    if (first < 0 || isRootPrefix(id.left(first)))
        return id;
    const QStringView rest = id.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    return isRootPrefix(second < 0 ? rest : rest.left(second)) ? rest : id;
}

QString stripProfileSetPrefix(const QString &id)
{
    const QStringView stripped = withoutProfileSetPrefix(id);
    return stripped.size() == id.size() ? id : stripped.toString();
}

void PathIdBuilder::reserve(qsizetype entries)
{
    m_entries.reserve(size_t(entries));
}

qsizetype PathIdBuilder::addTopLevel(const QString &root, const QString &key, bool isBookmark)
{
    qsizetype slot = m_roots.indexOf(root);
    if (slot < 0) {
        slot = m_roots.size();
        m_roots.append(root);
    }
    m_entries.push_back({key, qint32(-1 - slot), isBookmark});
    return qsizetype(m_entries.size()) - 1;
}

qsizetype PathIdBuilder::add(qsizetype parent, const QString &key, bool isBookmark)
{
    Q_ASSERT(parent >= 0 && parent < qsizetype(m_entries.size()));
    m_entries.push_back({key, qint32(parent), isBookmark});
    return qsizetype(m_entries.size()) - 1;
}

std::vector<QString> PathIdBuilder::numbered() const
{
    const size_t count = m_entries.size();
    // Children come after their parents, so one backward sweep finds every
    // entry the hub keeps.
    std::vector<bool> kept(count);
    for (size_t i = count; i-- > 0;) {
        const Entry &entry = m_entries[i];
        if (entry.isBookmark)
            kept[i] = true;
        if (kept[i] && entry.parent >= 0)
            kept[size_t(entry.parent)] = true;
    }

    std::vector<QString> ids(count);
    QHash<QString, int> seen;
    seen.reserve(qsizetype(count));
    const auto number = [&](size_t i) {
        const Entry &entry = m_entries[i];
        const QString &base = entry.parent >= 0 ? ids[size_t(entry.parent)] : m_roots[-1 - entry.parent];
        QString baseText;
        baseText.reserve(base.size() + 1 + entry.key.size());
        baseText.append(base).append(QLatin1Char(':')).append(entry.key);
        const int earlier = seen[baseText]++;
        ids[i] = earlier == 0 ? std::move(baseText) : baseText + QStringLiteral(":dup") + QString::number(earlier);
    };
    for (size_t i = 0; i < count; ++i) {
        if (kept[i])
            number(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (!kept[i])
            number(i);
    }
    return ids;
}

std::vector<QString> PathIdBuilder::take()
{
    std::vector<QString> ids = numbered();
    m_entries.clear();
    m_roots.clear();
    return ids;
}

void PathIdBuilder::applyTo(std::vector<BookmarkNode> &records)
{
    Q_ASSERT(records.size() == m_entries.size());
    std::vector<QString> ids = numbered();
    for (size_t i = 0; i < records.size(); ++i) {
        BookmarkNode &record = records[i];
        const qint32 parent = m_entries[i].parent;
        record.parentId = parent >= 0 ? std::optional<QString>(records[size_t(parent)].id) : std::nullopt;
        record.id = std::move(ids[i]);
    }
    m_entries.clear();
    m_roots.clear();
}

QString PathIdBuilder::keyFor(const std::optional<QString> &url, const QString &title)
{
    return url ? normalizeURL(*url) : title;
}

} // namespace plovermantle
