/*
 * Turns bookmark entries into comparable keys and ids. URL keys take the quick plain-address path
 * and fall back to QUrl. Browser texts are put in NFC without U+0000, and hub ids lose their
 * set-id prefix. Path ids get repeat numbers, made one at a time as entries are read.
 */
#include "core/Identifiers.h"

#include "core/UrlKey.h"

namespace plovermantle {

bool isRootPrefix(QStringView text)
{
    return text == kBookmarkBarRoot || text == kOtherRoot || text == kSyncedRoot;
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
    // Most texts hold no U+0000, so they skip the copy and the removal.
    if (!text.contains(QChar(0)))
        return nfc(text);
    QString withoutNul = text;
    withoutNul.remove(QChar(0));
    return nfc(withoutNul);
}

QString stripProfileSetPrefix(const QString &id)
{
    const qsizetype first = id.indexOf(QLatin1Char(':'));
    const QStringView head = first < 0 ? QStringView(id) : QStringView(id).left(first);
    if (isRootPrefix(head) || first < 0)
        return id;
    // A set id is stripped only when the part after it starts with a root prefix:
    // "S:bookmark_bar:x" gives "bookmark_bar:x", while "S:T:x" stays whole.
    const QStringView rest = QStringView(id).mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    const QStringView secondPart = second < 0 ? rest : rest.left(second);
    return isRootPrefix(secondPart) ? rest.toString() : id;
}

QString PathIdBuilder::make(const QString &base, const QString &key)
{
    const QString baseText = base + QLatin1Char(':') + key;
    int &seen = m_seenKeys[baseText];
    const int earlier = seen++;
    // The first make of "bookmark_bar:a.com" returns it as it is, the second returns
    // "bookmark_bar:a.com:dup1", and the third ends in ":dup2".
    return earlier == 0 ? baseText : baseText + QStringLiteral(":dup") + QString::number(earlier);
}

QString PathIdBuilder::keyFor(const std::optional<QString> &url, const QString &title)
{
    return url ? normalizeURL(*url) : title;
}

} // namespace plovermantle
