#include "support/buses.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vendolin::test {
namespace {

// What `dbus-send` prints for one call to the bus itself; empty when the call failed.
QString askBus(const QString& address, const QStringList& call) {
  QProcess send;
  send.start(QStringLiteral("dbus-send"),
             QStringList{QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.freedesktop.DBus"),
                         QStringLiteral("/org/freedesktop/DBus")} +
                 call);
  if (!send.waitForFinished(10000) || send.exitCode() != 0) return {};
  return QString::fromUtf8(send.readAllStandardOutput());
}

// A socket name as it stands in a D-Bus address: every byte but ASCII letters and digits and
// the characters - _ / . \ * %-escaped.
std::string escapedForAddress(const std::string& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::string_view("-_/.\\*").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

// Waits for `fd` to be readable, or for `stop` to close; false at the stop.
bool readable(int fd, int stop) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  while (::poll(p, 2, -1) < 0) {
  }
  return (p[1].revents == 0) && p[0].revents != 0;
}

}  // namespace

BusStandIn::BusStandIn(Manner manner, const std::string& answer, bool abstract)
    : manner_(manner) {
  static std::atomic<int> count{0};
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
  const std::string name =
      abstract ? "vendolin-test-bus-" + std::to_string(::getpid()) + '-' +
                     std::to_string(count++)
               : dir_.file(QStringLiteral("bus")).toStdString();
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  name.copy(a.sun_path + offset, sizeof a.sun_path - offset - 1);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             name.size() + (abstract ? 0 : 1));
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&a), length) != 0) return;
  if (manner_ != Manner::Refuses && ::listen(listener_, 16) != 0) return;
  address_ = (abstract ? "unix:abstract=" : "unix:path=") + escapedForAddress(name);
  if (manner_ == Manner::Answers || manner_ == Manner::Closes)
    server_ = std::thread([this, answer] { serve(answer); });
}

BusStandIn::~BusStandIn() {
  if (stop_[1] >= 0) ::close(stop_[1]);
  if (server_.joinable()) server_.join();
  for (const int fd : kept_) ::close(fd);
  for (const int fd : {listener_, stop_[0]})
    if (fd >= 0) ::close(fd);
}

std::vector<std::string> BusStandIn::received() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

void BusStandIn::serve(const std::string& answer) {
  while (readable(listener_, stop_[0])) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    kept_.push_back(fd);
    if (manner_ == Manner::Closes) {
      ::shutdown(fd, SHUT_RDWR);
      continue;
    }
    std::string line;
    char c = 0;
    while (line.find("\r\n") == std::string::npos && readable(fd, stop_[0]) &&
           ::read(fd, &c, 1) == 1)
      line += c;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      received_.push_back(line);
    }
    if (answer.empty()) continue;
    const std::size_t half = answer.size() / 2;
    [[maybe_unused]] ssize_t n = ::send(fd, answer.data(), half, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    n = ::send(fd, answer.data() + half, answer.size() - half, MSG_NOSIGNAL);
  }
}

BusDaemon::BusDaemon() {
  const QString config = dir_.write(
      QStringLiteral("bus.conf"),
      QByteArrayLiteral(
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig>\n"
          "  <listen>unix:path=") +
          dir_.file(QStringLiteral("bus")).toUtf8() +
          QByteArrayLiteral(
              "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow user=\"*\"/>\n"
              "    <allow own=\"*\"/>\n"
              "    <allow send_destination=\"*\"/>\n"
              "    <allow receive_sender=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n"));
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                 QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(10000)) return;
  QElapsedTimer t;
  t.start();
  while (!daemon_.canReadLine() && t.elapsed() < 10000) daemon_.waitForReadyRead(100);
  address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
}

BusDaemon::~BusDaemon() {
  if (daemon_.state() == QProcess::NotRunning) return;
  ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
  daemon_.kill();
  daemon_.waitForFinished();
}

void BusDaemon::stall() {
  if (!address_.isEmpty()) ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP);
}

QList<qint64> BusDaemon::clientProcesses() const {
  static const QRegularExpression name(QStringLiteral("string \"(:[0-9.]+)\""));
  static const QRegularExpression number(QStringLiteral("uint32 ([0-9]+)"));
  QList<qint64> out;
  const QString names = askBus(address_, {QStringLiteral("org.freedesktop.DBus.ListNames")});
  for (const QRegularExpressionMatch& m : name.globalMatch(names)) {
    // dbus-send's own connection of the listing has gone by now, and is not answered for.
    const QRegularExpressionMatch pid = number.match(
        askBus(address_, {QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                          QStringLiteral("string:") + m.captured(1)}));
    if (pid.hasMatch()) out.append(pid.captured(1).toLongLong());
  }
  return out;
}

}  // namespace vendolin::test
