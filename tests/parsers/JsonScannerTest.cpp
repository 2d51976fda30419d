// The Chrome-family files are scanned and written by our own JSON code; it
// must accept exactly what nlohmann's strict parser accepts once invalid
// UTF-8 is replaced as Chromium replaces it, build the same document, and
// write it back byte for byte as nlohmann's dump(3) would.
#include "TestSupport.h"
#include "base/Error.h"
#include "parsers/ChromeJson.h"
#include "parsers/JsonScanner.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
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

// The text with each maximal start of an ill-formed UTF-8 sequence (or else
// each byte) replaced by U+FFFD, as Unicode recommends and Chromium reads
// it; the well-formed sequences by their first byte are those of table 3-7
// of the Unicode standard.
std::string replacedAsInChromium(const std::string &text)
{
    struct Form {
        unsigned first, last, secondLow, secondHigh;
        size_t length;
    };
    static const Form forms[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
                                 {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                                 {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
    const auto byte = [&](size_t i) { return i < text.size() ? unsigned(static_cast<unsigned char>(text[i])) : 0u; };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (byte(i) < 0x80) {
            out += text[i++];
            continue;
        }
        const Form *form = std::find_if(std::begin(forms), std::end(forms),
                                        [&](const Form &f) { return byte(i) >= f.first && byte(i) <= f.last; });
        size_t valid = 1;
        if (form != std::end(forms) && byte(i + 1) >= form->secondLow && byte(i + 1) <= form->secondHigh) {
            valid = 2;
            while (valid < form->length && byte(i + valid) >= 0x80 && byte(i + valid) <= 0xBF)
                ++valid;
        }
        if (form != std::end(forms) && valid == form->length)
            out.append(text, i, valid);
        else
            out += "\xEF\xBF\xBD";
        i += valid;
    }
    return out;
}

// Compares the scanner and the document built on it with nlohmann on one text.
void expectSameAsNlohmann(const std::string &text)
{
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 200)));
    const std::string replaced = replacedAsInChromium(text);
    const bool expected = Json::accept(replaced);
    ASSERT_EQ(scannerAccepts(text), expected);
    if (!expected)
        return;
    const Json reference = Json::parse(replaced);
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
        "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\"", "\"\xE2\x82\"", "\"\xFF\"", "\xFF", "[\xC3\xA9]",
        "{\"\xC3\":1}", "\"\\u00e9\xE2\x82\"", "\"\xE2\x82\\\"\"", "[\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"]",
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
