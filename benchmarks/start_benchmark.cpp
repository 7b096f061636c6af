// The program's start as the trader feels it: from the start of `vendolin --window Client` (the
// built program, on a private X server) until its first window is on the screen (the X server
// maps it), and the resident memory of the process that shows it then. Beside it, in the same
// run and in turns, its peer: a minimal Qt 6 window. Prints the medians, the 90th percentiles
// and the ratios.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <thread>

#include "peerbench.h"
#include "programrun.h"

extern char** environ;

namespace {

using namespace vendolin::bench;

struct Started {
  double ms = 0;         // until the first window was mapped
  qint64 residentKiB = 0;  // of the process that shows it, then
};

// Starts the program given on the display, waits for its first window to be mapped, then ends
// it (and everything it started) and waits for its end.
std::optional<Started> startOnce(xcb_connection_t* x, const QString& display,
                                 const QList<QByteArray>& command, bool supervised) {
  QList<QByteArray> words = command;
  std::vector<char*> argv;
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  QList<QByteArray> env;
  for (char** e = environ; *e; ++e) {
    const QByteArray entry(*e);
    if (!entry.startsWith("DISPLAY=") && !entry.startsWith("QT_QPA_PLATFORM=")) env << entry;
  }
  env << "DISPLAY=" + display.toLocal8Bit();
  std::vector<char*> envp;
  for (QByteArray& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Events of an earlier round are gone.
  while (xcb_generic_event_t* e = xcb_poll_for_event(x)) free(e);
  const qint64 start = monotonicNs();
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    return std::nullopt;
  std::optional<Started> out;
  const qint64 end = start + qint64(30) * 1000000000;
  while (!out && monotonicNs() < end) {
    xcb_generic_event_t* e = xcb_wait_for_event(x);
    if (!e) break;
    if ((e->response_type & ~0x80) == XCB_MAP_NOTIFY &&
        !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect) {
      Started s;
      s.ms = double(monotonicNs() - start) / 1e6;
      const std::vector<pid_t> under = descendantsOf(pid);
      s.residentKiB = residentKiBOf(supervised && !under.empty() ? under.front() : pid);
      out = s;
    }
    free(e);
  }
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, WNOHANG);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return out;
}

int run(const RunOptions& options) {
  const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(0);
  if (!display) return 1;
  xcb_connection_t* x = xcb_connect(display->display().toLocal8Bit().constData(), nullptr);
  if (xcb_connection_has_error(x)) return 1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  QTemporaryDir root_;
  const QString data = root_.filePath(QStringLiteral("data"));
  const QList<QByteArray> program{QByteArrayLiteral(VENDOLIN_PROGRAM), "--root",
                                  QFile::encodeName(data), "--window", "Client"};
  const QList<QByteArray> peer{QFile::encodeName(besideBenchmark(QStringLiteral("bench_minimalwindow")))};
  // A first start of each, not counted: the system's caches hold both programs' files.
  startOnce(x, display->display(), program, true);
  startOnce(x, display->display(), peer, false);
  std::vector<double> ours, theirs;
  std::vector<double> oursKiB, theirsKiB;
  for (int round = 0; round < options.rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ourTurn = (turn == 0) == (round % 2 == 0);
      const std::optional<Started> s =
          startOnce(x, display->display(), ourTurn ? program : peer, ourTurn);
      if (!s) {
        std::fprintf(stderr, "%s showed no window\n", ourTurn ? "the program" : "the peer");
        return 1;
      }
      (ourTurn ? ours : theirs).push_back(s->ms);
      (ourTurn ? oursKiB : theirsKiB).push_back(double(s->residentKiB));
    }
  }
  xcb_disconnect(x);
  std::printf("Start -> first window on the screen:\n");
  printTimes("vendolin --window Client", ours);
  printTimes("minimal Qt 6 window", theirs);
  printRatio("vendolin / minimal Qt window", median(ours), median(theirs), "<= 1.5");
  std::printf("  %-44s %7.1f MiB beside %7.1f MiB (ratio %.2f)\n",
              "resident memory of the window's process", median(oursKiB) / 1024,
              median(theirsKiB) / 1024, median(oursKiB) / std::max(1.0, median(theirsKiB)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 20, 3));
}
