#pragma once

// The program as users run it, for the benchmarks that measure it beside its peers: the built
// `vendolin` started with a data root of its own and the windows named on its command line, on
// a private X server (the benchmark's own Qt stays offscreen; the clients and servers the
// program meets are the benchmark's, in a process of their own). What it runs (the supervisor,
// its window processes and what they start), the processor time and memory they take, the
// ports its signal servers listen on, and its windows found and clicked as a user would.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop.h"

namespace vendolin {
namespace test {
class XServer;
}
}  // namespace vendolin

namespace vendolin::bench {

// A private X server with some windows of other programs (a trader's desktop: charts and
// hidden windows), as test::XServer lays them out.
class BenchDisplay {
 public:
  // Null when no X server could be started (said on the standard error).
  static std::unique_ptr<BenchDisplay> start(int otherWindows);
  ~BenchDisplay();
  BenchDisplay(const BenchDisplay&) = delete;
  BenchDisplay& operator=(const BenchDisplay&) = delete;

  const QString& display() const;
  // More windows of other programs.
  bool addWindows(int count);
  int windows() const { return windows_; }
  // The X server's own process, whose time a desktop's clients cost too.
  pid_t serverPid() const;

 private:
  BenchDisplay() = default;
  std::unique_ptr<test::XServer> server_;
  int windows_ = 0;
};

// The alert titles the MetaStock sources look for at every tick: three systems of four alerts,
// in the data root's "c:\vendolin\vendolin_signals.txt".
void writeAlertTitles(const QString& dataRoot);

// The built program, `vendolin --root ROOT --window NAME...`, on the display given; ended
// (SIGTERM, as a session's end does) when destroyed.
class ProgramRun {
 public:
  // `environment`: NAME=VALUE entries added to the benchmark's environment.
  ProgramRun(const QString& display, const QString& dataRoot, const QStringList& windows,
             const QStringList& environment = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The supervisor and every process under it, now.
  std::vector<pid_t> processes() const;
  // The processor time the processes running now have had, in nanoseconds.
  qint64 cpuNs() const;
  // The TCP ports the program's processes listen on, ascending.
  std::vector<quint16> listeningPorts() const;
  // Waits (the benchmark's events running) until the program listens on `count` ports.
  std::vector<quint16> waitForPorts(std::size_t count, int timeoutMs);

  // The program's desktop, as a user's tools see it.
  XlibDesktop& desktop();
  // Waits for a top-level window with the title; none when it did not come.
  WindowHandle waitForWindow(const QString& title, int timeoutMs);
  // A left click at a point of a window's inside (its client area).
  bool click(WindowHandle window, QPoint inside);

 private:
  pid_t pid_ = 0;
  QString display_;
  std::unique_ptr<XlibDesktop> desktop_;
};

// The processes under `pid` (children, theirs, ...), not `pid` itself.
std::vector<pid_t> descendantsOf(pid_t pid);
// The resident memory of a process, in KiB; 0 when it cannot be read.
qint64 residentKiBOf(pid_t pid);
// A file under the data root for a Windows path ("c:\vendolin\x.txt"), its folders made.
QString dataFile(const QString& dataRoot, const QString& windowsPath);
// Writes settings into the data root's settings.ini.
void writeSettings(const QString& dataRoot, const QList<std::pair<QString, QString>>& values);
// A folder holding an `xdg-open` that opens nothing and ends well, for $PATH: the program's
// loads ask the system to open their documents, which a benchmark does not want to see.
QString quietOpenerFolder(const QString& under);

}  // namespace vendolin::bench
