// The button panel with reception started: the share of one core it takes while no signal file
// comes, and the time from a signal file written into the installation folder until a client
// on 127.0.0.1 (read by another thread) holds its code message.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "eventbenchmark.h"
#include "platform/services.h"
#include "sources/pulsantiera.h"
#include "serving/signalserver.h"

namespace {

using vendolin::sources::Pulsantiera;
using SteadyClock = std::chrono::steady_clock;

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
      .count();
}

// A client on its own thread that notes, for each arrival, the bytes received so far and when.
class Client {
 public:
  explicit Client(quint16 port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      failed = true;
      return;
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Client() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  qint64 received() const { return total_.load(); }
  // When the bytes received first reached `count`; 0 when they have not.
  qint64 reachedNs(qint64 count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [total, ns] : arrivals_)
      if (total >= count) return ns;
    return 0;
  }

  bool failed = false;

 private:
  void run() {
    char buffer[4096];
    pollfd p{fd_, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      const qint64 ns = nowNs();
      const qint64 total = total_ += got;
      std::lock_guard<std::mutex> lock(mutex_);
      arrivals_.emplace_back(total, ns);
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> total_{0};
  std::mutex mutex_;
  std::vector<std::pair<qint64, qint64>> arrivals_;
  std::thread thread_;
};

// Lets the program's events run until `done` holds, looking every millisecond.
template <typename Done>
bool eventsUntil(Done done, int timeoutMs) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(1);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

struct Setup {
  QTemporaryDir root;
  std::unique_ptr<vendolin::Services> services;
  std::unique_ptr<Pulsantiera> window;

  bool make() {
    services = vendolin::makeLinuxServices(root.path());
    services->settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                                QStringLiteral("0"));
    window = std::make_unique<Pulsantiera>(*services);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
    window->Command7_Click();  // "START"
    return window->receiving() && window->sckServer->isListening();
  }
  QString signalFile(int number) const {
    return services->paths.forWriting(QStringLiteral("c:\\vendolin\\ts%1.txt").arg(number));
  }
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Reception started, no signal file: the share of one core over the given seconds.
void BM_IdleWhileStarted(benchmark::State& state) {
  Setup s;
  if (!s.make()) {
    state.SkipWithError("set-up failed");
    return;
  }
  double share = 0;
  for (auto _ : state) share = vendolin::bench::cpuShareWhileEventsRun(int(state.range(0)), state);
  state.counters["cpu_share_percent"] = share * 100;
  std::printf("Reception started, idle for %d s: %.3f %% of one core\n", int(state.range(0)),
              share * 100);
}
BENCHMARK(BM_IdleWhileStarted)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A signal file written (opened, written, closed, as a strategy does) until the client holds
// its code message.
void BM_SignalFileToClient(benchmark::State& state) {
  Setup s;
  if (!s.make()) {
    state.SkipWithError("set-up failed");
    return;
  }
  Client client(s.window->sckServer->serverPort());
  if (client.failed || !eventsUntil([&] { return client.received() == 14; }, 10000)) {
    state.SkipWithError("the client was not greeted");
    return;
  }
  const QString path = s.signalFile(7);
  std::vector<double> ms;
  qint64 expected = 14;
  for (auto _ : state) {
    const int listed = s.window->List2->count();
    const qint64 start = nowNs();
    {
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the signal file cannot be written");
        return;
      }
      f.write("SB\r\n");
    }
    if (!eventsUntil([&] { return s.window->List2->count() == listed + 1; }, 10000)) {
      state.SkipWithError("the file was not dispatched");
      return;
    }
    expected += s.window->List2->item(listed)->text().size();
    if (!eventsUntil([&] { return client.reachedNs(expected) != 0; }, 10000) ||
        !eventsUntil([&] { return !QFile::exists(path); }, 10000)) {
      state.SkipWithError("the message did not arrive, or the file stayed");
      return;
    }
    const double seconds = double(client.reachedNs(expected) - start) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p90_ms"] = percentile(ms, 0.9);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  std::printf("Signal file to client, %zu files: median %.3f ms, p90 %.3f ms, max %.3f ms\n",
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.9),
              *std::max_element(ms.begin(), ms.end()));
}
BENCHMARK(BM_SignalFileToClient)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
