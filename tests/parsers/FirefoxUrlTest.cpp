#include "parsers/FirefoxUrl.h"

#include "FirefoxTestProfile.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using namespace plovermantle;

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

struct StoredCase {
    const char *name;
    QString url;
    QString stored;
    QString prefix;
    QString host;
    QString reversedHost;
    friend void PrintTo(const StoredCase &c, std::ostream *os) { *os << c.name; }
};

class FirefoxStoredUrl : public ::testing::TestWithParam<StoredCase> {};

TEST_P(FirefoxStoredUrl, GivesFirefoxsForms)
{
    const StoredCase &c = GetParam();
    const QString stored = firefox_url::storedForm(c.url);
    EXPECT_EQ(stored.toStdString(), c.stored.toStdString());
    EXPECT_EQ(firefox_url::originPrefix(stored).toStdString(), c.prefix.toStdString());
    EXPECT_EQ(firefox_url::originHost(stored).toStdString(), c.host.toStdString());
    EXPECT_EQ(firefox_url::reversedHost(stored).toStdString(), c.reversedHost.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirefoxStoredUrl, ::testing::Values(
    StoredCase{"asciiKeptAsItIs", "HTTPS://Example.com/A?b=C#d", "HTTPS://Example.com/A?b=C#d", "HTTPS://",
               "Example.com", "moc.elpmaxe."},
    StoredCase{"unicodeHostAndPath", QString::fromUtf8("https://münchen.example/straße?q=ä"),
               "https://xn--mnchen-3ya.example/stra%C3%9Fe?q=%C3%A4", "https://", "xn--mnchen-3ya.example",
               "elpmaxe.ay3-nehcnm--nx."},
    StoredCase{"space", "https://example.com/a b", "https://example.com/a%20b", "https://", "example.com",
               "moc.elpmaxe."},
    StoredCase{"userAndPort", "http://user:pw@host.example:8080/p?x#y", "http://user:pw@host.example:8080/p?x#y",
               "http://", "host.example:8080", "elpmaxe.tsoh."},
    StoredCase{"noHost", "javascript:alert(1)", "javascript:alert(1)", "javascript:", "alert(1)", "."},
    StoredCase{"noScheme", "example", "example", "", "example", "."}));

} // namespace
