#include "platform/busaddress.h"

#include <optional>
#include <utility>

namespace vendolin {
namespace {

// The bytes a value may hold as they are; every other byte is written as %XX.
bool optionallyEscaped(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '/' || c == '\\' || c == '*' || c == '.';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value with its escapes decoded; none when it is not written as D-Bus writes values.
std::optional<std::string> unescaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (optionallyEscaped(value[i])) {
      out.push_back(value[i]);
      continue;
    }
    if (value[i] != '%' || value.size() - i < 3) return std::nullopt;
    const int high = hexDigit(value[i + 1]);
    const int low = hexDigit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

struct Entry {
  std::string_view transport;
  std::vector<std::pair<std::string_view, std::string>> pairs;  // keys and decoded values

  const std::string* value(std::string_view key) const {
    for (const auto& [k, v] : pairs)
      if (k == key) return &v;
    return nullptr;
  }
};

// The address's entries; none when libdbus would refuse the address as a whole.
std::optional<std::vector<Entry>> entriesOf(std::string_view address) {
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < address.size()) {
    std::size_t end = address.find(';', pos);
    if (end == std::string_view::npos) end = address.size();
    const std::string_view text = address.substr(pos, end - pos);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Entry entry{text.substr(0, colon), {}};
    std::size_t p = colon + 1;
    while (p < text.size()) {
      std::size_t comma = text.find(',', p);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view pair = text.substr(p, comma - p);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || equals == 0 || equals + 1 == pair.size())
        return std::nullopt;
      std::optional<std::string> value = unescaped(pair.substr(equals + 1));
      if (!value) return std::nullopt;
      entry.pairs.emplace_back(pair.substr(0, equals), std::move(*value));
      p = comma + 1;
    }
    entries.push_back(std::move(entry));
    pos = end + 1;
  }
  return entries;
}

}  // namespace

std::vector<BusSocket> busSocketsToTry(std::string_view address) {
  std::vector<BusSocket> sockets;
  const std::optional<std::vector<Entry>> entries = entriesOf(address);
  if (!entries) return sockets;
  for (const Entry& entry : *entries) {
    if (entry.transport != "unix") break;
    // Keys of an address to listen on, which libdbus refuses for connecting.
    if (entry.value("dir") || entry.value("tmpdir") || entry.value("runtime")) break;
    const std::string* path = entry.value("path");
    const std::string* abstract = entry.value("abstract");
    if ((path == nullptr) == (abstract == nullptr)) break;
    const std::string& name = path ? *path : *abstract;
    if (name.size() > kMaxBusSocketName || name.find('\0') != std::string::npos) break;
    sockets.push_back({abstract != nullptr, name});
  }
  return sockets;
}

}  // namespace vendolin
