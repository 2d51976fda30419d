#pragma once

#include "models/Identifiers.h"

#include <QString>
#include <ostream>
#include <vector>

namespace plovermantle::test {

// How Firefox ESR 153 stores an address in places.sqlite: the URL its parser
// makes of it and the rev_host beside it. Firefox refuses the addresses
// marked kRejected; they are stored as given.
struct FirefoxUrlCase {
    const char *name;
    const char16_t *given;
    const char16_t *stored;
    const char16_t *reversedHost;
    bool rejected = false;
    friend void PrintTo(const FirefoxUrlCase &c, std::ostream *os) { *os << c.name; }
};

constexpr bool kRejected = true;

// Whether Firefox's form gives the address the same URL key, and so its
// entry the same path id.
inline bool keepsItsKey(const FirefoxUrlCase &c)
{
    return normalizeURL(QString::fromUtf16(c.stored)) == normalizeURL(QString::fromUtf16(c.given));
}

inline std::vector<FirefoxUrlCase> firefoxUrlCases()
{
    return {
        {"upperCaseSchemeAndHost", u"HTTPS://Example.COM/Up", u"https://example.com/Up", u"moc.elpmaxe."},
        {"emptyPath", u"http://nocanon.example", u"http://nocanon.example/", u"elpmaxe.nonacon."},
        {"defaultPort", u"http://port.example:80/", u"http://port.example/", u"elpmaxe.trop."},
        {"defaultPortWithZeros", u"http://example.com:0080/", u"http://example.com/", u"moc.elpmaxe."},
        {"otherSchemesDefaultPort", u"http://port.example:443/", u"http://port.example:443/", u"344:elpmaxe.trop."},
        {"emptyPort", u"http://example.com:/", u"http://example.com/", u"moc.elpmaxe."},
        {"portKept", u"http://localhost:8080/", u"http://localhost:8080/", u"0808:tsohlacol."},
        {"dotSegments", u"https://dots.example/a/../b", u"https://dots.example/b", u"elpmaxe.stod."},
        {"escapedDotSegments", u"https://dots.example/a/%2e%2E/b", u"https://dots.example/b", u"elpmaxe.stod."},
        {"dotSegmentsAtTheEnd", u"https://dots.example/a/b/..?q#f", u"https://dots.example/a/?q#f", u"elpmaxe.stod."},
        {"singleDotAtTheEnd", u"https://dots.example/a/.", u"https://dots.example/a/", u"elpmaxe.stod."},
        {"dotSegmentsAboveTheRoot", u"https://x.example/a/b/c/../../../../d", u"https://x.example/d", u"elpmaxe.x."},
        {"emptySegmentsKept", u"http://h/a//b/../c", u"http://h/a//c", u"h."},
        {"threeDotsAreAName", u"http://h/a/.../b", u"http://h/a/.../b", u"h."},
        {"backslashes", u"http://example.com\\a\\b", u"http://example.com/a/b", u"moc.elpmaxe."},
        {"noSlashes", u"http:example.com/x", u"http://example.com/x", u"moc.elpmaxe."},
        {"tooManySlashes", u"http:///example.com/x", u"http://example.com/x", u"moc.elpmaxe."},
        {"queryWithoutPath", u"http://h.example:8080?q", u"http://h.example:8080/?q", u"0808:elpmaxe.h."},
        {"unicodeHostAndPath", u"https://m\u00fcnchen.example/stra\u00dfe?q=\u00e4#\u00fc", u"https://xn--mnchen-3ya.example/stra%C3%9Fe?q=%C3%A4#%C3%BC", u"elpmaxe.ay3-nehcnm--nx."},
        {"nonTransitionalIdn", u"http://fa\u00df.example/", u"http://xn--fa-hia.example/", u"elpmaxe.aih-af--nx."},
        {"idnUpperCase", u"https://\u00c9COLE.example/", u"https://xn--cole-9oa.example/", u"elpmaxe.ao9-eloc--nx."},
        {"fullWidthHost", u"http://\uff25\uff38\uff21\uff2d\uff30\uff2c\uff25.com/", u"http://example.com/", u"moc.elpmaxe."},
        {"punycodeUpperCase", u"http://xn--MNCHEN-3YA.example/", u"http://xn--mnchen-3ya.example/", u"elpmaxe.ay3-nehcnm--nx."},
        {"escapedHost", u"http://ex%2Eample.com/", u"http://ex.ample.com/", u"moc.elpma.xe."},
        {"trailingDotInHost", u"http://EXAMPLE.COM.", u"http://example.com./", u".moc.elpmaxe."},
        {"spaces", u"https://example.com/a b?c d#e f", u"https://example.com/a%20b?c%20d#e%20f", u"moc.elpmaxe."},
        {"pathCharacters", u"http://h.example/a'\"<>^`{}|[]b", u"http://h.example/a'%22%3C%3E%5E%60%7B%7D|[]b", u"elpmaxe.h."},
        {"queryCharacters", u"http://h.example/p?a'\"<>^`{}|[]\\b", u"http://h.example/p?a%27%22%3C%3E^`{}|[]\\b", u"elpmaxe.h."},
        {"fragmentCharacters", u"http://h.example/p#a'\"<>^`{}|[]\\b", u"http://h.example/p#a'%22%3C%3E^%60{}|[]\\b", u"elpmaxe.h."},
        {"controlCharacters", u"http://h.example/a\u0001\u007fb", u"http://h.example/a%01%7Fb", u"elpmaxe.h."},
        {"escapesKeptAsGiven", u"https://EXAMPLE.com/%7E?%7e#%7e", u"https://example.com/%7E?%7e#%7e", u"moc.elpmaxe."},
        {"brokenEscapesKept", u"http://h/%g1?%#%", u"http://h/%g1?%#%", u"h."},
        {"emoji", u"http://example.com/%F0%9F%98%80\U0001f600", u"http://example.com/%F0%9F%98%80%F0%9F%98%80", u"moc.elpmaxe."},
        {"loneSurrogate", u"http://h/\xD800x", u"http://h/%EF%BF%BDx", u"h."},
        {"blanksAndLineBreaks", u"  http://tab.exa\tmple/x\ny  ", u"http://tab.example/xy", u"elpmaxe.bat."},
        {"userAndPassword", u"http://user:password@host.example:8080/p", u"http://user:password@host.example:8080/p", u"0808:elpmaxe.tsoh."},
        {"userInfoCharacters", u"http://us er:p@ss@host.example/", u"http://us%20er:p%40ss@host.example/", u"elpmaxe.tsoh."},
        {"secondColonInPassword", u"http://user:pass:word@host.example/", u"http://user:pass%3Aword@host.example/", u"elpmaxe.tsoh."},
        {"emptyPassword", u"http://u:@h.example/", u"http://u@h.example/", u"elpmaxe.h."},
        {"emptyUserInfo", u"http://:@h.example/", u"http://h.example/", u"elpmaxe.h."},
        {"ipv4Forms", u"http://0x7f.1/", u"http://127.0.0.1/", u"1.0.0.721."},
        {"ipv4Octal", u"http://192.168.000.001/", u"http://192.168.0.1/", u"1.0.861.291."},
        {"ipv4Number", u"http://2130706433/", u"http://127.0.0.1/", u"1.0.0.721."},
        {"ipv4ThreeParts", u"http://1.2.3/", u"http://1.2.0.3/", u"3.0.2.1."},
        {"ipv6WithPort", u"http://[::1]:8081/x", u"http://[::1]:8081/x", u"1808:]1::[."},
        {"ipv6Shortest", u"http://[0:0:0:0:0:0:0:1]/", u"http://[::1]/", u"]1::[."},
        {"ipv6UpperCase", u"http://[2001:DB8::A]/", u"http://[2001:db8::a]/", u"]a::8bd:1002[."},
        {"ipv6FirstLongestRun", u"http://[1:0:0:0:1:0:0:0]/", u"http://[1::1:0:0:0]/", u"]0:0:0:1::1[."},
        {"ipv6SingleZeroNotShortened", u"http://[1:2:3:4:5:6:7::]/", u"http://[1:2:3:4:5:6:7:0]/", u"]0:7:6:5:4:3:2:1[."},
        {"ipv6WithIpv4", u"http://[::FFFF:192.168.0.1]/", u"http://[::ffff:c0a8:1]/", u"]1:8a0c:ffff::[."},
        {"ipv6DefaultPort", u"https://[::1]:443/", u"https://[::1]/", u"]1::[."},
        {"ftpDefaultPort", u"ftp://FTP.example:21/a", u"ftp://ftp.example/a", u"elpmaxe.ptf."},
        {"webSocket", u"ws://ws.example:80/", u"ws://ws.example/", u"elpmaxe.sw."},
        {"file", u"file:///tmp/a/../b c", u"file:///tmp/b%20c", u"."},
        {"fileHostDropped", u"FILE://HOST/x", u"file:///x", u"."},
        {"fileWithoutSlashes", u"file:tmp/a", u"file:///tmp/a", u"."},
        {"firefoxsOwnKind", u"moz-extension://ABC/x", u"moz-extension://abc/x", u"cba."},
        {"firefoxsOwnKindWithoutHost", u"resource:/A b/../c?d e'#f g`", u"resource:///c?d%20e%27#f%20g%60", u"."},
        {"chromePageAsFirefoxReadsIt", u"chrome://Settings/a^b", u"chrome://settings/a%5Eb", u"sgnittes."},
        {"bookmarklet", u"JavaScript:Alert(1)", u"javascript:Alert(1)", u"."},
        {"bookmarkletKeepsSpaces", u"javascript:a\u00e9 b?c d#e f", u"javascript:a%C3%A9 b?c d#e%20f", u"."},
        {"dataAddress", u"data:text/html,<b>Hi</b> x", u"data:text/html,<b>Hi</b> x", u"."},
        {"aboutPage", u"about:blank#Top Part", u"about:blank#Top%20Part", u"."},
        {"mail", u"mailto:Someone@Example.COM?subject=Hi there#x y", u"mailto:Someone@Example.COM?subject=Hi%20there#x%20y", u"."},
        {"otherScheme", u"custom-scheme://Host.Example:80/A/../b?x y#z w", u"custom-scheme://Host.Example:80/b?x%20y#z%20w", u"08:elpmaxE.tsoH."},
        {"otherSchemeCharacters", u"cust://h/a'\"<>^`{}|[]b?q'\"<>`{}#f'\"<>`{}", u"cust://h/a'%22%3C%3E^%60%7B%7D|[]b?q'%22%3C%3E`{}#f'%22%3C%3E%60{}", u"h."},
        {"otherSchemeUnicodeHost", u"cust://\u00c4\u00d6/", u"cust://%C3%84%C3%96/", u"69%3C%48%3C%."},
        {"otherSchemeIpv6", u"cust://[1:0:0:0:0:0:0:1]/", u"cust://[1::1]/", u"]1::1[."},
        {"otherSchemeNoPath", u"cust://h", u"cust://h", u"h."},
        {"otherSchemeOpaquePath", u"cust:Opaque Path/../x", u"cust:Opaque Path/../x", u"."},
        {"otherSchemePathLikeAnAuthority", u"cust:/.//p", u"cust:/.//p", u"."},
        {"viewSource", u"view-source:HTTP://A.com/x y", u"view-source:http://a.com/x%20y", u"."},
        {"rejectedHost", u"http://a b.example/", u"http://a b.example/", u".", kRejected},
        {"rejectedIpv4", u"http://1.2.3.4.5/", u"http://1.2.3.4.5/", u".", kRejected},
        {"rejectedPort", u"http://example.com:65536/", u"http://example.com:65536/", u".", kRejected},
        {"rejectedIpv6", u"http://[G::1]/", u"http://[G::1]/", u".", kRejected},
        {"rejectedOtherHost", u"cust://a b/", u"cust://a b/", u".", kRejected},
        {"noScheme", u"www.example.com/page", u"www.example.com/page", u".", kRejected},
    };
}

} // namespace plovermantle::test
