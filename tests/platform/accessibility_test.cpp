// Finding the accessibility bus without the desktop's session bus: the sockets a D-Bus address
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/busaddress.h"

namespace vendolin {
namespace {

BusSocket path(const std::string& name) { return {false, name}; }
BusSocket abstractName(const std::string& name) { return {true, name}; }

TEST(AccessibilityBusAddressTest, TheSocketsAClientTriesInItsOrder) {
  const std::string longest(kMaxBusSocketName, 'x');
  struct Case {
    const char* what;
    std::string address;
    std::vector<BusSocket> sockets;
  };
  const Case cases[] = {
      {"as the launcher publishes it", "unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd",
       {path("/run/user/1000/at-spi/bus_0")}},
      {"abstract", "unix:abstract=/tmp/dbus-AbC,guid=1", {abstractName("/tmp/dbus-AbC")}},
      {"the guid first", "unix:guid=1,path=/a", {path("/a")}},
      {"escapes decoded", "unix:path=/tmp/a%20b%3bc%2C%25%3D", {path("/tmp/a b;c,%=")}},
      {"an escape of a byte that may stand as it is", "unix:path=%2fx", {path("/x")}},
      {"every byte that may stand unescaped", "unix:path=az-AZ_09/.\\*", {path("az-AZ_09/.\\*")}},
      {"several, in order", "unix:path=/a;unix:abstract=b;unix:path=/c",
       {path("/a"), abstractName("b"), path("/c")}},
      {"a trailing ';' and ','", "unix:path=/a,;", {path("/a")}},
      {"a key twice: the first", "unix:path=/a,path=/b", {path("/a")}},
      {"the longest name", "unix:path=" + longest, {path(longest)}},
      // The list stops where the client's way cannot be told.
      {"another transport after", "unix:path=/a;tcp:host=localhost,port=1", {path("/a")}},
      {"another transport first", "tcp:host=localhost,port=1;unix:path=/a", {}},
      {"no transport", "disabled:", {}},
      {"an unknown transport", "unixexec:path=/bin/true;unix:path=/a", {}},
      {"the transport in capitals", "UNIX:path=/a", {}},
      {"both keys", "unix:path=/a,abstract=b;unix:path=/c", {}},
      {"neither key", "unix:guid=1;unix:path=/c", {}},
      {"a key to listen on", "unix:path=/a;unix:tmpdir=/tmp;unix:path=/c", {path("/a")}},
      {"runtime", "unix:runtime=yes,path=/a", {}},
      {"a name too long", "unix:path=/a;unix:path=" + longest + "x;unix:path=/c", {path("/a")}},
      {"a NUL byte", "unix:path=/a%00b", {}},
      // Addresses libdbus refuses as a whole.
      {"empty", "", {}},
      {"no colon", "unix", {}},
      {"an empty entry", "unix:path=/a;;unix:path=/b", {}},
      {"a leading ';'", ";unix:path=/a", {}},
      {"a pair without '='", "unix:path=/a,guid", {}},
      {"an empty key", "unix:path=/a,=1", {}},
      {"an empty value", "unix:path=", {}},
      {"an empty pair", "unix:path=/a,,guid=1", {}},
      {"a '%' cut short", "unix:path=/a%2", {}},
      {"a '%' without hex", "unix:path=/a%zz", {}},
      {"a byte that has to be escaped", "unix:path=/a b", {}},
      {"one in a later entry", "unix:path=/a;tcp:host=a b", {}},
      {"a colon in a value", "unix:path=/a:b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(busSocketsToTry(c.address), c.sockets) << c.address;
  }
}

}  // namespace
}  // namespace vendolin
