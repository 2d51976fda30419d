#include "parsers/FirefoxUrl.h"

#include "parsers/FirefoxHost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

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

// The sets of ASCII characters Firefox percent-encodes in each part of an
// address; every character outside ASCII is encoded as UTF-8 everywhere. The
// "web" sets serve web addresses, files and Firefox's own kinds.
enum EncodeSet : quint8 {
    controlSet = 1,     // opaque paths and hosts
    fragmentSet = 2,
    querySet = 4,
    webQuerySet = 8,
    pathSet = 16,
    webPathSet = 32,
    userInfoSet = 64,
};

constexpr std::array<quint8, 128> makeEncodeTable()
{
    std::array<quint8, 128> table = {};
    const auto add = [&](quint8 sets, const char *characters) {
        for (const char *c = characters; *c; ++c)
            table[size_t(*c)] |= sets;
    };
    const quint8 all = controlSet | fragmentSet | querySet | webQuerySet | pathSet | webPathSet | userInfoSet;
    for (size_t c = 0; c < 0x20; ++c)
        table[c] = all;
    table[0x7F] = all;
    add(fragmentSet | querySet | webQuerySet | pathSet | webPathSet | userInfoSet, " \"<>");
    add(fragmentSet | pathSet | webPathSet | userInfoSet, "`");
    add(querySet | webQuerySet | pathSet | userInfoSet, "#");
    add(webQuerySet, "'");
    add(pathSet | userInfoSet, "?{}");
    add(webPathSet, "\\^{}"); // a web address's "\\" separates segments and never gets here
    add(userInfoSet, "/:;=@[\\]^|");
    return table;
}

constexpr std::array<quint8, 128> kEncodeTable = makeEncodeTable();

void appendEscapedByte(QString &out, quint8 byte)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    out += u'%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

// Appends `text` with the characters of `set` and every character outside
// ASCII percent-encoded; "%" itself and existing escapes stay as they are.
void appendEncoded(QString &out, QStringView text, EncodeSet set)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (kEncodeTable[c] & set)
                appendEscapedByte(out, quint8(c));
            else
                out += c;
            continue;
        }
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            code = QChar::surrogateToUcs4(c, text[++i].unicode());
        else if (QChar::isSurrogate(c))
            code = 0xFFFD; // a lone surrogate, as Firefox's UTF-8 conversion gives it
        // UTF-8: a lead byte, then six bits a byte.
        const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        static constexpr quint8 leads[] = {0, 0xC0, 0xE0, 0xF0};
        appendEscapedByte(out, quint8(leads[continuations] | (code >> (6 * continuations))));
        for (int k = continuations - 1; k >= 0; --k)
            appendEscapedByte(out, quint8(0x80 | ((code >> (6 * k)) & 0x3F)));
    }
}

bool isSingleDot(QStringView segment)
{
    return segment == u"." || segment.compare(u"%2e", Qt::CaseInsensitive) == 0;
}

bool isDoubleDot(QStringView segment)
{
    return segment == u".." || segment.compare(u".%2e", Qt::CaseInsensitive) == 0
        || segment.compare(u"%2e.", Qt::CaseInsensitive) == 0
        || segment.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
}

// Appends a hierarchical path (`text` starts at its first "/") as "/" and
// a segment for each segment, encoded, with "." and ".." resolved; gives
// where in `out` each segment's "/" stands.
std::vector<qsizetype> appendPath(QString &out, QStringView text, bool backslashSeparates, EncodeSet set)
{
    const auto isSeparator = [&](QChar c) { return c == u'/' || (backslashSeparates && c == u'\\'); };
    std::vector<qsizetype> segments;
    if (text.isEmpty())
        return segments;
    qsizetype start = isSeparator(text[0]) ? 1 : 0;
    for (;;) {
        qsizetype end = start;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const QStringView segment = text.mid(start, end - start);
        const bool last = end == text.size();
        const bool doubleDot = isDoubleDot(segment);
        if (doubleDot && !segments.empty()) {
            out.truncate(segments.back());
            segments.pop_back();
        }
        if (!doubleDot && !isSingleDot(segment)) {
            segments.push_back(out.size());
            out += u'/';
            appendEncoded(out, segment, set);
        } else if (last) {
            // A path ending in "." or ".." ends with "/".
            segments.push_back(out.size());
            out += u'/';
        }
        if (last)
            return segments;
        start = end + 1;
    }
}

