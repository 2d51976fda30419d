#include "parsers/FirefoxUrl.h"

#include <QUrl>
#include <algorithm>
#include <bit>
#include <cstdint>

namespace plovermantle::firefox_url {

namespace {

// Firefox hashes at most this many bytes of an address, and looks for the
// scheme's ":" within the first 50.
constexpr qsizetype kMaxHashedBytes = 1500;
constexpr qsizetype kSchemeSearchBytes = 50;
// Firefox looks for the origin's ":" within the first 64 characters.
constexpr qsizetype kPrefixSearchChars = 64;

quint32 goldenRatioHash(QByteArrayView bytes)
{
    quint32 h = 0;
    for (const char c : bytes)
        h = 0x9E3779B9u * (std::rotl(h, 5) ^ quint32(quint8(c)));
    return h;
}

bool isPrintableAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

qsizetype prefixLength(const QString &url)
{
    const qsizetype limit = std::min(kPrefixSearchChars, url.size());
    for (qsizetype i = 0; i < limit; ++i) {
        if (url.at(i) != QLatin1Char(':'))
            continue;
        if (i + 2 < url.size() && url.at(i + 1) == QLatin1Char('/') && url.at(i + 2) == QLatin1Char('/'))
            i += 2;
        return i + 1;
    }
    return 0;
}

} // namespace

QString storedForm(const QString &url)
{
    if (isPrintableAscii(url))
        return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return url;
    return QString::fromLatin1(parsed.toEncoded(QUrl::FullyEncoded));
}

qint64 hash(const QByteArray &url)
{
    const QByteArrayView hashed = QByteArrayView(url).first(std::min(kMaxHashedBytes, url.size()));
    const quint64 whole = goldenRatioHash(hashed);
    const qsizetype colon = hashed.first(std::min(kSchemeSearchBytes, hashed.size())).indexOf(':');
    if (colon < 0)
        return qint64(whole);
    const quint64 scheme = goldenRatioHash(hashed.first(colon)) & 0xFFFFu;
    return qint64((scheme << 32) + whole);
}

QString originPrefix(const QString &url)
{
    return url.left(prefixLength(url));
}

QString originHost(const QString &url)
{
    qsizetype start = prefixLength(url);
    qsizetype end = start;
    for (; end < url.size(); ++end) {
        const QChar c = url.at(end);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        if (c == QLatin1Char('@'))
            start = end + 1;
    }
    return url.mid(start, end - start);
}

QString reversedHost(const QString &url)
{
    QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyEncoded);
    std::reverse(host.begin(), host.end());
    return host + QLatin1Char('.');
}

} // namespace plovermantle::firefox_url
