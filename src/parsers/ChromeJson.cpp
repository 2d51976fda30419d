/*
 * Chrome-family JSON plumbing: loading a file whole, turning the scanner's events into an nlohmann
 * document, writing a document back in Chromium's three-space layout, and converting WebKit times.
 * parseJson runs scanFile with a DocumentBuilder. The builder stacks finished values and keys flat
 * and builds each object or array from its slice of the stack only when that container closes.
 * writePrettyText walks the document with PrettyWriter, which sends its text to the device in
 * pieces of about 64 KiB. failScan turns a scanner refusal into Error, placing a syntax error at a
 * byte-counted line and column.
 */
#include "parsers/ChromeJson.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "base/RegularFile.h"
#include "models/Identifiers.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace plovermantle::chrome {

namespace {

// Milliseconds from 1601-01-01 to 1970-01-01 (both UTC).
constexpr qint64 kWebKitEpochOffsetMs = 11'644'473'600'000;

// Builds the document with each object and array filled once, at its end:
// much less allocation than inserting member by member.
class DocumentBuilder {
public:
    // Valid only once the scan has closed the top value, when the stack holds that one value.
    Json take() { return std::move(m_values.front()); }

    void null() { m_values.emplace_back(); }
    void boolean(bool value) { m_values.emplace_back(value); }
    void string(std::string_view value) { m_values.emplace_back(std::string(value)); }
    void key(std::string_view key) { m_keys.emplace_back(key); }
    void startObject() { open(); }
    void startArray() { open(); }

    // As nlohmann's own parser reads numbers, so they are written back alike:
    // integers that fit 64 bits as integers, everything else as a double.
    void number(std::string_view text)
    {
        const char *first = text.data();
        const char *last = first + text.size();
        // Text with no fraction or exponent is tried as an integer: signed when it starts with
        // '-', unsigned otherwise, so values up to 2^64-1 stay exact. One that overflows its type
        // falls through to a double, so "18446744073709551616" and "-9223372036854775809" both
        // read as doubles.
        if (text.find_first_of(".eE") == std::string_view::npos) {
            if (text.front() == '-') {
                std::int64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    m_values.emplace_back(value);
                    return;
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    m_values.emplace_back(value);
                    return;
                }
            }
        }
        double value = 0;
        std::from_chars(first, last, value); // the scanner checked the range
        m_values.emplace_back(value);
    }

    void endObject()
    {
        // The container's values start at open.firstValue and, for an object, its keys start at
        // open.firstKey; they pair one to one in order.
        const Open open = close();
        Json object = Json::object();
        auto &members = *object.get_ptr<Json::object_t *>();
        members.reserve(m_values.size() - open.firstValue);
        // emplace leaves an existing key where it is, so a duplicate key keeps the place of its
        // first occurrence and the value of its last.
        for (size_t v = open.firstValue, k = open.firstKey; v < m_values.size(); ++v, ++k)
            members.emplace(std::move(m_keys[k]), Json()).first->second = std::move(m_values[v]); // last one wins
        // The slice gives way to the one finished container, which becomes a single value in its
        // parent's slice.
        m_values.resize(open.firstValue);
        m_keys.resize(open.firstKey);
        m_values.push_back(std::move(object));
    }

    void endArray()
    {
        const Open open = close();
        Json array = Json::array();
        auto &elements = *array.get_ptr<Json::array_t *>();
        elements.reserve(m_values.size() - open.firstValue);
        std::move(m_values.begin() + qsizetype(open.firstValue), m_values.end(), std::back_inserter(elements));
        m_values.resize(open.firstValue);
        m_values.push_back(std::move(array));
    }

private:
    // Where an open container's values and keys begin in the flat stacks.
    struct Open {
        size_t firstValue;
        size_t firstKey;
    };

    void open() { m_open.push_back({m_values.size(), m_keys.size()}); }

    Open close()
    {
        const Open open = m_open.back();
        m_open.pop_back();
        return open;
    }

    std::vector<Json> m_values; // the values of every open container, in order
    std::vector<std::string> m_keys;
    std::vector<Open> m_open;
};