// How Firefox parses addresses of a scheme.
enum class Kind {
    web,       // http and its kin: an authority always, a default port
    standard,  // Firefox's own hierarchical kinds: like the web, without defaults
    file,
    simple,    // kept nearly as given: javascript:, data:, about:
    nested,    // view-source: around another address
    kept,      // Firefox's odd kinds, stored as given
    generic,   // every other scheme, as the URL standard parses it
};

struct Scheme {
    QLatin1StringView name;
    Kind kind;
    int defaultPort;
};

constexpr Scheme kSchemes[] = {
    {QLatin1StringView("http"), Kind::web, 80},
    {QLatin1StringView("https"), Kind::web, 443},
    {QLatin1StringView("ws"), Kind::web, 80},
    {QLatin1StringView("wss"), Kind::web, 443},
    {QLatin1StringView("ftp"), Kind::web, 21},
    {QLatin1StringView("file"), Kind::file, -1},
    {QLatin1StringView("chrome"), Kind::standard, -1},
    {QLatin1StringView("resource"), Kind::standard, -1},
    {QLatin1StringView("moz-extension"), Kind::standard, -1},
    {QLatin1StringView("javascript"), Kind::simple, -1},
    {QLatin1StringView("data"), Kind::simple, -1},
    {QLatin1StringView("about"), Kind::simple, -1},
    {QLatin1StringView("blob"), Kind::simple, -1},
    {QLatin1StringView("view-source"), Kind::nested, -1},
    {QLatin1StringView("jar"), Kind::kept, -1},
    {QLatin1StringView("moz-icon"), Kind::kept, -1},
};

const Scheme &schemeFor(const QString &name)
{
    static const Scheme generic{QLatin1StringView(), Kind::generic, -1};
    for (const Scheme &scheme : kSchemes) {
        if (scheme.name == name)
            return scheme;
    }
    return generic;
}

// The text Firefox parses: leading and trailing blanks and control
// characters cut, tabs and line breaks dropped wherever they stand.
QString cleaned(const QString &url)
{
    qsizetype begin = 0;
    qsizetype end = url.size();
    while (begin < end && url[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && url[end - 1].unicode() <= 0x20)
        --end;
    const auto isDropped = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    if (begin == 0 && end == url.size() && std::none_of(url.cbegin(), url.cend(), isDropped))
        return url;
    QString text = url.mid(begin, end - begin);
    text.removeIf(isDropped);
    return text;
}

// The scheme, lower-cased, and where the rest begins; nothing when the text
// does not begin with one.
std::optional<std::pair<QString, qsizetype>> schemeOf(const QString &text)
{
    const auto isAlpha = [](char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; };
    if (text.isEmpty() || !isAlpha(text[0].unicode()))
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return std::pair{text.left(i).toLower(), i + 1};
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return std::nullopt;
}

// An authority's port: -1 when there is none, nothing when Firefox rejects it.
std::optional<int> portOf(QStringView digits)
{
    int port = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
        if (port > 65535)
            return std::nullopt;
    }
    return digits.isEmpty() ? -1 : port;
}

// Characters no host of any kind may hold.
bool isForbiddenInHost(char16_t c)
{
    switch (c) {
    case u'\0': case u' ': case u'#': case u'/': case u':': case u'<': case u'>': case u'?':
    case u'@': case u'[': case u'\\': case u']': case u'^': case u'|':
        return true;
    default:
        return false;
    }
}

// The host of an address of an unknown kind: as given, what is not printable
// ASCII percent-encoded.
std::optional<QString> opaqueHost(QStringView raw)
{
    if (raw.startsWith(u'['))
        return ipv6Host(raw);
    if (std::any_of(raw.begin(), raw.end(), [](QChar c) { return isForbiddenInHost(c.unicode()); }))
        return std::nullopt;
    QString host;
    appendEncoded(host, raw, controlSet);
    return host;
}

struct Authority {
    QString text;  // user information, host and port as written
    QString host;  // host and port
};

