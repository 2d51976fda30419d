#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Hosts as Firefox's URL parser serializes them; nothing where Firefox
// rejects the address.
namespace plovermantle::firefox_url {

// The host of a web address (or of one of Firefox's own kinds, such as
// chrome:): percent escapes decoded, letters lower-cased, a name outside
// ASCII in punycode, an IPv4 address in any of its forms as four decimal
// numbers, an IPv6 address in brackets in its shortest form.
std::optional<QString> domainHost(QStringView raw);

// An IPv6 address given in brackets, in its shortest form in brackets.
std::optional<QString> ipv6Host(QStringView bracketed);

} // namespace plovermantle::firefox_url
