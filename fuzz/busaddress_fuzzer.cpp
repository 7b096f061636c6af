// The accessibility bus's address, as the root window or AT_SPI_BUS_ADDRESS gives it: whatever
// bytes it holds, the reading ends, and every socket it lists is the decoded value of the
// "path" or "abstract" key of the entry in its own place (the first entries of the address, in
// order, each a "unix:" entry), none longer than libdbus takes, none holding a NUL byte, and
// each read back alone from its own fully escaped address.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzing.h"
#include "platform/busaddress.h"

namespace vendolin::fuzz {
namespace {

QString shownBytes(std::string_view bytes) {
  return shown(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = text.find(at, pos);
    parts.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) return parts;
    pos = end + 1;
  }
}

// A value with its %XX escapes decoded, every other byte as it stands; none when an escape is
// cut short or not hex.
std::optional<std::string> decoded(std::string_view value) {
  const auto hex = [](char c) {
    return std::string_view("0123456789abcdef").find(static_cast<char>(std::tolower(c)));
  };
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (value.size() - i < 3 || hex(value[i + 1]) == std::string_view::npos ||
        hex(value[i + 2]) == std::string_view::npos)
      return std::nullopt;
    out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
    i += 2;
  }
  return out;
}

// The name fully escaped, every byte as %XX.
std::string escaped(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    out += '%';
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 0xf];
  }
  return out;
}

void readAddress(std::string_view address) {
  const std::vector<BusSocket> sockets = busSocketsToTry(address);
  const std::vector<std::string_view> entries = split(address, ';');
  FUZZ_REQUIRE(sockets.size() <= entries.size(), "no more sockets than entries",
               shownBytes(address));
  std::size_t named = 0;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    const BusSocket& socket = sockets[i];
    named += socket.name.size();
    FUZZ_REQUIRE(!socket.name.empty() && socket.name.size() <= kMaxBusSocketName,
                 "a socket name is not empty and no longer than libdbus takes",
                 shownBytes(socket.name));
    FUZZ_REQUIRE(socket.name.find('\0') == std::string::npos, "a socket name holds no NUL",
                 shownBytes(socket.name));
    const std::string_view entry = entries[i];
    FUZZ_REQUIRE(entry.substr(0, 5) == "unix:", "a socket comes from a unix entry in its place",
                 shownBytes(address));
    const std::string_view key = socket.abstract ? "abstract" : "path";
    const std::string_view other = socket.abstract ? "path" : "abstract";
    bool found = false;
    for (const std::string_view pair : split(entry.substr(5), ',')) {
      const std::size_t equals = pair.find('=');
      FUZZ_REQUIRE(equals != std::string_view::npos || pair.empty(),
                   "an entry a socket comes from has only key=value pairs",
                   shownBytes(address));
      if (pair.empty()) continue;
      FUZZ_REQUIRE(pair.substr(0, equals) != other, "an entry names one socket, not two",
                   shownBytes(address));
      if (found || pair.substr(0, equals) != key) continue;
      found = true;
      FUZZ_REQUIRE(decoded(pair.substr(equals + 1)) == socket.name,
                   "a socket's name is its key's first value, decoded, and nothing more",
                   shownBytes(address) + u' ' + shownBytes(socket.name));
    }
    FUZZ_REQUIRE(found, "a socket's name comes from its own key", shownBytes(address));
    const std::string alone = std::string(socket.abstract ? "unix:abstract=" : "unix:path=") +
                              escaped(socket.name) + ",guid=0";
    const std::vector<BusSocket> again = busSocketsToTry(alone);
    FUZZ_REQUIRE(again.size() == 1 && again.front() == socket,
                 "a socket's fully escaped address reads back as that socket",
                 shownBytes(alone));
  }
  FUZZ_REQUIRE(named <= address.size(), "decoding never lengthens what was written",
               shownBytes(address));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vendolin::fuzz::readAddress(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