// "user:password@host:port" as Firefox writes it; the port is left out when
// it is the scheme's default.
std::optional<Authority> authorityOf(QStringView raw, const Scheme &scheme)
{
    const qsizetype at = raw.lastIndexOf(u'@');
    const QStringView userInfo = at < 0 ? QStringView() : raw.left(at);
    const QStringView hostAndPort = raw.mid(at + 1);
    const qsizetype closing = hostAndPort.startsWith(u'[') ? hostAndPort.indexOf(u']') : -1;
    const qsizetype colon = hostAndPort.indexOf(u':', closing < 0 ? 0 : closing);
    const QStringView rawHost = colon < 0 ? hostAndPort : hostAndPort.left(colon);
    const std::optional<int> port = portOf(colon < 0 ? QStringView() : hostAndPort.mid(colon + 1));
    if (!port)
        return std::nullopt;

    Authority authority;
    if (!rawHost.isEmpty()) {
        const std::optional<QString> host = scheme.kind == Kind::generic ? opaqueHost(rawHost) : domainHost(rawHost);
        if (!host)
            return std::nullopt;
        authority.host = *host;
    }
    if (authority.host.isEmpty() && (scheme.kind == Kind::web || !userInfo.isEmpty() || *port >= 0))
        return std::nullopt;
    if (*port >= 0 && *port != scheme.defaultPort)
        authority.host += QLatin1Char(':') + QString::number(*port);

    const qsizetype split = userInfo.indexOf(u':');
    const QStringView user = split < 0 ? userInfo : userInfo.left(split);
    const QStringView password = split < 0 ? QStringView() : userInfo.mid(split + 1);
    if (!user.isEmpty() || !password.isEmpty()) {
        appendEncoded(authority.text, user, userInfoSet);
        if (!password.isEmpty()) {
            authority.text += QLatin1Char(':');
            appendEncoded(authority.text, password, userInfoSet);
        }
        authority.text += QLatin1Char('@');
    }
    authority.text += authority.host;
    return authority;
}

// Appends `text` up to its first "#" encoded with `set`, then the fragment.
void appendWithFragment(QString &out, QStringView text, EncodeSet set)
{
    const qsizetype hash = text.indexOf(u'#');
    appendEncoded(out, hash < 0 ? text : text.left(hash), set);
    if (hash >= 0) {
        out += u'#';
        appendEncoded(out, text.mid(hash + 1), fragmentSet);
    }
}

// Query and fragment from `rest`, which starts at the end of the path.
void appendQueryAndFragment(QString &out, QStringView rest, EncodeSet queryEncoding)
{
    if (rest.startsWith(u'?')) {
        out += u'?';
        rest = rest.mid(1);
    }
    appendWithFragment(out, rest, queryEncoding);
}

qsizetype findAny(QStringView text, qsizetype from, QStringView stops)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (std::find(stops.begin(), stops.end(), text[i]) != stops.end())
            return i;
    }
    return text.size();
}

std::optional<StoredUrl> parseHierarchical(const QString &scheme, const Scheme &rule, QStringView rest);

std::optional<StoredUrl> parse(const QString &url)
{
    const QString text = cleaned(url);
    const auto schemeAndRest = schemeOf(text);
    if (!schemeAndRest)
        return std::nullopt;
    const QString &scheme = schemeAndRest->first;
    const QStringView rest = QStringView(text).mid(schemeAndRest->second);
    const Scheme &rule = schemeFor(scheme);
    switch (rule.kind) {
    case Kind::kept:
        return StoredUrl{url, QString()};
    case Kind::nested: {
        const std::optional<StoredUrl> inner = parse(rest.toString());
        if (!inner)
            return std::nullopt;
        return StoredUrl{scheme + QLatin1Char(':') + inner->text, QString()};
    }
    case Kind::simple: {
        QString out = scheme + QLatin1Char(':');
        appendWithFragment(out, rest, controlSet);
        return StoredUrl{out, QString()};
    }
    default:
        return parseHierarchical(scheme, rule, rest);
    }
}

