#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace vendolin {

// Each kind of window runs in a process of its own, so that one window's boxes and waits (each
// a nested event loop) hold that window's own work only, never another's signals, and one
// window's crash leaves the others running. The process the user started is their supervisor:
// it starts the window processes, keeps one window per kind across them, hands each process's
// requests to open a window to the process of that kind (starting one when none runs), passes
// on the signals that end the program, and ends once the last window process has ended.
//
// A window process and its supervisor speak over a socket pair, one line a message:
//   "open NAME"    either way: open the window of the kind NAME, or bring it forward when it
//                  is open. From a window process it asks the supervisor, which passes it on to
//                  the process of that kind or starts one; from the supervisor it asks the
//                  process, which opens the window itself.
//   "failed TEXT"  from a window process that could not start (no display): the supervisor
//                  tells TEXT once on its error output, however many processes failed alike.
//   "end"          from a window process that ends the program (it starts the updater): the
//                  supervisor ends every other window process as the end signals do.

// What one window process runs.
struct WindowProcess {
  QStringList kinds;   // the kinds of window it opens itself (a table's names)
  bool login = false;  // it starts at the login window, which opens the provider window here
};

// Runs a window process: `process` on `link`, its line to the supervisor (a descriptor). The
// status the process ends with.
using WindowHost = std::function<int(const WindowProcess& process, int link)>;

// The supervisor: starts a process for each of `first`, then serves them (see above) until the
// last has ended. SIGTERM, SIGINT and SIGHUP are passed on to every window process, which
// closes its windows as the user would; each window process has a process group of its own, so
// a Ctrl+C in the terminal reaches it once, through here. A window process that ends for a
// fault is told on the error output, naming its windows; the others go on. Returns the
// program's status: 0 when every window process ended well, else the status of the first
// that did not (1 for one ended by a fault). `host` runs in each new process (a copy of this
// one, made before any window, so the program need not be loaded again); the supervisor itself
// makes no window and no application object.
int superviseWindows(const std::vector<WindowProcess>& first, const WindowHost& host);

// Splits what arrives on a link into its lines (without their "\n"). A line longer than
// `kLimit` bytes is dropped whole; what no line end has closed yet waits for the next arrival.
class LinkReader {
 public:
  static constexpr qsizetype kLimit = 4096;
  QList<QByteArray> take(const QByteArray& arrived);

 private:
  QByteArray pending_;
  bool dropping_ = false;  // inside a line that was too long
};

// A window process's line to its supervisor, read from the event loop.
class SupervisorLink : public QObject {
  Q_OBJECT
 public:
  // The link on the descriptor the supervisor handed the process.
  explicit SupervisorLink(int fd, QObject* parent = nullptr);
  ~SupervisorLink() override;

  // Asks the supervisor for the window of the kind `name`. False when the supervisor has gone.
  bool askToOpen(const QString& name);
  // Asks the supervisor to end the program's other window processes (this one ends itself).
  bool askToEndProgram();
  // Tells the supervisor that the process could not start, with the user's text; safe to call
  // from a message handler that ends the process next.
  static void tellStartFailure(int fd, const QString& text);

 signals:
  // The supervisor asks this process to open the window of the kind `name` (or bring it
  // forward).
  void openAsked(const QString& name);

 private:
  void readLines();

  int fd_;
  LinkReader reader_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vendolin