// Writes a document the way nlohmann's dump(3) does, byte for byte, in a
// fraction of its time: plain appends to a small buffer that goes to the
// device whenever it fills, so no copy of the whole text is ever held.
class PrettyWriter {
public:
    // flushIfFull runs only after a whole member or element, so the buffer can run past kChunk by
    // what one of them adds; the extra quarter is headroom for that.
    explicit PrettyWriter(QIODevice &device) : m_device(device) { m_out.reserve(kChunk + kChunk / 4); }

    bool run(const Json &document)
    {
        write(document, 0);
        flush();
        return !m_failed;
    }

private:
    static constexpr int kIndent = 3;
    static constexpr size_t kChunk = 64 * 1024;

    void flush()
    {
        // After the first refused write nothing more reaches the device. The buffer is still
        // cleared, so memory stays bounded, and run() reports the failure.
        if (!m_failed && !m_out.empty())
            m_failed = m_device.write(m_out.data(), qint64(m_out.size())) != qint64(m_out.size());
        m_out.clear();
    }

    void flushIfFull()
    {
        if (m_out.size() >= kChunk)
            flush();
    }

    void newLine(int depth)
    {
        // A line break and the indentation of the deepest level a document
        // may have, of which each line takes what it needs.
        static const std::string breakAndIndent = '\n' + std::string(size_t(kMaxNesting * kIndent), ' ');
        // Takes the newline plus 3 spaces per level from the shared string, so depth 2 gives '\n'
        // and six spaces. Depth is capped at kMaxNesting, as deep as the string reaches.
        m_out.append(breakAndIndent, 0, 1 + size_t(std::min(depth, kMaxNesting) * kIndent));
    }

    void write(const Json &value, int depth)
    {
        switch (value.type()) {
        case Json::value_t::object: {
            const auto &members = *value.get_ptr<const Json::object_t *>();
            if (members.empty()) {
                m_out += "{}";
                return;
            }
            m_out += '{';
            bool first = true;
            for (const auto &[key, member] : members) {
                // Members are separated by ",", then a newline and the indent of depth + 1. The
                // closing brace goes back to the container's own depth, and empty containers stay
                // on one line.
                if (!first)
                    m_out += ',';
                first = false;
                newLine(depth + 1);
                writeString(key);
                m_out += ": ";
                write(member, depth + 1);
                flushIfFull();
            }
            newLine(depth);
            m_out += '}';
            return;
        }
        case Json::value_t::array: {
            const auto &elements = *value.get_ptr<const Json::array_t *>();
            if (elements.empty()) {
                m_out += "[]";
                return;
            }
            m_out += '[';
            bool first = true;
            for (const Json &element : elements) {
                if (!first)
                    m_out += ',';
                first = false;
                newLine(depth + 1);
                write(element, depth + 1);
                flushIfFull();
            }
            newLine(depth);
            m_out += ']';
            return;
        }
        case Json::value_t::string:
            writeString(*value.get_ptr<const std::string *>());
            return;
        case Json::value_t::number_integer:
            writeNumber(*value.get_ptr<const Json::number_integer_t *>());
            return;
        case Json::value_t::number_unsigned:
            writeNumber(*value.get_ptr<const Json::number_unsigned_t *>());
            return;
        default:
            // null, booleans and doubles, whose exact spelling is nlohmann's.
            m_out += value.dump();
            return;
        }
    }

    template <typename Number>
    void writeNumber(Number number)
    {
        // 24 chars hold the longest 64-bit value: the 20 digits of 2^64-1, or
        // "-9223372036854775808" with its sign.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        m_out.append(digits, end);
    }