std::optional<StoredUrl> parseHierarchical(const QString &scheme, const Scheme &rule, QStringView rest)
{
    // Web addresses and files take "\\" for "/"; Firefox's own kinds encode
    // their parts as the web does.
    const bool web = rule.kind == Kind::web || rule.kind == Kind::file;
    const bool webEncoding = rule.kind != Kind::generic;
    const QStringView stops = web ? QStringView(u"/\\?#") : QStringView(u"/?#");
    const auto isSlash = [&](qsizetype i) { return i < rest.size() && (rest[i] == u'/' || (web && rest[i] == u'\\')); };

    // A web address's authority follows however many slashes there are; the
    // other kinds have one only after "//".
    std::optional<Authority> authority;
    qsizetype pathStart = 0;
    if (rule.kind == Kind::web || (isSlash(0) && isSlash(1))) {
        qsizetype start = 0;
        while (rule.kind == Kind::web ? isSlash(start) : start < 2)
            ++start;
        pathStart = findAny(rest, start, stops);
        // Firefox keeps no host in a file address.
        authority = rule.kind == Kind::file ? Authority() : authorityOf(rest.mid(start, pathStart - start), rule);
        if (!authority)
            return std::nullopt;
    } else if (rule.kind == Kind::standard && !rest.isEmpty() && !isSlash(0) && rest[0] != u'?' && rest[0] != u'#') {
        return std::nullopt;
    }

    const qsizetype pathEnd = findAny(rest, pathStart, u"?#");
    const QStringView pathText = rest.mid(pathStart, pathEnd - pathStart);
    QString out;
    out.reserve(scheme.size() + rest.size() + 8);
    out += scheme + QLatin1Char(':');
    if (authority || rule.kind != Kind::generic)
        out += QLatin1String("//") + (authority ? authority->text : QString());

    if (rule.kind == Kind::generic && !authority && !pathText.startsWith(u'/')) {
        // An opaque path, such as the rest of "mailto:someone@example.com".
        appendEncoded(out, pathText, controlSet);
    } else {
        const qsizetype pathAt = out.size();
        const std::vector<qsizetype> segments = appendPath(out, pathText, web, webEncoding ? webPathSet : pathSet);
        // A web address always has a path, at least "/".
        if (rule.kind != Kind::generic && segments.empty())
            out += u'/';
        // "/." keeps a path that begins with "//" from reading as an authority.
        if (!authority && rule.kind == Kind::generic && segments.size() > 1 && segments[1] == segments[0] + 1)
            out.insert(pathAt, QLatin1String("/."));
    }
    appendQueryAndFragment(out, rest.mid(pathEnd), webEncoding ? webQuerySet : querySet);
    return StoredUrl{out, authority ? authority->host : QString()};
}

// Whether `url` is a web address already in Firefox's form, in the shape
// most bookmarks have: lower-case scheme and host name, no user, no port, a
// path without dot segments, nothing that needs encoding. Those take no
// parse; every other address goes through parse().
bool isPlainWebAddress(QStringView url)
{
    qsizetype at = url.startsWith(u"https://") ? 8 : url.startsWith(u"http://") ? 7 : 0;
    if (at == 0)
        return false;
    const qsizetype hostStart = at;
    qsizetype labelStart = at;
    for (; at < url.size() && url[at] != u'/'; ++at) {
        const char16_t c = url[at].unicode();
        if (c == u'.')
            labelStart = at + 1;
        else if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    }
    // A last label that begins with a letter is no IPv4 number; "xn--" labels
    // are checked by the parse.
    const auto isLetter = [](QChar c) { return c >= u'a' && c <= u'z'; };
    if (at == hostStart || at == url.size() || labelStart == at || !isLetter(url[labelStart])
        || url.mid(hostStart, at - hostStart).contains(u"xn--"))
        return false;
    enum { inPath, inQuery, inFragment } part = inPath;
    for (; at < url.size(); ++at) {
        const char16_t c = url[at].unicode();
        if (c <= 0x20 || c >= 0x7F || c == u'\\')
            return false;
        if (part == inPath && c == u'/' && at + 1 < url.size() && (url[at + 1] == u'.' || url[at + 1] == u'%'))
            return false; // maybe a dot segment
        if (part != inFragment && c == u'#')
            part = inFragment;
        else if (part == inPath && c == u'?')
            part = inQuery;
        else if (kEncodeTable[c] & (part == inPath ? webPathSet : part == inQuery ? webQuerySet : fragmentSet))
            return false;
    }
    return true;
}

} // namespace

StoredUrl stored(const QString &url)
{
    if (isPlainWebAddress(url)) {
        const qsizetype hostStart = url.indexOf(u':') + 3;
        return StoredUrl{url, url.mid(hostStart, url.indexOf(u'/', hostStart) - hostStart)};
    }
    return parse(url).value_or(StoredUrl{url, QString()});
}

QString storedForm(const QString &url)
{
    return stored(url).text;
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

QString reversedHost(const QString &host)
{
    QString reversed = host;
    std::reverse(reversed.begin(), reversed.end());
    return reversed + QLatin1Char('.');
}

} // namespace plovermantle::firefox_url
