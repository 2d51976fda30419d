#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plovermantle {

// Why a text is not acceptable JSON, and at which byte it was found.
class JsonScanError : public std::runtime_error {
public:
    enum class Kind { syntax, tooDeep };

    JsonScanError(Kind kind, const std::string &what, std::size_t offset)
        : std::runtime_error(what), m_kind(kind), m_offset(offset)
    {
    }

    Kind kind() const { return m_kind; }
    std::size_t offset() const { return m_offset; }

private:
    Kind m_kind;
    std::size_t m_offset;
};

// Whether any of the eight bytes at `text` is one a JSON string cannot hold
// as it is, or that needs a closer look: '"', '\\', a control character or a
// byte of a multi-byte sequence. Lets plain runs of text pass eight at a time.
inline bool hasJsonSpecialByte(const char *text)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t word;
    std::memcpy(&word, text, 8);
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return (hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & highs)
            | (word & highs))
        != 0;
}

// A strict JSON scanner over UTF-8 text in memory that reports what it meets
// to a handler, in document order, without building anything itself:
//
//   startObject() endObject() startArray() endArray()
//   key(std::string_view)  string(std::string_view)  number(std::string_view)
//   boolean(bool)  null()
//
// Keys and strings arrive with their escapes undone and each invalid UTF-8
// sequence replaced by U+FFFD, as Chromium reads them: one for the longest
// start of a valid sequence, else one for each byte. A view points into the
// scanned text when the string needed neither, else into a buffer that the
// next event reuses. A number arrives as its text, already checked against
// the JSON grammar and a double's range. Anything that is not one JSON value
// (a byte outside a string that JSON has no place for, a lone surrogate
// escape, a control character in a string, a number out of range, text after
// the value, truncation) or that nests deeper than `maxNesting` throws
// JsonScanError. One leading UTF-8 byte order mark is skipped. The nesting
// is followed on a stack of its own, so no input can exhaust the call stack.
template <typename Handler>
class JsonScanner {
public:
    JsonScanner(std::string_view text, Handler &handler, int maxNesting)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_handler(handler),
          m_maxNesting(std::size_t(maxNesting))
    {
    }

    void run()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        for (;;)
            if (value() && !afterValue())
                break;
        skipSpace();
        if (m_p != m_end)
            fail("unexpected text after the end of the document");
    }

