#include "platform/accessibility.h"

#include <QAccessible>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/busaddress.h"

#include <xcb/xcb.h>

namespace vendolin {
namespace {

using Clock = std::chrono::steady_clock;

// The longest `AT_SPI_BUS` value read, in 32-bit units as X counts them. A launcher's address
// is some 80 bytes; a longer value would be cut, and a cut address is not used.
constexpr long kMaxPropertyUnits = 1024;

// The longest line the probe reads from a bus before it gives up on it.
constexpr std::size_t kMaxAnswerLine = 512;

int millisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Until `fd` is ready for `events` (or has failed or been closed, which the next call tells);
// false when the deadline came first.
bool readyBy(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, millisecondsLeft(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class Connecting { Connected, Refused, NotInTime };

// A non-blocking connection to `socket`, made as libdbus makes its own (an abstract name's
// address is exactly as long as the name).
Connecting connectTo(const Descriptor& fd, const BusSocket& socket,
                     Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = socket.abstract ? 1 : 0;  // sun_path[0] stays NUL when abstract
  std::copy(socket.name.begin(), socket.name.end(), address.sun_path + offset);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             socket.name.size() + (socket.abstract ? 0 : 1));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
    return Connecting::Connected;
  // A listener whose queue of connections is full: libdbus's own connection would wait for
  // room there, as long as it takes.
  if (errno == EAGAIN) return Connecting::NotInTime;
  if (errno != EINPROGRESS && errno != EINTR) return Connecting::Refused;
  if (!readyBy(fd.get(), POLLOUT, deadline)) return Connecting::NotInTime;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
    return Connecting::Refused;
  return Connecting::Connected;
}

// The opening of the D-Bus authentication: the NUL byte a client sends first, then EXTERNAL
// with the user number written in decimal and hex-encoded, as libdbus sends it.
std::string authenticationOpening() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string opening(1, '\0');
  opening += "AUTH EXTERNAL ";
  for (const char digit : std::to_string(::geteuid())) {
    opening += kHex[static_cast<unsigned char>(digit) >> 4];
    opening += kHex[static_cast<unsigned char>(digit) & 0xf];
  }
  opening += "\r\n";
  return opening;
}

bool sendAll(const Descriptor& fd, const std::string& bytes, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!readyBy(fd.get(), POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Whether the bus's first line, read by the deadline, starts "OK ".
bool answeredOk(const Descriptor& fd, Clock::time_point deadline) {
  std::string line;
  char buffer[256];
  while (line.find("\r\n") == std::string::npos) {
    if (line.size() > kMaxAnswerLine || !readyBy(fd.get(), POLLIN, deadline)) return false;
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n > 0)
      line.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
      return false;
  }
  return line.rfind("OK ", 0) == 0;
}

// What the X server holds as the root window's `AT_SPI_BUS`, read on a connection of its own.
// Through xcb rather than Xlib: Xlib ends the whole process when a server goes away in the
// middle of a call, and a reading left behind must not end a process whose start went on
// without it.
std::optional<std::string> rootProperty(const std::string& display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  std::optional<std::string> value;
  xcb_screen_iterator_t roots{};
  if (!xcb_connection_has_error(connection)) {
    roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
  }
  if (roots.rem > 0) {
    static constexpr char kName[] = "AT_SPI_BUS";
    // Only when the atom exists: a display where no launcher ran gets no new atom from us.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr),
        &std::free);
    if (atom && atom->atom != XCB_ATOM_NONE) {
      const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
          xcb_get_property_reply(connection,
                                 xcb_get_property(connection, 0, roots.data->root, atom->atom,
                                                  XCB_ATOM_STRING, 0, kMaxPropertyUnits),
                                 nullptr),
          &std::free);
      if (property && property->type == XCB_ATOM_STRING && property->format == 8 &&
          property->bytes_after == 0)
        value = std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                            static_cast<std::size_t>(
                                xcb_get_property_value_length(property.get())));
    }
  }
  xcb_disconnect(connection);
  return value;
}

}  // namespace

std::optional<std::string> accessibilityBusOfDisplay(const std::string& display,
                                                     Clock::time_point deadline) {
  struct Reading {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> value;
  };
  const auto reading = std::make_shared<Reading>();
  // On a thread of its own, which the start leaves behind if the server does not answer.
  std::thread([reading, display] {
    std::optional<std::string> value = rootProperty(display);
    const std::lock_guard<std::mutex> hold(reading->lock);
    reading->value = std::move(value);
    reading->finished = true;
    reading->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(reading->lock);
  if (!reading->done.wait_until(hold, deadline, [&reading] { return reading->finished; }))
    return std::nullopt;
  return std::move(reading->value);
}

bool busAnswers(std::string_view address, Clock::time_point deadline) {
  for (const BusSocket& socket : busSocketsToTry(address)) {
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    switch (connectTo(fd, socket, deadline)) {
      case Connecting::Refused:
        continue;  // libdbus goes on to the next entry too
      case Connecting::NotInTime:
        return false;
      case Connecting::Connected:
        return sendAll(fd, authenticationOpening(), deadline) && answeredOk(fd, deadline);
    }
  }
  return false;
}

void makeAccessibilityBridgeOffTheSessionBus(AccessibilityBus bus) {
  constexpr char kBus[] = "AT_SPI_BUS_ADDRESS";
  const bool named = qEnvironmentVariableIsSet(kBus);
  const QByteArray namedAddress = qgetenv(kBus);
  std::string address;
  const char* whose = "";
  if (bus == AccessibilityBus::Desktop) {
    if (!namedAddress.isEmpty()) {
      address = namedAddress.toStdString();
      whose = "indicato in AT_SPI_BUS_ADDRESS";
    } else if (QGuiApplication::platformName().startsWith(QLatin1String("xcb")) &&
               !qEnvironmentVariableIsEmpty("DISPLAY")) {
      address = accessibilityBusOfDisplay(qgetenv("DISPLAY").toStdString(),
                                          Clock::now() + kDisplayAnswerWait)
                    .value_or(std::string());
      whose = "del desktop";
    }
  }
  const bool answers =
      !address.empty() && busAnswers(address, Clock::now() + kAccessibilityBusWait);
  if (!address.empty() && !answers) {
    const QString why = busSocketsToTry(address).empty()
                            ? QStringLiteral("non è un socket locale che si possa provare")
                            : QStringLiteral("non ha risposto entro %1 ms")
                                  .arg(kAccessibilityBusWait.count());
    const QString line = QStringLiteral(
                             "vendolin: il bus dell'accessibilità %1 (%2) %3: le finestre di "
                             "questo processo restano senza accessibilità per i lettori di "
                             "schermo.\n")
                             .arg(QLatin1String(whose), QString::fromStdString(address), why);
    std::fputs(line.toLocal8Bit().constData(), stderr);
  }
  // "disabled:" is an address of no transport: the bridge takes it when it is made, fails to
  // reach it at once and stays off, without a word.
  qputenv(kBus, answers ? QByteArray::fromStdString(address) : QByteArray("disabled:"));
  QAccessible::isActive();
  if (named)
    qputenv(kBus, namedAddress);
  else
    qunsetenv(kBus);
}

}  // namespace vendolin
