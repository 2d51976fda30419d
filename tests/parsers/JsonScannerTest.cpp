// The Chrome-family files are scanned and written by our own JSON code; it
// must accept exactly what nlohmann's strict parser accepts, build the same
// document, and write it back byte for byte as nlohmann's dump(3) would.
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/ChromeJson.h"
#include "parsers/JsonScanner.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace plovermantle;
using chrome::Json;

namespace {

// Accepts everything the scanner reports.
struct Ignore {
    void null() {}
    void boolean(bool) {}
    void number(std::string_view) {}
    void string(std::string_view) {}
    void key(std::string_view) {}
    void startObject() {}
    void endObject() {}
    void startArray() {}
    void endArray() {}
};

std::string prettyText(const Json &document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(chrome::writePrettyText(document, buffer));
    return buffer.data().toStdString();
}

bool scannerAccepts(const std::string &text)
{
    Ignore ignore;
    try {
        scanJson(text, ignore, chrome::kMaxNesting);
        return true;
    } catch (const JsonScanError &) {
        return false;
    }
}

// Compares the scanner and the document built on it with nlohmann on one text.
void expectSameAsNlohmann(const std::string &text)
{
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 200)));
    const bool expected = Json::accept(text);
    ASSERT_EQ(scannerAccepts(text), expected);
    if (!expected)
        return;
    const Json reference = Json::parse(text);
    const Json ours = chrome::parseJson(QByteArray::fromStdString(text), QStringLiteral("doc"));
    ASSERT_EQ(ours, reference);
    EXPECT_EQ(prettyText(ours), reference.dump(3));
}

TEST(JsonScanner, AgreesWithNlohmannOnEdgeCases)
{
    const std::vector<std::string> texts = {
        "", " ", "{}", "[]", "[ ]", "{ }", "0", "-0", "01", "-", "1.", ".5", "1e", "1e+", "1E-2", "-1.5e300",
        "1e400", "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
        "true", "tru", "nulll", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"a\":1 \"b\":2}",
        "[1] [2]", "[1]x", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\"\\u0000\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"",
        "\"\\ude00\"", "\"\\ud83dx\"", "\"\\u12\"", "\"\\x\"", "\"a\tb\"", "\"a\x1f\"", "\"\x7f\"",
        "\"\xC3\xA9\"", "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
        "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\"", "\"\xE2\x82\"", "\"\xFF\"", "[\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"]",
        "{\"a\":1,\"a\":2}", "{\"k\":{\"\":[null,true,false,0.5,-7,\"x\"]}}", "[[[[]]]]", "\"unterminated",
        "[\"12345678\\\"12345678\"]", "\r\n\t[\r\n]\t", "[1\v]",
    };
    for (const std::string &text : texts)
        expectSameAsNlohmann(text);
}

// Random damage to a real Chromium file: every variant is judged alike.
TEST(JsonScanner, AgreesWithNlohmannOnDamagedBookmarkFiles)
{
    const std::string original = test::readFile(test::dataPath("chromium/Bookmarks.json")).toStdString();
    const std::string pieces[] = {"\"", "\\", "\\u", "{", "}", "[", "]", ",", ":", "\xC3", "\xA9", "\xF0\x9F",
                                  "\x01", " ", "e", "-", "0", "null", "\\ud800"};
    std::mt19937 random(20261214);
    for (int round = 0; round < 1500; ++round) {
        std::string text = original;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text.erase(at, 1 + random() % 4);
                break;
            case 1:
                text.insert(at, pieces[random() % std::size(pieces)]);
                break;
            default:
                text[at] = char(random() % 256);
            }
        }
        expectSameAsNlohmann(text);
        if (HasFatalFailure())
            return;
    }
}

TEST(JsonScanner, WritesLikeNlohmann)
{
    expectSameAsNlohmann(test::readFile(test::dataPath("chromium/Bookmarks.json")).toStdString());
    Json document = Json::object();
    document["text"] = std::string("quote \" slash \\ controls \x01\x1f\b\f\n\r\t del \x7f \xC3\xA9 \xF0\x9F\x98\x80");
    document["numbers"] = Json::array({0, -1, std::uint64_t(18446744073709551615ULL), 1.5, 1e300, -0.0, 100.0});
    document["empty"] = Json::object({{"a", Json::array()}, {"b", Json::object()}, {"c", nullptr}, {"d", false}});
    EXPECT_EQ(prettyText(document), document.dump(3));

    // Long texts go out in pieces; a full disk fails the write.
    Json list = Json::array();
    for (int i = 0; i < 20000; ++i)
        list.push_back({{"entry", i}, {"name", "entry number " + std::to_string(i)}});
    EXPECT_EQ(prettyText(list), list.dump(3));
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(chrome::writePrettyText(list, full));
}

TEST(JsonScanner, ErrorsSayWhereTheTextWentWrong)
{
    try {
        chrome::parseJson("{\n  \"a\": 1,\n  \"b\" 2\n}", QStringLiteral("Bookmarks"));
        FAIL() << "accepted";
    } catch (const Error &error) {
        EXPECT_EQ(error.description(), "Bookmarks is not valid JSON: expected ':' after a key at line 3, column 7");
    }
}

} // namespace
