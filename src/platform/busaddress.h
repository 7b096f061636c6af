#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vendolin {

// A unix socket that a D-Bus address names for a client to connect to: the path of a socket
// file, or a name in Linux's abstract namespace (without the NUL byte that opens it there).
struct BusSocket {
  bool abstract = false;
  std::string name;

  friend bool operator==(const BusSocket&, const BusSocket&) = default;
};

// The longest socket name libdbus connects to (the POSIX size of a socket path, 100 bytes, less
// the NUL that ends it).
inline constexpr std::size_t kMaxBusSocketName = 99;

// The sockets that a D-Bus client (libdbus, which Qt's accessibility bridge connects through)
// tries for `address`, in its order. An address is one or more entries joined by ';', each
// "transport:key=value,key=value" with its values %-escaped (`unix:path=/run/user/1000/at-spi/
// bus_0,guid=...`); the client tries the entries one after another and keeps the first it can
// connect to. Listed are the leading entries that name a unix socket, "unix:" with a "path" or
// an "abstract" key; the list stops at the first entry of any other kind (another transport, a
// "unix:" entry with both keys or neither, with a key only a listening server takes, or with a
// name that is too long or holds a NUL byte), since where the client goes from there is not
// known ahead. Nothing at all for an address libdbus refuses to read: an entry without ':', a
// pair without '=' or without a value, a '%' not followed by two hex digits, a byte of a value
// that has to be escaped but is not. Where a key is written twice, its first value counts, as
// libdbus takes it.
std::vector<BusSocket> busSocketsToTry(std::string_view address);

}  // namespace vendolin
