// What connections leave behind: the built program with the button panel (`vendolin --window
// Pulsantiera`, its signal server and its window with the connections list, on a private X
// server) accepts 50,000 connections that each close again, and refuses 50,000 peers the
// allow-list does not name; the resident memory of its processes before and after (after a
// first few thousand of each, which bring the allocator and the list to their steady state).
// The clients are this benchmark's, a process apart from the program. Beside it the C epoll
// server takes the same connections. Prints the growth of each.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/settings.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "programrun.h"

namespace {

using namespace vendolin::bench;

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

// Whether the server has taken every connection of a batch: each has its greeting, or was
// closed at once (a refused peer), within 30 s.
bool taken(const std::vector<int>& fds) {
  std::vector<pollfd> waiting;
  for (const int fd : fds) waiting.push_back({fd, POLLIN, 0});
  const qint64 end = monotonicNs() + qint64(30) * 1000 * 1000 * 1000;
  while (!waiting.empty()) {
    const qint64 left = (end - monotonicNs()) / (1000 * 1000);
    if (left <= 0 || ::poll(waiting.data(), waiting.size(), int(left)) < 0) return false;
    std::vector<pollfd> still;
    for (const pollfd& p : waiting) {
      if (!p.revents) {
        still.push_back(p);
        continue;
      }
      char bytes[64];
      [[maybe_unused]] const ssize_t n = ::read(p.fd, bytes, sizeof bytes);
    }
    waiting.swap(still);
  }
  return true;
}

// Opens `count` connections to the port from the network `from` (a /24 of 127/8, each batch
// from another of its addresses) in batches, each batch closed once the server has taken it.
bool connectAndClose(quint16 port, in_addr_t from, int count) {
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
    const bool ok = taken(fds);
    for (const int fd : fds) ::close(fd);
    if (!ok) return false;
  }
  return true;
}

qint64 residentKiBOfAll(const std::vector<pid_t>& processes) {
  qint64 sum = 0;
  for (const pid_t p : processes) sum += residentKiBOf(p);
  return sum;
}

int run(const RunOptions& options) {
  vendolin::raiseOpenFilesLimit();
  const int count = options.quick ? 1000 : 50000;
  const int warmUp = options.quick ? 500 : 5000;

  const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(0);
  if (!display) return 1;
  QTemporaryDir root;
  const QString data = root.filePath(QStringLiteral("data"));
  writeSettings(data, {{QString::fromLatin1(vendolin::setting::kServerPort), QStringLiteral("0")},
                       {QString::fromLatin1(vendolin::setting::kServerAllowedClients),
                        QStringLiteral("127.0.0.0/24")}});
  ProgramRun program(display->display(), data, {QStringLiteral("Pulsantiera")});
  const std::vector<quint16> ports = program.waitForPorts(1, 30000);
  if (ports.size() != 1) {
    std::fprintf(stderr, "the button panel does not listen\n");
    return 1;
  }
  PeerProcess peer(QStringLiteral("C epoll server"),
                   besideBenchmark(QStringLiteral("bench_fanoutserver")),
                   {QStringLiteral("0"), root.path()});
  if (peer.port() == 0) return 1;

  constexpr in_addr_t kAllowed = 0x7F000000;  // 127.0.0.0/24
  constexpr in_addr_t kRefused = 0x7F000100;  // 127.0.1.0/24
  const auto phase = [&](int n) {
    return connectAndClose(ports.front(), kAllowed, n) &&
           connectAndClose(ports.front(), kRefused, n) &&
           connectAndClose(peer.port(), kAllowed, n) && connectAndClose(peer.port(), kRefused, n);
  };

  if (!phase(warmUp)) {
    std::fprintf(stderr, "the warm-up connections were not all taken\n");
    return 1;
  }
  runEvents(1000);
  const std::vector<pid_t> processes = program.processes();
  const qint64 before = residentKiBOfAll(processes);
  const qint64 peerBefore = residentKiBOf(peer.pid());
  if (!phase(count)) {
    std::fprintf(stderr, "the connections were not all taken\n");
    return 1;
  }
  runEvents(1000);
  const qint64 after = residentKiBOfAll(processes);
  const qint64 peerAfter = residentKiBOf(peer.pid());
  std::printf("%d connections opened and closed, and %d refused peers:\n", count, count);
  std::printf("  %-44s %8lld KiB -> %8lld KiB   growth %6lld KiB   (goal within 1024 KiB)\n",
              "vendolin --window Pulsantiera", (long long)before, (long long)after,
              (long long)(after - before));
  std::printf("  %-44s %8lld KiB -> %8lld KiB   growth %6lld KiB\n", "C epoll server",
              (long long)peerBefore, (long long)peerAfter, (long long)(peerAfter - peerBefore));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 1, 1));
}
