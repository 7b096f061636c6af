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
// on the signals that end the program, tells what befalls a window process (a fault, a window
// that does not show), and ends once the last window process has ended.
//
// A window process and its supervisor speak over a socket pair, one line a message:
//   "open NAME"    either way: open the window of the kind NAME, or bring it forward when it
//                  is open. From a window process it asks the supervisor, which passes it on to
//                  the process of that kind or starts one; from the supervisor it asks the
//                  process, which opens the window itself.
//   "served NAME"  from a window process: it has taken the supervisor's "open NAME".
//   "closing"      from a window process whose windows are all closed: it opens no window any
//                  more. Its kinds go to a new process from then on, and so does every "open" it
//                  had not taken (a launcher's press right after the window's close).
//   "shown"        from a window process, once: its first window (or box) is on the screen.
//   "close"        from the supervisor: close every window as the user would, as an end signal
//                  does (the end signals are passed on so, never as a second signal).
//   "notice TEXT"  from the supervisor: tell TEXT in a notice (another window process ended
//                  for a fault, or has not shown its window).
//   "failed TEXT"  from a window process that could not start (no display): the supervisor
//                  tells TEXT once on its error output, however many processes failed alike.
//   "end"          from a window process that ends the program (it starts the updater): the
//                  supervisor ends every other window process as the end signals do.
//   "raise"        from the supervisor: bring the process's windows forward (a later start of
//                  the program on the same data root, without windows named, asked for them).
//
// A later start of the program on the same data root (platform/programinstance.h) asks the
// supervisor on `requests`, a listening Unix socket, for the windows it was started for:
// "open NAME" is served as a window process's, "login" brings the process of the provider
// window (or of the login window that opens it) forward, or starts one; each is answered with
// how it was taken.

// What one window process runs.
struct WindowProcess {
  QStringList kinds;   // the kinds of window it opens itself (a table's names)
  bool login = false;  // it starts at the login window, which opens the provider window here
  // Not empty: the process opens no window of the program but shows this text in a notice and
  // ends once the notice is closed (the supervisor's own way to tell the user when no window
  // process is there to do it).
  QString notice;
};

// Runs a window process: `process` on `link`, its line to the supervisor (a descriptor). The
// status the process ends with.
using WindowHost = std::function<int(const WindowProcess& process, int link)>;

// How long a window process may take to show its first window before the user is told.
inline constexpr int kWindowShowLimitMs = 10000;

// The supervisor: starts a process for each of `first`, then serves them (see above) until the
// last has ended. The window processes are in the supervisor's own process group, so they run
// in the foreground of the terminal as it does, whatever the terminal's settings (`stty
// tostop`), and receive what the terminal sends to the group (Ctrl+C, a hang-up) themselves.
// SIGTERM, SIGINT and SIGHUP sent to the supervisor are passed on to every window process as
// "close"; a second one ends every window process at once (SIGKILL). A signal that was ignored
// when the program started (nohup) stays ignored, here and in every window process. A window
// process that ends for a fault is told on the error output and in a notice (by a window
// process that shows a window, else by a notice process), naming its windows; the others go
// on. So is one that has shown nothing `showLimitMs` after its start. Returns the program's
// status: 0 when every window process ended well, else the status of the first that did not
// (1 for one ended by a fault). `host` runs in each new process (a copy of this one, made
// before any window, so the program need not be loaded again); the supervisor itself makes no
// window and no application object.
int superviseWindows(const std::vector<WindowProcess>& first, const WindowHost& host,
                     int showLimitMs = kWindowShowLimitMs, int requests = -1);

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
  // Tells the supervisor "shown" once the process's first window is on the screen.
  void tellWhenShown();
  // The process's windows are all closed: it takes no further request to open a window, and
  // the supervisor starts a new process for its kinds. A "close" still comes through.
  void closing();
  // Tells the supervisor that the process could not start, with the user's text; safe to call
  // from a message handler that ends the process next.
  static void tellStartFailure(int fd, const QString& text);

 signals:
  // The supervisor asks this process to open the window of the kind `name` (or bring it
  // forward).
  void openAsked(const QString& name);
  // The supervisor passes on an end signal: close every window as the user would.
  void closeAsked();
  // The supervisor asks this process to tell `text` in a notice.
  void noticeAsked(const QString& text);
  // The supervisor asks this process to bring its windows forward.
  void raiseAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void readLines();

  int fd_;
  LinkReader reader_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool closing_ = false;
  bool watchingShow_ = false;
};

}  // namespace vendolin
