#pragma once

#include <QByteArray>
#include <QString>

namespace plovermantle {

// How Firefox itself stores and indexes an address in places.sqlite. A place
// written from outside must carry the same values, or Firefox never finds it.
namespace firefox_url {

// The address in Firefox's stored form: an address of printable ASCII stays
// as it is; any other is re-encoded (punycode host, UTF-8 percent-encoding).
QString storedForm(const QString &url);

// Firefox's `url_hash` of a stored address (its UTF-8 bytes).
qint64 hash(const QByteArray &url);

// The `moz_origins` key of a stored address: the scheme, ":" and a following
// "//"; then host and port without user information.
QString originPrefix(const QString &url);
QString originHost(const QString &url);

// `moz_places.rev_host`: the host, characters reversed, followed by ".".
QString reversedHost(const QString &url);

} // namespace firefox_url

} // namespace plovermantle
