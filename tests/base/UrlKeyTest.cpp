// The quick URL key must equal the QUrl one for every text it accepts.
#include "TestSupport.h"
#include "base/UrlKey.h"
#include "models/Identifiers.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace plovermantle;

namespace {

// Pieces of addresses that QUrl treats in some particular way.
const std::vector<QString> kBlanks = {"", " ", "\n\t", QString::fromUtf8("\xC2\xA0"), QString::fromUtf8("\xE3\x80\x80")};
// Each list is picked from uniformly by index, so an entry listed twice is drawn twice as often;
// here no scheme comes up 2 times in 19.
const std::vector<QString> kSchemes = {
    "", "", "http://", "https://", "HTTP://", "HtTpS://", "ftp://", "javascript:", "data:text/html,", "file://",
    "https:/", "https:", "//", "mailto:", "http:///", "https//", "about:", "chrome://", "place:"};
const std::vector<QString> kUserInfos = {
    "", "", "", "user@", "user:pw@", "u%40x@", "a@b@", "@", ":@", "us er@", "Ü@", "u;x=1@", "[u]@"};
const std::vector<QString> kHosts = {
    "example.com", "WWW.Example.COM", "www.example.com", "www.", "www", "www.www.x.org", "sub.www.example.com",
    "127.0.0.1", "127.1", "0x7f.1", "1.2.3.04", "2130706433", "[::1]", "[2001:DB8::1]", "[v1.x]", "[::1",
    "xn--nxasmq6b.com", "XN--zz.com", "b\u00fccher.de", "a_b.com", "-a.com", "a-.com", "a--b.com", "a..b", ".a.com",
    "a.com.", "localhost", "1a.com", "a.1b", "exa mple.com", "a%41.com", "", "\u00c9XAMPLE.com", "a.123",
    "\u0130stanbul.tr", "ex\u00adample.com", QString(70, 'a') + ".com", "a.b.c.d.e.f.g", "A-B.C-D.EU", "ß.de",
    "sub.domain.co.uk", "x.y", "WWW.", "wWw.Site.Org"};
// Ports out of range, empty, signed, non-numeric and doubled, beside ordinary ones.
const std::vector<QString> kPorts = {"", "", "", ":80", ":8080", ":", ":65535", ":65536", ":99999", ":0",
                                     ":00080", ":x", ":-1", ":123456", ":80:80"};
// Segments with dot parts, malformed or partial escapes, raw spaces and non-ASCII text, and
// punctuation of every kind.
const std::vector<QString> kSegments = {
    "", "/", "//", "/a", "/A/B/", "/a//", "/.", "/./", "/..", "/../x", "/%2F", "/%2f/", "/%41%42", "/%C3%A9",
    "/%c3%a9", "/%E2%82%AC", "/%F0%9F%98%80", "/%FF", "/%C3", "/%C3%28", "/%ED%A0%80", "/%EF%BF%BE",
    "/%EF%B7%90", "/%EF%B7%AF", "/%F4%8F%BF%BF", "/%C0%AF", "/%E0%80%AF", "/%F4%90%80%80", "/%F0%9F%98",
    "/%zz", "/%4", "/%", "/%25", "/%2525", "/%20", "/a b", "/+", "/\u00e9", "/\u0130", "/\u1e9e", "/\u03a3",
    "/%C4%B0", "/%CE%A3", "/%E1%BA%9E", "/%00", "/%1F", "/%7F", "/%7E", "/~", "/[x]", "/{}", "/|", "/\\", "/^",
    "/`", "/\"", "/<>", "/:@!$&'()*+,;=", "/%3F", "/%23", "/%3A", "/a;b", "/%5B", "/Docs", "/PAGE-1",
    "/index.HTML", "/%2e%2E", "/%2F%2F", "/\t", "/a%0Ab", "/%C2%A0", "/%E3%80%80", "/%5C"};
const std::vector<QString> kQueries = {
    "", "", "", "?", "?a=1", "?A=B&c=D", "?q=%41", "?q=%2f", "?q=%C3%A9", "?q=%FF", "?q=%zz", "?q=a+b",
    "?q=a b", "?q=\u00e9", "?q=[]", "?q=?", "?q=%20", "?q=%7e", "?q='\"", "?q={}|", "?q=%00", "?q=\\",
    "?Q=%3D%26", "?q=%", "?q=%2", "?%23", "??", "?q=/a/", "?q=%5b%5D", "?q=%F0%9F%98%80", "?q=%ED%A0%80",
    "?q=\u0130", "?q=%C4%B0", "?q=:@!$&'()*+,;=", "?q=%2E%5F%2D", "?q=^`", "?q=<>"};
const std::vector<QString> kFragments = {
    "", "", "", "#", "#Top", "#a#b", "#%41", "#%2F", "#%C3%A9", "#\u00e9", "#a b", "#?x", "#/path/", "#%zz",
    "#[x]", "#!/x", "#%FF", "#%23", "#:@!$&'()*+,;=", "#%7E%2e", "#{}", "#%"};

// Pieces of common addresses, so that most generated ones take the quick way.
const std::vector<QString> kPlainSchemes = {"", "http://", "https://", "HTTPS://", "hTTp://"};
// Empty four times in seven, so most plain addresses have no user part.
const std::vector<QString> kPlainUserInfos = {"", "", "", "", "user@", "u:p@", "U-1.x_~!$&'()*+,;=:@"};
const std::vector<QString> kPlainHosts = {
    "example.com", "WWW.Example.COM", "www.example.com", "www.www.x.org", "sub.www.example.com", "localhost",
    "1a.com", "A-B.C-D.EU", "a--b.com", "x.y", "www", "wWw.Site.Org", "www2.example.com", "de.wikipedia.org"};
// The plain lists leave out forms the QuickWay cases expect to be refused, such as an empty port,
// numeric or bracketed hosts and a %FF or %zz escape in a path.
const std::vector<QString> kPlainPorts = {"", "", "", ":80", ":8080", ":65535", ":0", ":00080", ":1"};
const std::vector<QString> kPlainSegments = {
    "", "/", "//", "/a", "/A/B/", "/a//", "/.", "/./", "/..", "/../x", "/%2F", "/%2f/", "/%41%42", "/%C3%A9",
    "/%c3%a9", "/%E2%82%AC", "/%F0%9F%98%80", "/%25", "/%2525", "/%20", "/+", "/%C4%B0", "/%CE%A3",
    "/%E1%BA%9E", "/%7E", "/~", "/:@!$&'()*+,;=", "/%3F", "/%23", "/%3A", "/%5B", "/Docs", "/PAGE-1",
    "/index.HTML", "/%2e%2E", "/%2F%2F", "/%C2%A0", "/%E3%80%80", "/%5C", "/%F4%8F%BF%BF", "/%EF%BF%BD"};
const std::vector<QString> kPlainQueries = {
    "", "", "?", "?a=1", "?A=B&c=D", "?q=%41", "?q=%2f", "?q=%C3%A9", "?q=%FF", "?q=a+b", "?q=%20", "?q=%7e",
    "?q='", "?Q=%3D%26", "?%23", "??", "?q=/a/", "?q=%5b%5D", "?q=%ED%A0%80", "?q=%00", "?q=:@!$&'()*+,;=",
    "?q=%2E%5F%2D", "?ref=Home&ID=7"};
const std::vector<QString> kPlainFragments = {
    "", "", "", "#", "#Top", "#%41", "#%2F", "#%C3%A9", "#?x", "#/path/", "#!/x", "#%FF", "#%23", "#%7E%2e",
    "#:@!$&'()*+,;="};

// Mostly a plain piece, now and then any piece.
const QString &pick(std::mt19937 &random, const std::vector<QString> &plain, const std::vector<QString> &any)
{
    // Eight equally likely values with 0 choosing `any`, so one piece in eight comes from the full
    // list; for blanks both lists are the same.
    const std::vector<QString> &pieces = std::uniform_int_distribution<int>(0, 7)(random) == 0 ? any : plain;
    // The index range is inclusive, so every list passed in must be non-empty.
    return pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
}

// Addresses made of random pieces, some with one character replaced.
QStringList generatedAddresses(int count)
{
    // A fixed seed, so the generated corpus is the same from run to run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> segmentCount(0, 3);
    std::uniform_int_distribution<int> printable(0x20, 0x7e);
    QStringList addresses;
    for (int i = 0; i < count; ++i) {
        // An address is built as leading blanks, scheme, user info, host and port, then zero to
        // three segments, a query, a fragment and trailing blanks.
        QString address = pick(random, kBlanks, kBlanks) + pick(random, kPlainSchemes, kSchemes)
            + pick(random, kPlainUserInfos, kUserInfos) + pick(random, kPlainHosts, kHosts)
            + pick(random, kPlainPorts, kPorts);
        for (int segments = segmentCount(random); segments > 0; --segments)
            address += pick(random, kPlainSegments, kSegments);
        address += pick(random, kPlainQueries, kQueries) + pick(random, kPlainFragments, kFragments)
            + pick(random, kBlanks, kBlanks);
        // Every seventh address (i = 0, 7, 14, and so on) has one character overwritten with a
        // printable ASCII one, which can break an escape or a delimiter; an empty address is
        // skipped, as its index range would be 0 to -1.
        if (i % 7 == 0 && !address.isEmpty()) {
            const int at = std::uniform_int_distribution<int>(0, int(address.size()) - 1)(random);
            address[at] = QChar(char16_t(printable(random)));
        }
        addresses << address;
    }
    return addresses;
}

// Every address-like text in the files under tests/data.
QStringList fixtureAddresses()
{
    // Static, so the pattern is compiled once. It takes a listed scheme name in any case at a word
    // boundary, then the longest run of characters that are not whitespace, quotes, angle
    // brackets, backslashes, controls or U+FFFD; invalid UTF-8 bytes decode to U+FFFD, so they end
    // an address.
    static const QRegularExpression address(
        QStringLiteral(R"((?i)\b(?:https?|ftp|file|javascript|data|place|about|chrome|mailto):)"
                       R"([^\s"<>\\\x{0}-\x{1f}\x{fffd}]+)"));
    QStringList addresses;
    // Every file under the data folder, including its subfolders.
    QDirIterator files(test::dataPath(QString()), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = QString::fromUtf8(test::readFile(files.next()));
        for (auto match = address.globalMatch(text); match.hasNext();)
            addresses << match.next().captured();
    }
    return addresses;
}

// Checks both ways on each text; returns how many took the quick way.
int expectSameKeys(const QStringList &texts)
{
    int quick = 0;
    int mismatches = 0;
    for (const QString &text : texts) {
        // Both ways are given the trimmed text, since surrounding blanks are part of the generated
        // corpus.
        const QString trimmed = text.trimmed();
        const QString slow = urlkey::byParsing(trimmed);
        // Only texts the quick way accepts are compared; a refusal is never a mismatch, it just
        // goes uncounted.
        if (const std::optional<QString> fast = urlkey::ofPlainWebAddress(trimmed)) {
            ++quick;
            // Only the first 20 mismatches are printed to keep the output short; the count keeps
            // going and is checked below.
            if (*fast != slow && ++mismatches <= 20)
                ADD_FAILURE() << "text: " << text.toStdString() << "\n quick: " << fast->toStdString()
                              << "\n QUrl:  " << slow.toStdString();
        }
        // normalizeURL gets the untrimmed text yet must equal the parse of the trimmed one, so it
        // has to do its own trimming.
        EXPECT_EQ(normalizeURL(text), slow) << text.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
    return quick;
}

TEST(UrlKey, QuickWayAgreesWithQUrlOnGeneratedAddresses)
{
    // With 40000 addresses and the plain pieces chosen seven times in eight, more than a third
    // must take the quick way.
    const QStringList addresses = generatedAddresses(40000);
    const int quick = expectSameKeys(addresses);
    // The corpus must reach the quick way often enough to test it.
    EXPECT_GT(quick, addresses.size() / 3);
}

TEST(UrlKey, QuickWayAgreesWithQUrlOnFixtureAddresses)
{
    const QStringList addresses = fixtureAddresses();
    // Guards against a pattern or data folder that finds almost nothing, where every check would
    // pass vacuously.
    ASSERT_GT(addresses.size(), 20);
    // Fixture addresses are mostly real ones, so more than half must take the quick way.
    EXPECT_GT(expectSameKeys(addresses), addresses.size() / 2);
}

struct QuickCase {
    const char *name;
    QString input;
    bool quick;
    friend void PrintTo(const QuickCase &c, std::ostream *os) { *os << c.name; }
};

class QuickWay : public ::testing::TestWithParam<QuickCase> {};

// Which texts take the quick way: the common ones do, the doubtful ones never.
TEST_P(QuickWay, IsTakenOnlyForPlainAddresses)
{
    // Only whether a key is given is checked here; whether it is right is left to the corpus tests
    // above.
    EXPECT_EQ(urlkey::ofPlainWebAddress(GetParam().input).has_value(), GetParam().quick);
}

// Examples: %zz is not hex, %FF begins no valid UTF-8 sequence, example.com:/ has an empty port
// and #a#b a second hash, so the quick way refuses each; the case names, free of spaces, serve as
// test names.
INSTANTIATE_TEST_SUITE_P(Cases, QuickWay, ::testing::Values(
    QuickCase{"plain", "https://www.example.com/docs/page?q=1#top", true},
    QuickCase{"noScheme", "example.com/a", true},
    QuickCase{"userAndPort", "http://u:p@example.com:8080/", true},
    QuickCase{"escapedUtf8", "https://de.wikipedia.org/wiki/M%C3%BCnchen", true},
    QuickCase{"escapedSlash", "https://example.com/a%2Fb", true},
    QuickCase{"badEscape", "https://example.com/%zz", false},
    QuickCase{"badUtf8", "https://example.com/%FF", false},
    QuickCase{"controlEscape", "https://example.com/%00", false},
    QuickCase{"space", "https://example.com/a b", false},
    QuickCase{"nonAscii", "https://example.com/\u00e9", false},
    QuickCase{"ipv4", "http://127.0.0.1/", false},
    QuickCase{"ipv6", "http://[::1]/", false},
    QuickCase{"idna", "http://xn--nxasmq6b.com/", false},
    QuickCase{"emptyPort", "example.com:/", false},
    QuickCase{"otherScheme", "ftp://example.com/", false},
    QuickCase{"javascript", "javascript:alert(1)", false},
    QuickCase{"twoAts", "https://a@b@example.com/", false},
    QuickCase{"hashInFragment", "https://example.com/#a#b", false}
), [](const auto &info) { return std::string(info.param.name); });

} // namespace
