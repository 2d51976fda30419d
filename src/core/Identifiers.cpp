#include "core/Identifiers.h"

#include <QUrl>

namespace plovermantle {

bool isRootPrefix(QStringView text)
{
    return text == kBookmarkBarRoot || text == kOtherRoot || text == kSyncedRoot;
}

namespace {

// What a URL query may hold unescaped besides letters, digits and "-._~".
const QByteArray kQueryAllowedExtra = QByteArrayLiteral("!$&'()*+,/:;=?@");

QUrl parseAddress(const QString &address)
{
    QUrl url(address, QUrl::TolerantMode);
    if (url.isValid())
        return url;
    const QByteArray encoded = QUrl::toPercentEncoding(address, kQueryAllowedExtra);
    return QUrl(QString::fromLatin1(encoded), QUrl::StrictMode);
}

} // namespace

QString normalizeURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString lowerTrimmed = trimmed.toLower();
    const bool hasWebScheme = lowerTrimmed.startsWith(QLatin1String("http://"))
        || lowerTrimmed.startsWith(QLatin1String("https://"));
    const QUrl url = parseAddress(hasWebScheme ? trimmed : QStringLiteral("https://") + trimmed);
    if (!url.isValid())
        return lowerTrimmed;

    QString key = url.host(QUrl::FullyEncoded).toLower();
    if (key.startsWith(QLatin1String("www.")))
        key.remove(0, 4);

    QString path = url.path(QUrl::FullyDecoded);
    // The path accessor this key was first defined with drops a final "/" of
    // any path longer than "/"; one more final "/" is then removed below.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path = path.toLower();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    key += path;

    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        key += QLatin1Char('?') + query.toLower();
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty())
        key += QLatin1Char('#') + fragment.toLower();

    return key.isEmpty() ? lowerTrimmed : key;
}

QString stripProfileSetPrefix(const QString &id)
{
    const qsizetype first = id.indexOf(QLatin1Char(':'));
    const QStringView head = first < 0 ? QStringView(id) : QStringView(id).left(first);
    if (isRootPrefix(head) || first < 0)
        return id;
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
    return earlier == 0 ? baseText : baseText + QStringLiteral(":dup") + QString::number(earlier);
}

QString PathIdBuilder::keyFor(const std::optional<QString> &url, const QString &title)
{
    return url ? normalizeURL(*url) : title;
}

} // namespace plovermantle
