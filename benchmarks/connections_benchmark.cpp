// What connections leave behind: the button panel's signal server on the program's Linux
// services (without the window, whose list keeps its lines) accepts
// 50,000 connections that each close again, and refuses 50,000 peers the allow-list does not
// name; its resident memory before and after (after a first few thousand of each, which bring
// the allocator to its steady state). Beside it the C epoll server takes the same connections.
// Prints the growth of each.
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/settings.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "serving/signalserver.h"

namespace {

using namespace vendolin::bench;

template <typename Done>
bool runEventsUntil(Done done, int timeoutMs) {
  const qint64 end = monotonicNs() + qint64(timeoutMs) * 1000000;
  while (!done()) {
    if (monotonicNs() > end) return false;
    runEvents(2);
  }
  return true;
}

qint64 residentKiBOf(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

int connectFrom(quint16 port, in_addr_t from) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port is chosen at the connect, for the whole address pair: closed connections wait
  // out their time per pair, and tens of thousands of them would use up one address's ports.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens `count` connections to the port from the network `from` (a /24 of 127/8, each batch
// from another of its addresses) in batches, each batch closed once `taken(connections so
// far)` has waited for the server to take it.
template <typename Taken>
bool connectAndClose(quint16 port, in_addr_t from, int count, Taken taken) {
  constexpr int kBatch = 500;
  for (int done = 0, batch = 0; done < count; ++batch) {
    std::vector<int> fds;
    const in_addr_t address = from + 1 + in_addr_t(batch % 250);
    for (int i = 0; i < kBatch && done < count; ++i, ++done) {
      const int fd = connectFrom(port, address);
      if (fd < 0) {
        for (const int f : fds) ::close(f);
        return false;
      }
      fds.push_back(fd);
    }
    const bool ok = taken(done);
    for (const int fd : fds) ::close(fd);
    if (!ok) return false;
  }
  return true;
}

int run(const RunOptions& options) {
  vendolin::raiseOpenFilesLimit();
  const int count = options.quick ? 1000 : 50000;
  const int warmUp = options.quick ? 500 : 5000;

  QTemporaryDir root;
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root.path());
  services->dialogs = std::make_unique<PrintedDialogs>();
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                              QStringLiteral("0"));
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kServerAllowedClients),
                              QStringLiteral("127.0.0.0/24"));
  // The button panel's server without its window: the window's list keeps every line it is
  // given, which is the window's record and not what the server leaves behind.
  vendolin::serving::SignalServer server(*services,
                                           vendolin::serving::kSignalServerPulsantiera);
  qint64 listed = 0;
  QObject::connect(&server, &vendolin::serving::SignalServer::listLine,
                   [&listed](const QString&) { ++listed; });
  if (!server.listen()) return 1;
  PeerProcess peer(QStringLiteral("C epoll server"),
                   besideBenchmark(QStringLiteral("bench_fanoutserver")),
                   {QStringLiteral("0"), root.path()});
  if (peer.port() == 0) return 1;

  constexpr in_addr_t kAllowed = 0x7F000000;  // 127.0.0.0/24
  constexpr in_addr_t kRefused = 0x7F000100;  // 127.0.1.0/24
  // A batch of refused peers is taken once the server has numbered a connection that came
  // after it (it takes them in the order they came).
  const auto settled = [&](int n, in_addr_t from) {
    const quint32 base = server.intMax();
    const auto taken = [&](int k) {
      if (from == kAllowed)
        return runEventsUntil([&] { return server.intMax() >= base + quint32(k); }, 30000);
      const quint32 numbered = server.intMax();
      const int marker = connectFrom(server.serverPort(), kAllowed + 1);
      const bool ok = runEventsUntil([&] { return server.intMax() > numbered; }, 30000);
      if (marker >= 0) ::close(marker);
      return marker >= 0 && ok;
    };
    return connectAndClose(server.serverPort(), from, n, taken) &&
           runEventsUntil([&] { return server.clients().empty(); }, 30000);
  };
  const auto phase = [&](int n) {
    const auto peerTook = [](int) { return true; };
    return settled(n, kAllowed) && settled(n, kRefused) &&
           connectAndClose(peer.port(), kAllowed, n, peerTook) &&
           connectAndClose(peer.port(), kRefused, n, peerTook);
  };

  if (!phase(warmUp)) {
    std::fprintf(stderr, "the warm-up connections were not all taken\n");
    return 1;
  }
  runEvents(500);
  const qint64 before = residentKiB();
  const qint64 peerBefore = residentKiBOf(peer.pid());
  if (!phase(count)) {
    std::fprintf(stderr, "the connections were not all taken\n");
    return 1;
  }
  runEvents(500);
  const qint64 after = residentKiB();
  const qint64 peerAfter = residentKiBOf(peer.pid());
  std::printf("%d connections opened and closed, and %d refused peers:\n", count, count);
  std::printf("  %-44s %8lld KiB -> %8lld KiB   growth %6lld KiB   (goal within 1024 KiB)\n",
              "button panel's server (no window)", (long long)before, (long long)after,
              (long long)(after - before));
  std::printf("  %-44s %8lld KiB -> %8lld KiB   growth %6lld KiB\n", "C epoll server",
              (long long)peerBefore, (long long)peerAfter, (long long)(peerAfter - peerBefore));
  std::printf("  lines for the connections list: %lld, clients connected: %zu, intMax %u\n",
              (long long)listed, server.clients().size(), server.intMax());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 1, 1));
}
