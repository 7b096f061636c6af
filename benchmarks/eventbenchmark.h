#pragma once

// What the benchmarks of windows share: the process's CPU time, the share of a core it takes
// while the program's events run, and a main() that runs the benchmarks under an offscreen
// QApplication.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

namespace vendolin::bench {

// The CPU time the process has used, in seconds.
inline double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Lets the program's events (its timers) run for `seconds` and returns the share of one core
// taken meanwhile; the wall time goes to the benchmark as its iteration time.
inline double cpuShareWhileEventsRun(int seconds, benchmark::State& state) {
  const double cpu0 = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  state.SetIterationTime(wall.elapsed() / 1000.0);
  return (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
}

}  // namespace vendolin::bench

#define VENDOLIN_QT_BENCHMARK_MAIN()          \
  int main(int argc, char** argv) {           \
    qputenv("QT_QPA_PLATFORM", "offscreen");  \
    QApplication app(argc, argv);             \
    benchmark::Initialize(&argc, argv);       \
    benchmark::RunSpecifiedBenchmarks();      \
    benchmark::Shutdown();                    \
    return 0;                                 \
  }