private:
    enum class Open : std::uint8_t { object, array };

    // One value. False when it opened a container that holds something: the
    // scanner then stands before its first element's value, which the loop
    // in run() scans next, so the call stack never grows with the nesting.
    bool value()
    {
        skipSpace();
        if (m_p == m_end)
            fail("unexpected end of the text where a value was expected");
        switch (*m_p) {
        case '{':
            open(Open::object);
            m_handler.startObject();
            ++m_p;
            skipSpace();
            if (m_p != m_end && *m_p == '}') {
                ++m_p;
                close();
                return true;
            }
            member();
            return false;
        case '[':
            open(Open::array);
            m_handler.startArray();
            ++m_p;
            skipSpace();
            if (m_p != m_end && *m_p == ']') {
                ++m_p;
                close();
                return true;
            }
            return false;
        case '"':
            m_handler.string(string());
            return true;
        case 't':
            literal("true");
            m_handler.boolean(true);
            return true;
        case 'f':
            literal("false");
            m_handler.boolean(false);
            return true;
        case 'n':
            literal("null");
            m_handler.null();
            return true;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) {
                m_handler.number(number());
                return true;
            }
            fail("unexpected character where a value was expected");
        }
    }

    // After a complete value: closes what ends here and moves on to the next
    // member or element. False once the outermost value is complete.
    bool afterValue()
    {
        for (;;) {
            if (m_open.empty())
                return false;
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of the text");
            const char c = *m_p++;
            if (m_open.back() == Open::object) {
                if (c == ',') {
                    member();
                    return true;
                }
                if (c != '}')
                    fail("expected ',' or '}'", m_p - 1);
            } else {
                if (c == ',')
                    return true;
                if (c != ']')
                    fail("expected ',' or ']'", m_p - 1);
            }
            close();
        }
    }

    void open(Open kind)
    {
        if (m_open.size() >= m_maxNesting)
            throw JsonScanError(JsonScanError::Kind::tooDeep, "the text nests too deeply", offset(m_p));
        m_open.push_back(kind);
    }

    void close()
    {
        const Open kind = m_open.back();
        m_open.pop_back();
        if (kind == Open::object)
            m_handler.endObject();
        else
            m_handler.endArray();
    }

    // A key and its colon.
    void member()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"')
            fail("expected a key in double quotes");
        m_handler.key(string());
        skipSpace();
        if (m_p == m_end || *m_p != ':')
            fail("expected ':' after a key");
        ++m_p;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    void literal(std::string_view word)
    {
        if (std::size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            fail("unexpected character where a value was expected");
        m_p += word.size();
    }

    std::string_view number()
    {
        const char *start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p != m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            fail("invalid number");
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                fail("invalid number: no digit after '.'");
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                fail("invalid number: no digit in the exponent");
        }
        // As nlohmann's parser does, a number beyond a double's range is not
        // taken (it would come back as something else).
        double value = 0;
        if (std::from_chars(start, m_p, value).ec == std::errc::result_out_of_range)
            fail("number out of range", start);
        return {start, std::size_t(m_p - start)};
    }

    bool digits()
    {
        const char *start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    // The string that starts at the quote under m_p; m_p ends after it.
    std::string_view string()
    {
        const char *start = ++m_p;
        bool rewritten = false; // its text is in the scratch buffer
        const auto rewrite = [&] {
            if (!rewritten) {
                m_scratch.clear();
                rewritten = true;
            }
            m_scratch.append(start, m_p);
        };
        for (;;) {
            while (m_end - m_p >= 8 && !hasJsonSpecialByte(m_p))
                m_p += 8;
            if (m_p == m_end)
                fail("unexpected end of the text in a string", start - 1);
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                std::string_view result;
                if (rewritten) {
                    m_scratch.append(start, m_p);
                    result = m_scratch;
                } else {
                    result = {start, std::size_t(m_p - start)};
                }
                ++m_p;
                return result;
            }
            if (c == '\\') {
                rewrite();
                escape();
                start = m_p;
            } else if (c < 0x20) {
                fail("control character in a string");
            } else if (c >= 0x80) {
                std::size_t invalid = 0;
                if (const std::size_t length = utf8Length(invalid)) {
                    m_p += length;
                } else {
                    rewrite();
                    m_scratch += "\xEF\xBF\xBD";
                    m_p += invalid;
                    start = m_p;
                }
            } else {
                ++m_p;
            }
        }
    }

    // The escape under m_p, appended to the scratch buffer.
    void escape()
    {
        const char *at = m_p++;
        if (m_p == m_end)
            fail("unexpected end of the text in a string", at);
        const char c = *m_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_scratch += c;
            return;
        case 'b':
            m_scratch += '\b';
            return;
        case 'f':
            m_scratch += '\f';
            return;
        case 'n':
            m_scratch += '\n';
            return;
        case 'r':
            m_scratch += '\r';
            return;
        case 't':
            m_scratch += '\t';
            return;
        case 'u':
            break;
        default:
            fail("invalid escape in a string", at);
        }
        std::uint32_t code = hex4(at);
        if (code >= 0xDC00 && code <= 0xDFFF)
            fail("a low surrogate escape without a high one before it", at);
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                fail("a high surrogate escape without a low one after it", at);
            m_p += 2;
            const std::uint32_t low = hex4(at);
            if (low < 0xDC00 || low > 0xDFFF)
                fail("a high surrogate escape without a low one after it", at);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(code);
    }

    std::uint32_t hex4(const char *escapeStart)
    {
        if (m_end - m_p < 4)
            fail("unexpected end of the text in a string", escapeStart);
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            std::uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = std::uint32_t(c - 'A' + 10);
            else
                fail("invalid \\u escape in a string", escapeStart);
            code = code << 4 | digit;
        }
        return code;
    }

    void appendUtf8(std::uint32_t code)
    {
        if (code < 0x80) {
            m_scratch += char(code);
        } else if (code < 0x800) {
            m_scratch += char(0xC0 | code >> 6);
            m_scratch += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_scratch += char(0xE0 | code >> 12);
            m_scratch += char(0x80 | (code >> 6 & 0x3F));
            m_scratch += char(0x80 | (code & 0x3F));
        } else {
            m_scratch += char(0xF0 | code >> 18);
            m_scratch += char(0x80 | (code >> 12 & 0x3F));
            m_scratch += char(0x80 | (code >> 6 & 0x3F));
            m_scratch += char(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence under m_p (RFC 3629: no
    // overlong forms, no surrogates, nothing above U+10FFFF), or 0 when there
    // is none; then `invalid` is the length of the longest start of one under
    // m_p, or 1 when not even its first byte starts one.
    std::size_t utf8Length(std::size_t &invalid) const
    {
        const auto at = [&](std::ptrdiff_t i) {
            return m_p + i < m_end ? static_cast<unsigned char>(m_p[i]) : 0u;
        };
        const auto within = [](unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; };
        const unsigned lead = at(0);
        // The length its first byte gives, and the range of its second byte.
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (within(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (within(lead, 0xE0, 0xEF)) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (within(lead, 0xF0, 0xF4)) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        }
        std::size_t valid = 1;
        if (length > 0 && within(at(1), low, high)) {
            valid = 2;
            while (valid < length && within(at(std::ptrdiff_t(valid)), 0x80, 0xBF))
                ++valid;
        }
        if (length > 0 && valid == length)
            return length;
        invalid = valid;
        return 0;
    }

    std::size_t offset(const char *at) const { return std::size_t(at - m_begin); }

    [[noreturn]] void fail(const char *what) const { fail(what, m_p); }

    [[noreturn]] void fail(const char *what, const char *at) const
    {
        throw JsonScanError(JsonScanError::Kind::syntax, what, offset(at));
    }

    const char *const m_begin;
    const char *m_p;
    const char *const m_end;
    Handler &m_handler;
    const std::size_t m_maxNesting;
    std::vector<Open> m_open;
    std::string m_scratch;
};

// Scans `text` as one JSON value, reporting it to `handler`.
template <typename Handler>
void scanJson(std::string_view text, Handler &handler, int maxNesting)
{
    JsonScanner<Handler>(text, handler, maxNesting).run();
}

} // namespace plovermantle
