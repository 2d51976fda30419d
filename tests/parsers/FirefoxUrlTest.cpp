#include "parsers/FirefoxUrl.h"

#include "FirefoxTestProfile.h"
#include "FirefoxUrlCases.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace plovermantle;
using namespace plovermantle::test;

namespace {

TEST(FirefoxUrl, HashIsFirefoxsOwn)
{
    EXPECT_EQ(firefox_url::hash("http://www.example.com"), 0x72262c1a3496);
    EXPECT_EQ(firefox_url::hash("javascript:void(0)"), 61198654169063);
    // Without a ":" among the first 50 bytes only the 32-bit hash remains.
    EXPECT_EQ(firefox_url::hash("no scheme here"), 3962201030);
    EXPECT_LT(firefox_url::hash(QByteArray(60, 'a') + ":b"), qint64(1) << 32);

    const QByteArray head = "https://example.com/" + QByteArray(1480, 'x');
    EXPECT_EQ(firefox_url::hash(head + "tail beyond the hashed bytes"), firefox_url::hash(head));
}

TEST(FirefoxUrl, HashMatchesEveryPlaceFirefoxWrote)
{
    const test::Profile profile;
    SQLite::Database db = profile.open();
    SQLite::Statement places(db, "SELECT url, url_hash FROM moz_places");
    int count = 0;
    while (places.executeStep()) {
        const std::string url = places.getColumn(0).getString();
        EXPECT_EQ(firefox_url::hash(QByteArray::fromStdString(url)), places.getColumn(1).getInt64()) << url;
        ++count;
    }
    EXPECT_EQ(count, 4);
}

class FirefoxStoredUrl : public ::testing::TestWithParam<FirefoxUrlCase> {};

TEST_P(FirefoxStoredUrl, IsWhatFirefoxStores)
{
    const FirefoxUrlCase &c = GetParam();
    const firefox_url::StoredUrl stored = firefox_url::stored(QString::fromUtf16(c.given));
    EXPECT_EQ(stored.text.toStdString(), QString::fromUtf16(c.stored).toStdString());
    EXPECT_EQ(firefox_url::reversedHost(stored.host).toStdString(), QString::fromUtf16(c.reversedHost).toStdString());
    // Firefox's form is its own form.
    const firefox_url::StoredUrl again = firefox_url::stored(stored.text);
    EXPECT_EQ(again.text.toStdString(), stored.text.toStdString());
    EXPECT_EQ(again.host.toStdString(), stored.host.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefoxStoredUrl, ::testing::ValuesIn(firefoxUrlCases()),
                         [](const auto &info) { return std::string(info.param.name); });

struct OriginCase {
    const char *name;
    QString url;
    QString prefix;
    QString host;
    friend void PrintTo(const OriginCase &c, std::ostream *os) { *os << c.name; }
};

class FirefoxOrigin : public ::testing::TestWithParam<OriginCase> {};

// The moz_origins rows Firefox made for these addresses.
TEST_P(FirefoxOrigin, IsFirefoxsKey)
{
    const OriginCase &c = GetParam();
    EXPECT_EQ(firefox_url::originPrefix(c.url).toStdString(), c.prefix.toStdString());
    EXPECT_EQ(firefox_url::originHost(c.url).toStdString(), c.host.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefoxOrigin, ::testing::Values(
    OriginCase{"web", "https://xn--mnchen-3ya.example/stra%C3%9Fe", "https://", "xn--mnchen-3ya.example"},
    OriginCase{"userAndPort", "http://user:password@host.example:8080/p", "http://", "host.example:8080"},
    OriginCase{"ipv6", "http://[::1]:8081/x", "http://", "[::1]:8081"},
    OriginCase{"file", "file:///tmp/x.html", "file://", ""},
    OriginCase{"bookmarklet", "javascript:void(0)", "javascript:", "void(0)"},
    OriginCase{"mail", "mailto:a@b.example", "mailto:", "b.example"},
    OriginCase{"data", "data:text/plain,hi", "data:", "text"}));

} // namespace
