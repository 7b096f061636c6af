#pragma once

// What the benchmarks of the signal servers share: clients on 127.0.0.1 read by a thread of
// their own, the monotonic time in nanoseconds, boxes printed to the standard error, a wait
// that lets the program's events run, and percentiles.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "benchstats.h"

#include "platform/dialogs.h"
#include "serving/signalserver.h"

namespace vendolin::bench {

using Clock = std::chrono::steady_clock;

inline qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Boxes go to the standard error: the benchmark has no windows.
class PrintedDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString&, BoxIcon) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  int askYesNo(const QString&, const QString&) override { return kAnswerNo; }
  std::optional<QString> input(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  void notice(const QString&, const QString& text, const QString&, BoxIcon) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  bool windowOnScreen() const override { return true; }
};

// The clients: plain sockets on one epoll set, read by their own thread. Once every client
// holds `expected` bytes, the thread notes the time in `doneNs`, then `expected` in `doneFor`,
// and makes `doneFd()` readable (an event loop can sleep on it).
class LoopbackClients {
 public:
  LoopbackClients(int count, quint16 port) : received_(count, 0), streams_(count) {
    epoll_ = epoll_create1(0);
    done_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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

  ~LoopbackClients() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : fds_) ::close(fd);
    ::close(epoll_);
    ::close(done_);
  }

  // Readable once a `doneFor` was noted; `takeDone` reads it again.
  int doneFd() const { return done_; }
  void takeDone() const {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(done_, &count, sizeof count);
  }

  // Every client holds exactly these bytes.
  bool streamsAre(const QByteArray& expected) const {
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
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(done_, &one, sizeof one);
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
  int done_ = -1;
  std::vector<int> fds_;
  std::vector<qint64> received_;
  std::vector<QByteArray> streams_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Lets the benchmark's events run until the clients hold `expected` bytes each or the time is
// out; the event loop sleeps on the clients' descriptor meanwhile.
inline bool waitForClients(LoopbackClients& clients, qint64 expected, int timeoutMs) {
  if (clients.doneFor.load() == expected) return true;
  QEventLoop loop;
  QSocketNotifier done(clients.doneFd(), QSocketNotifier::Read);
  QObject::connect(&done, &QSocketNotifier::activated, &loop, [&] {
    clients.takeDone();
    if (clients.doneFor.load() == expected) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (clients.doneFor.load() != expected) loop.exec();
  return clients.doneFor.load() == expected;
}

template <typename Done>
bool processEventsUntil(Done done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// The greeting every client gets first.
inline const QByteArray kGreeting("Connessione OK");

// Waits until the server has accepted every client and each holds the greeting; why not when
// it did not come to that.
inline const char* greetEveryClient(const LoopbackClients& clients,
                                    const serving::SignalServer& server, std::size_t count) {
  if (clients.failed ||
      !processEventsUntil([&] { return server.clients().size() == count; }, 60000))
    return "the clients could not connect";
  if (!processEventsUntil([&] { return clients.doneFor.load() == clients.expected.load(); }, 60000))
    return "the greetings did not arrive";
  return nullptr;
}

// The times measured, in milliseconds: the median, the 90th percentile and the slowest, as
// the benchmark's counters and printed after `what`.
inline void reportTimes(benchmark::State& state, const std::vector<double>& ms,
                        const QString& what) {
  const double slowest = *std::max_element(ms.begin(), ms.end());
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p90_ms"] = percentile(ms, 0.9);
  state.counters["max_ms"] = slowest;
  std::printf("%s: median %.3f ms, p90 %.3f ms, max %.3f ms\n", qPrintable(what),
              percentile(ms, 0.5), percentile(ms, 0.9), slowest);
}

}  // namespace vendolin::bench
