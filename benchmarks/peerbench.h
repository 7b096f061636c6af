#pragma once

// What the benchmarks that measure the program beside a peer share: the peers' programs, rounds
// taken in turns, medians and ratios, processor time by thread or process, and the resident
// memory. Each benchmark is a plain program: `--quick` runs a few rounds (ctest), `--rounds N`
// sets them.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchstats.h"

namespace vendolin::bench {

inline qint64 monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The run's options: `--quick` (a few rounds, so ctest sees that it works) and `--rounds N`.
struct RunOptions {
  bool quick = false;
  int rounds = 0;

  static RunOptions parse(int argc, char** argv, int defaultRounds, int quickRounds) {
    RunOptions o;
    o.rounds = defaultRounds;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--quick") == 0) {
        o.quick = true;
        o.rounds = quickRounds;
      } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
        o.rounds = std::max(1, std::atoi(argv[++i]));
      }
    }
    return o;
  }
};

// Lets the program's events run for a while (windows settle, clients are accepted).
inline void runEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The processor time a thread (or, with tid 0, all the threads of a process) has had, in nanoseconds, from the
// scheduler's own count.
inline pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

inline qint64 cpuNs(pid_t pid, pid_t tid = 0) {
  // This very thread: the clock of its own time, exact at every reading.
  if (pid == ::getpid() && tid == threadId()) {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  const auto read = [](const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return qint64(0);
    return f.readAll().split(' ').value(0).toLongLong();
  };
  if (tid) return read(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
  // A process: every thread of it (the process's own schedstat is its first thread's alone).
  // A thread that has ended no longer counts; the benchmarks' processes keep theirs.
  qint64 total = 0;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    total += read(tasks + u'/' + task + QStringLiteral("/schedstat"));
  return total;
}

// The resident memory of this process, in KiB.
inline qint64 residentKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

// A helper program built beside the benchmark (the C peers), or a peer script of the sources.
inline QString besideBenchmark(const QString& name) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}
inline QString peerScript(const QString& name) {
  return QDir(QStringLiteral(VENDOLIN_BENCH_PEERS)).filePath(name);
}

// A peer server in a process of its own that prints "port N" once it listens.
class PeerProcess {
 public:
  // `environment` adds to this process's ("DISPLAY=:5").
  PeerProcess(const QString& name, const QString& program, const QStringList& arguments,
              const QStringList& environment = {})
      : name_(name) {
    if (!environment.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      for (const QString& pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
      process_.setProcessEnvironment(env);
    }
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    QByteArray out;
    while (!out.contains('\n') && process_.waitForReadyRead(10000)) out += process_.readAll();
    if (out.startsWith("port ")) port_ = static_cast<quint16>(out.mid(5).trimmed().toUInt());
  }
  ~PeerProcess() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  const QString& name() const { return name_; }
  // 0 when it did not start or say its port.
  quint16 port() const { return port_; }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  QString name_;
  QProcess process_;
  quint16 port_ = 0;
};

// Whether a program can be run here (Python or Node may be missing): found on $PATH.
inline bool onPath(const char* program) {
  const QStringList dirs = QString::fromLocal8Bit(qgetenv("PATH")).split(u':');
  for (const QString& d : dirs)
    if (QFileInfo(QDir(d).filePath(QString::fromLatin1(program))).isExecutable()) return true;
  return false;
}

// One line of figures: what, the median and the 90th percentile in milliseconds.
inline void printTimes(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s median %9.3f ms   p90 %9.3f ms   (%zu rounds)\n", what, median(ms),
              percentile(ms, 0.9), ms.size());
}

inline void printRatio(const char* what, double ours, double peer, const char* goal) {
  std::printf("  %-44s ratio %.2f%s%s\n", what, peer > 0 ? ours / peer : 0.0,
              goal && *goal ? "   goal " : "", goal ? goal : "");
}

}  // namespace vendolin::bench
