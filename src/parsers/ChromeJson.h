#pragma once

// Shared by the Chrome-family reader and writer only: the one header that
// brings nlohmann/json into the parsers.

#include "parsers/JsonScanner.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace plovermantle::chrome {

using Json = nlohmann::ordered_json;

// The roots of a "Bookmarks" file, in the order they are read and written.
inline const std::array<const char *, 3> kRootKeys = {"bookmark_bar", "other", "synced"};

// Error domain of everything that goes wrong with a Chrome-family file.
inline const QString kErrorDomain = QStringLiteral("ChromeParser");

enum ErrorCode {
    notAnObject = 1,
    cannotRead = 2,
    notJson = 3,
    tooDeep = 4,
    wrongShape = 5,
    cannotWrite = 6,
    beyondChromium = 7,
};

// Chromium loads no file nested 200 levels deep or more; a file nested deeper
// than this never came from a browser and would only exhaust the stack.
constexpr int kMaxNesting = 512;

// The whole file; throws Error when it is missing, unreadable or too large.
QByteArray loadFile(const QString &path);

// Parses the bytes into a document; throws Error for text that is not JSON
// (truncation included) or that nests deeper than kMaxNesting. Invalid UTF-8
// in a string reads as U+FFFD, as in Chromium (see JsonScanner).
Json parseJson(const QByteArray &bytes, const QString &path);

// Runs `handler` over the bytes of `path` (see JsonScanner), turning what
// the scanner refuses into Error: text that is not JSON (truncation
// included) or that nests deeper than kMaxNesting.
template <typename Handler>
void scanFile(const QByteArray &bytes, const QString &path, Handler &handler);

// Writes the document as text to `device`, three spaces to a level, as
// Chromium writes it; false when the device refused a write. Strings must be
// valid UTF-8 (every string of a parsed document and of a QString is).
bool writePrettyText(const Json &document, QIODevice &device);

// A WebKit time (microseconds since 1601-01-01 UTC, as decimal text); the
// current time when the text is not a plain 64-bit integer.
QDateTime webKitToDate(std::string_view text);

// A signed 64-bit decimal: an optional "+" or "-", then digits only.
std::optional<qint64> parseInt64(std::string_view text);

// The WebKit text of a point in time.
QString dateToWebKit(const QDateTime &time);

// UTF-8 text from the file as every reader takes a text (see browserText).
QString textOf(std::string_view utf8);

[[noreturn]] void failScan(const QString &path, const QByteArray &bytes, const JsonScanError &error);

template <typename Handler>
void scanFile(const QByteArray &bytes, const QString &path, Handler &handler)
{
    try {
        scanJson(std::string_view(bytes.constData(), size_t(bytes.size())), handler, kMaxNesting);
    } catch (const JsonScanError &error) {
        failScan(path, bytes, error);
    }
}

} // namespace plovermantle::chrome
