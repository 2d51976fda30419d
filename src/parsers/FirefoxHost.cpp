/*
 * Normalizes a URL host as the header describes. domainHost sends a bracketed host to ipv6Host,
 * which parses eight 16-bit pieces and prints them in shortest form. For other hosts it decodes
 * percent escapes, then either converts the name with QUrl::toAce or lower-cases it, and refuses
 * forbidden characters. A host whose last label is numeric must then parse as IPv4 and is
 * rewritten as four decimal numbers. Helpers share no state; each rejects by returning nullopt.
 */
#include "parsers/FirefoxHost.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>
#include <vector>

namespace plovermantle::firefox_url {

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    // Setting bit 0x20 lower-cases 'A'–'F' (for example 'C', 0x43, becomes 'c', 0x63, giving 12);
    // any other character that lands outside 'a'–'f' gives -1.
    const char16_t lower = c | 0x20;
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Characters Firefox refuses in a domain (after escapes are decoded).
bool isForbiddenInDomain(char16_t c)
{
    // Control characters below space, and DEL.
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case u' ': case u'"': case u'#': case u'%': case u'*': case u'/': case u':': case u'<': case u'>':
    case u'?': case u'@': case u'[': case u'\\': case u']': case u'^': case u'|':
        return true;
    default:
        return false;
    }
}

// One part of an IPv4 address: decimal, octal with a leading 0, or
// hexadecimal after "0x" (with at least one digit). Values beyond 32 bits
// are capped, which is enough to reject them.
std::optional<quint64> ipv4Number(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    int radix = 10;
    // The "0x" prefix is matched in either case. A lone "0" stays decimal, while "012" is octal
    // (10) and "09" fails because 9 is not an octal digit.
    if (part.size() >= 2 && part[0] == u'0' && (part[1].unicode() | 0x20) == u'x') {
        radix = 16;
        part = part.mid(2);
        if (part.isEmpty())
            return std::nullopt;
    } else if (part.size() >= 2 && part[0] == u'0') {
        radix = 8;
        part = part.mid(1);
    }
    quint64 value = 0;
    for (const QChar c : part) {
        const int digit = hexValue(c.unicode());
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        // Capping at 2^33 keeps long digit strings from overflowing. Any capped value is still
        // above 2^32 - 1, so ipv4Host rejects it.
        value = std::min<quint64>(value * quint64(radix) + quint64(digit), quint64(1) << 33);
    }
    return value;
}

// Whether Firefox takes the domain for an IPv4 address: its last label
// (a final empty one aside) is a number.
bool endsInNumber(QStringView domain)
{
    QStringView rest = domain;
    // "1.2.3.4." is judged by "4", but "." alone is not a number.
    if (rest.endsWith(u'.')) {
        if (rest.size() == 1)
            return false;
        rest.chop(1);
    }
    const qsizetype dot = rest.lastIndexOf(u'.');
    const QStringView last = dot < 0 ? rest : rest.mid(dot + 1);
    if (last.isEmpty())
        return false;
    if (std::all_of(last.begin(), last.end(), [](QChar c) { return isAsciiDigit(c.unicode()); }))
        return true;
    // Because all_of is true on an empty range, a bare "0x" counts as a number here; ipv4Number
    // then rejects it, so the whole host fails.
    return last.size() >= 2 && last[0] == u'0' && (last[1].unicode() | 0x20) == u'x'
        && std::all_of(last.begin() + 2, last.end(), [](QChar c) { return hexValue(c.unicode()) >= 0; });
}