    void writeString(const std::string &text)
    {
        m_out += '"';
        // plainFrom marks the start of the run of bytes not yet copied. Each run goes out in one
        // append just before the escape that ends it, and the last run goes out after the loop.
        size_t plainFrom = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            // Whole 8-byte blocks that hasJsonSpecialByte passes are skipped without a look at
            // each byte.
            while (text.size() - i >= 8 && !hasJsonSpecialByte(text.data() + i))
                i += 8;
            if (i == text.size())
                break;
            const auto c = static_cast<unsigned char>(text[i]);
            // Bytes from 0x20 up pass unchanged, every byte of a multi-byte UTF-8 sequence
            // included; only the quote and the backslash are escaped.
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            m_out.append(text, plainFrom, i - plainFrom);
            plainFrom = i + 1;
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                m_out += "\\u00";
                m_out += hex[c >> 4];
                m_out += hex[c & 0xF];
            }
            }
        }
        m_out.append(text, plainFrom, text.size() - plainFrom);
        m_out += '"';
    }

    QIODevice &m_device;
    std::string m_out;
    bool m_failed = false;
};

} // namespace

QByteArray loadFile(const QString &path)
{
    QString error;
    std::optional<QByteArray> bytes = RegularFile::readWhole(path, error);
    // readWhole gives no bytes on failure and puts its reason in `error`, which becomes part of
    // the message.
    if (!bytes)
        throw Error(kErrorDomain, cannotRead, QStringLiteral("Cannot read %1: %2").arg(path, error));
    return std::move(*bytes);
}

Json parseJson(const QByteArray &bytes, const QString &path)
{
    DocumentBuilder builder;
    scanFile(bytes, path, builder);
    return builder.take();
}

bool writePrettyText(const Json &document, QIODevice &device)
{
    return PrettyWriter(device).run(document);
}

void failScan(const QString &path, const QByteArray &bytes, const JsonScanError &error)
{
    // Too-deep nesting gets its own code and message, with no position.
    if (error.kind() == JsonScanError::Kind::tooDeep)
        throw Error(kErrorDomain, tooDeep,
                    QStringLiteral("%1 is not a bookmarks file: it nests deeper than %2 levels").arg(path).arg(kMaxNesting));
    // Lines and columns count bytes, as an editor showing the file would.
    const QByteArrayView before = QByteArrayView(bytes).first(qsizetype(error.offset()));
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = before.size() - (before.lastIndexOf('\n') + 1) + 1;
    throw Error(kErrorDomain, notJson,
                QStringLiteral("%1 is not valid JSON: %2 at line %3, column %4")
                    .arg(path, QString::fromUtf8(error.what()))
                    .arg(line)
                    .arg(column));
}

std::optional<qint64> parseInt64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign is not a number.
    if (text.empty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one value more.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Refuses before value * 10 − digit could fall below the minimum. The division truncates
        // towards zero, which for these negative numbers is exactly the bound. Leading zeros are
        // accepted.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // Only the minimum has no positive counterpart, so "9223372036854775808" is refused while
    // "-9223372036854775808" reads.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

QDateTime webKitToDate(std::string_view text)
{
    const std::optional<qint64> micros = parseInt64(text);
    // A text parseInt64 refuses, such as "12.5" or "1e6", yields the current time rather than a
    // failure.
    if (!micros)
        return now();
    // Floor division, so times before 1601 round the same way as after it.
    qint64 millis = *micros / 1000;
    // Example: -1500 µs gives -1 by C++ division with a remainder of -500, so millis becomes -2,
    // the millisecond the time lies in.
    if (*micros % 1000 < 0)
        --millis;
    return QDateTime::fromMSecsSinceEpoch(millis - kWebKitEpochOffsetMs, Qt::UTC);
}

QString dateToWebKit(const QDateTime &time)
{
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 millis = time.toMSecsSinceEpoch();
    qint64 sinceWebKitEpoch = 0;
    qint64 micros = 0;
    // Example: 1970-01-01T00:00Z gives 11644473600000 ms and so "11644473600000000".
    // Sub-millisecond precision is never written. A time whose microseconds overflow 64 bits is
    // clamped to the extreme on its side.
    if (__builtin_add_overflow(millis, kWebKitEpochOffsetMs, &sinceWebKitEpoch)
        || __builtin_mul_overflow(sinceWebKitEpoch, qint64(1000), &micros))
        micros = millis < 0 ? lowest : highest;
    return QString::number(micros);
}

QString textOf(std::string_view utf8)
{
    return browserText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

} // namespace plovermantle::chrome
