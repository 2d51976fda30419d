#include "parsers/ChromeJson.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/Identifiers.h"

#include <QFile>

#include <limits>

namespace plovermantle::chrome {

namespace {

// A "Bookmarks" file of a hundred thousand entries is a few tens of MB;
// anything far beyond that is not a bookmark file and is not loaded.
constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;

// Milliseconds from 1601-01-01 to 1970-01-01 (both UTC).
constexpr qint64 kWebKitEpochOffsetMs = 11'644'473'600'000;

// Builds the document with each object and array filled once, at its end:
// much less allocation than inserting member by member, and the nesting is
// checked as the parser goes.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit DocumentBuilder(const QString &path) : m_path(path) {}

    Json take() { return std::move(m_values.front()); }

    bool null() override { return put(Json()); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) override { return put(Json(value)); }
    bool string(string_t &value) override { return put(Json(std::move(value))); }
    bool binary(binary_t &value) override { return put(Json::binary(value)); }
    bool key(string_t &key) override
    {
        m_keys.push_back(std::move(key));
        return true;
    }

    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }

    bool end_object() override
    {
        const Open open = close();
        Json object = Json::object();
        auto &members = *object.get_ptr<Json::object_t *>();
        members.reserve(m_values.size() - open.firstValue);
        for (size_t v = open.firstValue, k = open.firstKey; v < m_values.size(); ++v, ++k)
            members.emplace(std::move(m_keys[k]), Json()).first->second = std::move(m_values[v]); // last one wins
        m_values.resize(open.firstValue);
        m_keys.resize(open.firstKey);
        return put(std::move(object));
    }

    bool end_array() override
    {
        const Open open = close();
        Json array = Json::array();
        auto &elements = *array.get_ptr<Json::array_t *>();
        elements.reserve(m_values.size() - open.firstValue);
        std::move(m_values.begin() + qsizetype(open.firstValue), m_values.end(), std::back_inserter(elements));
        m_values.resize(open.firstValue);
        return put(std::move(array));
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        failNotJson(m_path, error);
    }

private:
    struct Open {
        size_t firstValue;
        size_t firstKey;
    };

    bool put(Json &&value)
    {
        m_values.push_back(std::move(value));
        return true;
    }

    bool open()
    {
        if (int(m_open.size()) >= kMaxNesting)
            failTooDeep(m_path);
        m_open.push_back({m_values.size(), m_keys.size()});
        return true;
    }

    Open close()
    {
        const Open open = m_open.back();
        m_open.pop_back();
        return open;
    }

    const QString &m_path;
    std::vector<Json> m_values; // the values of every open container, in order
    std::vector<std::string> m_keys;
    std::vector<Open> m_open;
};

} // namespace

QByteArray loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(kErrorDomain, cannotRead,
                    QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileSize)
        throw Error(kErrorDomain, cannotRead,
                    QStringLiteral("Cannot read %1: the file is too large (%2 bytes)").arg(path).arg(file.size()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(kErrorDomain, cannotRead,
                    QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

Json parseJson(const QByteArray &bytes, const QString &path)
{
    DocumentBuilder builder(path);
    Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    return builder.take();
}

void failNotJson(const QString &path, const nlohmann::json::exception &error)
{
    throw Error(kErrorDomain, notJson, QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromUtf8(error.what())));
}

void failTooDeep(const QString &path)
{
    throw Error(kErrorDomain, tooDeep,
                QStringLiteral("%1 is not a bookmarks file: it nests deeper than %2 levels").arg(path).arg(kMaxNesting));
}

std::optional<qint64> parseInt64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one value more.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

QDateTime webKitToDate(std::string_view text)
{
    const std::optional<qint64> micros = parseInt64(text);
    if (!micros)
        return now();
    // Floor division, so times before 1601 round the same way as after it.
    qint64 millis = *micros / 1000;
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
    if (__builtin_add_overflow(millis, kWebKitEpochOffsetMs, &sinceWebKitEpoch)
        || __builtin_mul_overflow(sinceWebKitEpoch, qint64(1000), &micros))
        micros = millis < 0 ? lowest : highest;
    return QString::number(micros);
}

QString textOf(const std::string &utf8)
{
    return nfc(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

} // namespace plovermantle::chrome
