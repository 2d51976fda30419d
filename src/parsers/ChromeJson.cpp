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

// Finds the deepest nesting of arrays and objects without parsing, so that a
// hostile file is refused before anything recursive touches it.
bool nestsDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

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
    if (nestsDeeperThan(bytes, kMaxNesting))
        throw Error(kErrorDomain, tooDeep,
                    QStringLiteral("%1 is not a bookmarks file: it nests deeper than %2 levels").arg(path).arg(kMaxNesting));
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception &e) {
        throw Error(kErrorDomain, notJson,
                    QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromUtf8(e.what())));
    }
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

QString textOf(const Json &value)
{
    const auto &text = value.get_ref<const std::string &>();
    return nfc(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

} // namespace plovermantle::chrome
