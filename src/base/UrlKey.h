#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The two ways normalizeURL computes a URL key. Only Identifiers.cpp and the
// test that holds them to the same results include this header.
namespace plovermantle::urlkey {

// The key of a trimmed text through a full QUrl parse: the reference
// behaviour, right for every text, but slow.
QString byParsing(const QString &trimmed);

// The key of a trimmed text in the common plain form (printable ASCII, an
// http or https scheme or none, a simple host), computed without QUrl; no
// value for every other text. Where it gives a value, it is byParsing's.
std::optional<QString> ofPlainWebAddress(QStringView trimmed);

} // namespace plovermantle::urlkey
