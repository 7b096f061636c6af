// A signal server sends each position line to every connected client. This measures, with
// 1,000 clients on 127.0.0.1 served by another thread, the time from the send of a 70-byte
// position line until every client holds the whole line, over 50 sends, and prints the
// median, the 90th percentile and the slowest.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/cp1252.h"
#include "common/settings.h"
#include "latencies.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "tsservers/signalserver.h"

namespace {

using vendolin::bench::percentile;

using Clock = std::chrono::steady_clock;

constexpr int kSends = 50;
const QByteArray kGreeting("Connessione OK");
// A position line of 70 characters.
const QString kLine =
    QStringLiteral("03 A 2026/12/14 10.30.05  Posizione attuale   (10000)   Short -2 SHORT");

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The clients: plain sockets on one epoll set, read by their own thread. Once every client
// holds `expected` bytes, the thread notes the time in `doneNs`, then `expected` in `doneFor`.
class Clients {
 public:
  Clients(int count, quint16 port) : received_(count, 0), streams_(count) {
    epoll_ = epoll_create1(0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        failed = true;
        if (fd >= 0) ::close(fd);
        return;
      }
      fds_.push_back(fd);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(i);
      epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    thread_ = std::thread([this] { run(); });
  }

  ~Clients() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : fds_) ::close(fd);
    ::close(epoll_);
  }

  // Every client holds exactly the greeting and `sends` lines.
  bool streamsAre(int sends) const {
    QByteArray expected = kGreeting;
    for (int i = 0; i < sends; ++i) expected += vendolin::toCp1252(kLine);
    return std::all_of(streams_.begin(), streams_.end(),
                       [&](const QByteArray& s) { return s == expected; });
  }

  std::atomic<qint64> expected{0};
  std::atomic<qint64> doneNs{0};
  std::atomic<qint64> doneFor{0};
  bool failed = false;

 private:
  void run() {
    std::vector<epoll_event> events(256);
    char buffer[4096];
    int complete = 0;
    qint64 target = 0;
    while (!stop_) {
      const qint64 want = expected.load();
      if (want != target) {
        target = want;
        complete = static_cast<int>(std::count_if(received_.begin(), received_.end(),
                                                  [&](qint64 r) { return r >= target; }));
      }
      if (target > 0 && complete == static_cast<int>(received_.size()) &&
          doneFor.load() != target) {
        doneNs = nowNs();
        doneFor = target;
      }
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1);
      for (int e = 0; e < n; ++e) {
        const uint32_t i = events[e].data.u32;
        const ssize_t got = ::read(fds_[i], buffer, sizeof buffer);
        if (got <= 0) continue;
        const bool wasShort = received_[i] < target;
        received_[i] += got;
        streams_[i].append(buffer, got);
        if (wasShort && received_[i] >= target) ++complete;
      }
    }
  }

  int epoll_ = -1;
  std::vector<int> fds_;
  std::vector<qint64> received_;
  std::vector<QByteArray> streams_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Done>
bool processEventsUntil(Done done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void BM_PositionLineToEveryClient(benchmark::State& state) {
  const int clientCount = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  vendolin::Services services(dir.path());
  services.clock = std::make_unique<vendolin::SystemClock>();
  services.dialogs = std::make_unique<vendolin::bench::PrintedDialogs>();
  services.settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                             QStringLiteral("0"));
  vendolin::tsservers::SignalServer server(services, vendolin::tsservers::kSignalServerTSServer);
  if (!server.listen()) {
    state.SkipWithError("the server does not listen");
    return;
  }

  Clients clients(clientCount, server.serverPort());
  if (clients.failed ||
      !processEventsUntil([&] { return server.clients().size() == size_t(clientCount); }, 60000)) {
    state.SkipWithError("the clients could not connect");
    return;
  }
  qint64 expected = kGreeting.size();
  clients.expected = expected;
  if (!processEventsUntil([&] { return clients.doneFor.load() == expected; }, 60000)) {
    state.SkipWithError("the greetings did not arrive");
    return;
  }

  std::vector<double> ms;
  for (auto _ : state) {
    expected += kLine.size();
    clients.expected = expected;
    const qint64 start = nowNs();
    server.sendToAll(kLine);
    if (!processEventsUntil([&] { return clients.doneFor.load() == expected; }, 60000)) {
      state.SkipWithError("a line did not arrive");
      return;
    }
    const double seconds = double(clients.doneNs.load() - start) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
  }
  if (!clients.streamsAre(static_cast<int>(ms.size()))) {
    state.SkipWithError("a client received other bytes than the greeting and the lines");
    return;
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p90_ms"] = percentile(ms, 0.9);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  std::printf("A %d-byte line to %d clients, %zu sends: median %.3f ms, p90 %.3f ms, max %.3f ms\n",
              int(kLine.size()), clientCount, ms.size(), percentile(ms, 0.5), percentile(ms, 0.9),
              *std::max_element(ms.begin(), ms.end()));
}

BENCHMARK(BM_PositionLineToEveryClient)
    ->Arg(1000)
    ->Iterations(kSends)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Two sockets per client in one process: more than the usual 1,024 open files.
  vendolin::raiseOpenFilesLimit();
  benchmark::Initialize(&argc, argv);
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
