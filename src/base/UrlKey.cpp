#include "base/UrlKey.h"

#include <QUrl>

#include <string_view>

namespace plovermantle::urlkey {

namespace {

// What a URL query may hold unescaped besides letters, digits and "-._~".
const QByteArray kQueryAllowedExtra = QByteArrayLiteral("!$&'()*+,/:;=?@");

QUrl parseAddress(const QString &address)
{
    QUrl url(address, QUrl::TolerantMode);
    if (url.isValid())
        return url;
    // Retried with every character but letters, digits, "-._~" and these extras escaped, '%' and
    // '#' included, so the strict parse sees no fragment.
    const QByteArray encoded = QUrl::toPercentEncoding(address, kQueryAllowedExtra);
    return QUrl(QString::fromLatin1(encoded), QUrl::StrictMode);
}

} // namespace

QString byParsing(const QString &trimmed)
{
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
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path = path.toLower();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    key += path;

    // Kept encoded, so lower-casing also lowers the hex digits of its escapes.
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        key += QLatin1Char('?') + query.toLower();
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty())
        key += QLatin1Char('#') + fragment.toLower();

    // A valid address with no host and an empty or root path gives the lower-cased text instead.
    return key.isEmpty() ? lowerTrimmed : key;
}

namespace {

constexpr bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Or-ing 0x20 folds ASCII upper case to lower, so one range test covers both; '@' (0x40) becomes
// 0x60 and stays outside.
constexpr bool isLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }
constexpr char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; }
constexpr bool isUnreserved(char16_t c)
{
    return isLetter(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
constexpr bool isSubDelimiter(char16_t c)
{
    switch (c) {
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
        return true;
    default:
        return false;
    }
}
// The characters QUrl keeps as they are in a path, query or fragment (besides "%").
constexpr bool isPlainPathCharacter(char16_t c)
{
    return isUnreserved(c) || isSubDelimiter(c) || c == u':' || c == u'@' || c == u'/';
}
constexpr int hexValue(char16_t c)
{
    if (isDigit(c))
        return c - u'0';
    const char16_t lower = c | 0x20;
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// The byte of the escape "%XX" at `at`, or -1 if there is none.
int escapedByte(const char16_t *at, const char16_t *end)
{
    // An escape needs all three units; a truncated "%4" at the end gives -1.
    if (end - at < 3 || at[0] != u'%')
        return -1;
    const int high = hexValue(at[1]);
    const int low = hexValue(at[2]);
    // For example "%2F" gives 0x2F.
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

bool equalsIgnoringCase(const char16_t *at, const char16_t *end, QLatin1StringView lower)
{
    // `lower` must be written in lower case; only `at` is folded.
    if (end - at < lower.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lowerAscii(at[i]) != char16_t(lower[i].unicode()))
            return false;
    }
    return true;
}

// A host QUrl takes as it is, only lower-cased: dot-separated labels of
// letters, digits and inner "-", none an IDNA label, the last one not an
// IPv4 number.
bool isPlainHost(const char16_t *begin, const char16_t *end)
{
    if (begin == end || end - begin > 253)
        return false;
    const char16_t *label = begin;
    for (const char16_t *at = begin;; ++at) {
        if (at == end || *at == u'.') {
            const qsizetype length = at - label;
            // Each label holds 1 to 63 units, neither starts nor ends with '-', and is no "xn--"
            // label in any case; a trailing dot leaves an empty last label and fails.
            if (length == 0 || length > 63 || label[0] == u'-' || at[-1] == u'-'
                || (length >= 4 && equalsIgnoringCase(label, at, QLatin1StringView("xn--"))))
                return false;
            if (at == end)
                return isLetter(label[0]);
            label = at + 1;
        } else if (!isLetter(*at) && !isDigit(*at) && *at != u'-') {
            return false;
        }
    }
}

bool isPlainPort(const char16_t *begin, const char16_t *end)
{
    // An empty port, as in "host:", or one of over five digits fails; five digits above 65535 fail
    // below.
    if (begin == end || end - begin > 5)
        return false;
    int port = 0;
    for (const char16_t *at = begin; at != end; ++at) {
        if (!isDigit(*at))
            return false;
        port = port * 10 + (*at - u'0');
    }
    return port <= 65535;
}

bool isPlainUserInfo(const char16_t *begin, const char16_t *end)
{
    // No '%' is allowed, so any escape in user info fails.
    for (const char16_t *at = begin; at != end; ++at) {
        if (!isUnreserved(*at) && !isSubDelimiter(*at) && *at != u':')
            return false;
    }
    return true;
}

bool isUnicodeNonCharacter(char32_t code)
{
    // The mask catches U+xFFFE and U+xFFFF in every plane.
    return (code & 0xfffe) == 0xfffe || (code >= 0xfdd0 && code <= 0xfdef);
}

// Decodes the escaped UTF-8 sequence whose lead byte `lead` was read at
// `at`, moving `at` past it; false where QUrl would not decode it whole.
bool writeEscapedUtf8(char16_t *&out, const char16_t *&at, const char16_t *end, int lead)
{
    int continuations;
    char32_t code;
    char32_t least;
    // Leads 0xC0 and 0xC1 (only overlong forms) and 0xF5 and above (past U+10FFFF) are refused.
    if (lead >= 0xc2 && lead < 0xe0) {
        continuations = 1, code = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead < 0xf0) {
        continuations = 2, code = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead < 0xf5) {
        continuations = 3, code = lead & 0x07, least = 0x10000;
    } else {
        return false;
    }
    const char16_t *next = at + 3;
    // Each continuation byte must be its own "%XX" of the form 10xxxxxx.
    for (int i = 0; i < continuations; ++i, next += 3) {
        const int byte = escapedByte(next, end);
        if (byte < 0 || (byte & 0xc0) != 0x80)
            return false;
        code = code << 6 | (byte & 0x3f);
    }
    // Example: "%E2%82%AC" builds 0x2, then 0x82, then 0x20AC, at least 0x800 and no surrogate, so
    // one unit is written.
    if (code < least || code >= 0x110000 || (code >= 0xd800 && code <= 0xdfff) || isUnicodeNonCharacter(code))
        return false;
    if (QChar::requiresSurrogates(code)) {
        *out++ = QChar::highSurrogate(code);
        *out++ = QChar::lowSurrogate(code);
    } else {
        *out++ = char16_t(code);
    }
    // `next` began at `at` + 3, so `at` ends past the lead escape and every continuation.
    at = next;
    return true;
}

// The path as QUrl::path(QUrl::FullyDecoded) gives it, ASCII lower-cased;
// `nonAscii` tells whether it holds other characters, still to be lower-cased.
bool writeDecodedPath(char16_t *&out, const char16_t *begin, const char16_t *end, bool &nonAscii)
{
    for (const char16_t *at = begin; at != end;) {
        if (*at != u'%') {
            if (!isPlainPathCharacter(*at))
                return false;
            *out++ = lowerAscii(*at++);
            continue;
        }
        const int byte = escapedByte(at, end);
        // A malformed escape (-1), a control byte or DEL fails here.
        if (byte < 0x20 || byte == 0x7f)
            return false;
        // ASCII escapes are decoded and folded, e.g. "%41" gives 'a'.
        if (byte < 0x80) {
            *out++ = lowerAscii(char16_t(byte));
            at += 3;
        } else if (writeEscapedUtf8(out, at, end, byte)) {
            // Non-ASCII letters are still in their original case here; the whole path is
            // lower-cased once the key is complete.
            nonAscii = true;
        } else {
            return false;
        }
    }
    return true;
}

// A query or fragment as QUrl gives it fully encoded, lower-cased: escapes of
// unreserved characters are decoded, every other escape stays.
bool writeEncodedPart(char16_t *&out, const char16_t *begin, const char16_t *end)
{
    static constexpr char16_t kHexDigits[] = u"0123456789abcdef";
    for (const char16_t *at = begin; at != end;) {
        if (*at != u'%') {
            // Only ASCII is accepted, so the query and fragment need no lower-casing beyond this.
            if (!isPlainPathCharacter(*at) && *at != u'?')
                return false;
            *out++ = lowerAscii(*at++);
            continue;
        }
        const int byte = escapedByte(at, end);
        if (byte < 0)
            return false;
        // "%7E" is written as '~', while "%2F" stays an escape written as "%2f".
        if (byte < 0x80 && isUnreserved(char16_t(byte))) {
            *out++ = lowerAscii(char16_t(byte));
        } else {
            *out++ = u'%';
            *out++ = kHexDigits[byte >> 4];
            *out++ = kHexDigits[byte & 0xf];
        }
        at += 3;
    }
    return true;
}

const char16_t *findAny(const char16_t *begin, const char16_t *end, std::u16string_view stops)
{
    for (const char16_t *at = begin; at != end; ++at) {
        if (stops.find(*at) != std::u16string_view::npos)
            return at;
    }
    return end;
}

bool startsWithWww(const char16_t *begin, const char16_t *end)
{
    return equalsIgnoringCase(begin, end, QLatin1StringView("www."));
}

} // namespace

std::optional<QString> ofPlainWebAddress(QStringView trimmed)
{
    const char16_t *at = trimmed.utf16();
    const char16_t *const end = at + trimmed.size();
    if (equalsIgnoringCase(at, end, QLatin1StringView("http://")))
        at += 7;
    else if (equalsIgnoringCase(at, end, QLatin1StringView("https://")))
        at += 8;

    // Authority: [user info "@"] host [":" port].
    const char16_t *const authorityEnd = findAny(at, end, u"/?#");
    // User info is what precedes the first '@' within the authority.
    const char16_t *const userInfoEnd = findAny(at, authorityEnd, u"@");
    const char16_t *hostBegin = at;
    if (userInfoEnd != authorityEnd) {
        if (!isPlainUserInfo(at, userInfoEnd))
            return std::nullopt;
        hostBegin = userInfoEnd + 1;
    }
    const char16_t *const hostEnd = findAny(hostBegin, authorityEnd, u":");
    // The port is checked only when a ':' follows the host.
    if (!isPlainHost(hostBegin, hostEnd) || (hostEnd != authorityEnd && !isPlainPort(hostEnd + 1, authorityEnd)))
        return std::nullopt;

    // No part of the key is longer than its text in the address.
    QString key(end - hostBegin, Qt::Uninitialized);
    // Decoded escapes shrink, kept escapes keep their three units and every other unit maps to
    // one, so the buffer sized above never overflows.
    char16_t *const keyBegin = reinterpret_cast<char16_t *>(key.data());
    char16_t *out = keyBegin;
    for (const char16_t *c = startsWithWww(hostBegin, hostEnd) ? hostBegin + 4 : hostBegin; c != hostEnd; ++c)
        *out++ = lowerAscii(*c);

    const char16_t *const pathEnd = findAny(authorityEnd, end, u"?#");
    char16_t *const path = out;
    bool nonAscii = false;
    if (!writeDecodedPath(out, authorityEnd, pathEnd, nonAscii))
        return std::nullopt;
    // The same two chops as byParsing: "/a//" becomes "/a", and "/" becomes empty.
    if (out - path > 1 && out[-1] == u'/')
        --out;
    if (out > path && out[-1] == u'/')
        --out;
    char16_t *const pathStop = out;

    at = pathEnd;
    if (at != end && *at == u'?') {
        const char16_t *const queryEnd = findAny(at + 1, end, u"#");
        // A bare '?' adds nothing, as an empty query adds nothing in byParsing.
        if (queryEnd != at + 1) {
            *out++ = u'?';
            if (!writeEncodedPart(out, at + 1, queryEnd))
                return std::nullopt;
        }
        at = queryEnd;
    }
    // A bare trailing '#' adds nothing; a second '#' in the fragment fails.
    if (at != end && at + 1 != end) {
        *out++ = u'#';
        if (findAny(at + 1, end, u"#") != end || !writeEncodedPart(out, at + 1, end))
            return std::nullopt;
    }
    // Trimmed to the units actually written.
    key.truncate(out - keyBegin);
    if (nonAscii) {
        const qsizetype pathAt = path - keyBegin;
        const qsizetype pathSize = pathStop - path;
        // Only the path can hold non-ASCII; the host and the query and fragment are ASCII and
        // already lower.
        key.replace(pathAt, pathSize, QStringView(key).mid(pathAt, pathSize).toString().toLower());
    }
    return key;
}

} // namespace plovermantle::urlkey
