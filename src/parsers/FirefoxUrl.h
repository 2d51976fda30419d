#pragma once

#include <QByteArray>
#include <QString>

namespace plovermantle {

// How Firefox itself stores and indexes an address in places.sqlite. A place
// written from outside must carry the same values, or Firefox never finds it.
namespace firefox_url {

// An address as Firefox keeps it.
struct StoredUrl {
    // What Firefox's URL parser gives (scheme and host lower-cased, default
    // port left out, dot segments resolved, Firefox's percent-encoding, a
    // host outside ASCII in punycode); an address Firefox rejects stays as
    // it was given.
    QString text;
    // Host and port as Firefox's URL.host gives them; empty without a host.
    QString host;
};

StoredUrl stored(const QString &url);

// The text of stored(url).
QString storedForm(const QString &url);

// Firefox's `url_hash` of a stored address (its UTF-8 bytes).
qint64 hash(const QByteArray &url);

// The `moz_origins` key of a stored address: the scheme, ":" and a following
// "//"; then host and port without user information.
QString originPrefix(const QString &url);
QString originHost(const QString &url);

// `moz_places.rev_host` of a StoredUrl's host: its characters reversed,
// followed by ".".
QString reversedHost(const QString &host);

} // namespace firefox_url

} // namespace plovermantle