std::optional<QString> ipv4Host(QStringView domain)
{
    if (domain.endsWith(u'.'))
        domain.chop(1);
    const QList<QStringView> parts = domain.split(u'.');
    // More than four parts is refused; an empty part such as the middle one in "1..2" fails in
    // ipv4Number.
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<quint64> numbers;
    for (const QStringView part : parts) {
        const std::optional<quint64> number = ipv4Number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    // Every part except the last is a single byte.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    if (numbers.back() >= (quint64(1) << (8 * (5 - numbers.size()))))
        return std::nullopt;
    quint64 address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// The pieces of an IPv6 address, or nothing when it is not one.
std::optional<std::array<quint16, 8>> ipv6Pieces(QStringView text)
{
    std::array<quint16, 8> address = {};
    int piece = 0;
    // `compress` records the piece index where "::" stands, or -1 when there is none.
    int compress = -1;
    qsizetype at = 0;
    const auto c = [&](qsizetype i) -> char16_t { return i < text.size() ? text[i].unicode() : u'\0'; };
    // A leading colon must be "::"; it counts as one piece, so compress becomes 1.
    if (c(at) == u':') {
        if (c(at + 1) != u':')
            return std::nullopt;
        at += 2;
        compress = ++piece;
    }
    while (at < text.size()) {
        if (piece == 8)
            return std::nullopt;
        // This colon follows one already consumed after a piece, so it is the second colon of
        // "::"; a second "::" is refused.
        if (c(at) == u':') {
            if (compress >= 0)
                return std::nullopt;
            ++at;
            compress = ++piece;
            continue;
        }
        int value = 0;
        int length = 0;
        // At most four hex digits are read; a fifth is neither '.' nor ':', so it fails below.
        while (length < 4 && hexValue(c(at)) >= 0) {
            value = value * 16 + hexValue(c(at));
            ++at;
            ++length;
        }
        if (c(at) == u'.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || piece > 6)
                return std::nullopt;
            // The digits just read as hex are read again as decimal IPv4 numbers, which need two
            // free pieces.
            at -= length;
            int numbersSeen = 0;
            while (at < text.size()) {
                if (numbersSeen > 0) {
                    if (c(at) != u'.' || numbersSeen >= 4)
                        return std::nullopt;
                    ++at;
                }
                if (!isAsciiDigit(c(at)))
                    return std::nullopt;
                int number = -1;
                while (isAsciiDigit(c(at))) {
                    // A number that began with 0 may take no more digits, so "01" is refused.
                    if (number == 0)
                        return std::nullopt;
                    number = (number < 0 ? 0 : number * 10) + (c(at) - u'0');
                    if (number > 255)
                        return std::nullopt;
                    ++at;
                }
                address[size_t(piece)] = quint16(address[size_t(piece)] * 0x100 + number);
                if (++numbersSeen == 2 || numbersSeen == 4)
                    ++piece;
            }
            if (numbersSeen != 4)
                return std::nullopt;
            break;
        }
        if (c(at) == u':') {
            // A single colon at the very end, as in "1:2:", is refused.
            if (++at == text.size())
                return std::nullopt;
        } else if (at < text.size()) {
            return std::nullopt;
        }
        address[size_t(piece++)] = quint16(value);
    }
    if (compress >= 0) {
        // The pieces written after "::" move to the end, last first. In "1::2", 1 sits at 0,
        // compress is 2 and 2 sits at 2; one swap moves it to 7.
        int swaps = piece - compress;
        for (int i = 7; i != 0 && swaps > 0; --i, --swaps)
            std::swap(address[size_t(i)], address[size_t(compress + swaps - 1)]);
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Lower-case hexadecimal pieces; the first longest run of two or more zero
// pieces becomes "::".
QString ipv6Text(const std::array<quint16, 8> &address)
{
    int compress = -1;
    // Starting at 1 means a single zero piece is never compressed, and the strict comparison keeps
    // the first of equal runs; [1,0,0,2,0,0,0,3] gives "1:0:0:2::3".
    int longest = 1;
    for (int i = 0; i < 8;) {
        int end = i;
        while (end < 8 && address[size_t(end)] == 0)
            ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end == i ? i + 1 : end;
    }
    QString text;
    for (int i = 0; i < 8; ++i) {
        if (i == compress) {
            // Earlier pieces already end in ':', so one more makes "::"; a run reaching the end
            // gives "1::".
            text += i == 0 ? QStringLiteral("::") : QStringLiteral(":");
            i += longest - 1;
            continue;
        }
        text += QString::number(address[size_t(i)], 16);
        if (i != 7)
            text += QLatin1Char(':');
    }
    return text;
}

// The host with its percent escapes decoded; nothing when they do not make
// UTF-8 text.
std::optional<QString> decodeEscapes(QStringView raw)
{
    if (!raw.contains(u'%'))
        return raw.toString();
    QByteArray bytes;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A '%' without two hex digits after it is kept literally.
        const int high = raw[i] == u'%' && i + 2 < raw.size() ? hexValue(raw[i + 1].unicode()) : -1;
        const int low = high >= 0 ? hexValue(raw[i + 2].unicode()) : -1;
        if (low >= 0) {
            bytes += char(high << 4 | low);
            i += 2;
        } else {
            bytes += raw.mid(i, 1).toUtf8();
        }
    }
    // Bytes that are not valid UTF-8, such as "%FF" alone, set hasError, and the host is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool needsIdna(QStringView host)
{
    for (qsizetype i = 0; i < host.size(); ++i) {
        if (host[i].unicode() >= 0x80)
            return true;
        // A punycode label is checked and lower-cased like a name outside ASCII.
        if ((i == 0 || host[i - 1] == u'.') && host.mid(i, 4).compare(u"xn--", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> ipv6Host(QStringView bracketed)
{
    // "[]" passes this check, but ipv6Pieces rejects the empty text because no pieces are read.
    if (bracketed.size() < 2 || bracketed.front() != u'[' || bracketed.back() != u']')
        return std::nullopt;
    const std::optional<std::array<quint16, 8>> address = ipv6Pieces(bracketed.mid(1, bracketed.size() - 2));
    if (!address)
        return std::nullopt;
    return QLatin1Char('[') + ipv6Text(*address) + QLatin1Char(']');
}

std::optional<QString> domainHost(QStringView raw)
{
    if (raw.startsWith(u'['))
        return ipv6Host(raw);
    std::optional<QString> host = decodeEscapes(raw);
    if (!host)
        return std::nullopt;
    if (needsIdna(*host)) {
        *host = QString::fromLatin1(QUrl::toAce(*host));
        if (host->isEmpty())
            return std::nullopt;
    } else {
        *host = host->toLower();
    }
    // The check runs after decoding, so "%2F" becomes '/' and is refused.
    if (std::any_of(host->cbegin(), host->cend(), [](QChar c) { return isForbiddenInDomain(c.unicode()); }))
        return std::nullopt;
    // A host ending in a number never falls back to being a name: "foo.1" fails because "foo" is
    // not a number.
    if (endsInNumber(*host))
        return ipv4Host(*host);
    return host;
}

} // namespace plovermantle::firefox_url
