#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/drivepaths.h"
#include "drivers/coordinateset.h"
#include "drivers/orderinputs.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace vendolin {

// A step of a run that did not go through, for the user: what it was and on which window.
struct FailedStepNote {
  QString step;    // "portare in primo piano", "scrivere \"3\"", ...
  QString window;  // the title the window was found by; empty when none is known
};

// The message of a run that went to its end, every click and key of it, while some requests to
// the window manager did not go (a window not raised, not shown normal, not minimized): each
// step (a step failing again on the same window is told once).
QString failedStepsMessage(const QList<FailedStepNote>& steps);
// One failed step as the user reads it: "finestra \"T\": clic del mouse".
QString failedStepText(const FailedStepNote& note);
// Why a run did nothing on a window it did not find: "finestra \"T\" non trovata".
QString windowNotFoundReason(const QString& title);

// What a run that stopped short of its end had done on the platform, as the user reads it:
// the clicks, keys and values in order, each step naming its window when it is another than
// the step's before ("finestra \"ES(1)\": clic su pulsante Buy (coppia 1)", "scritto \"3\"",
// "tasti {DEL} e {BACKSPACE} (16)"), and the step that hands the order to the platform (the
// Send or Buy button), empty when the operation names none, and whether that was made.
struct PlatformSteps {
  QStringList done;
  QString finalStep;
  bool finalDone = false;
};
// The lines that tell it: "Già fatto sulla piattaforma:" and the steps, or that nothing was
// done, then, when the final step was not made, "Non è stato premuto: " and the step, so the
// order did not go.
QStringList platformStepsLines(const PlatformSteps& steps);
// The same on one line, for a history: "già fatto sulla piattaforma: a, b; non premuto: c".
QString platformStepsText(const PlatformSteps& steps);
// The message of a run that stopped short of its end: the click or key that could not go
// (`stoppedAt`; none when the run ended otherwise), the requests that failed before it, what
// the run had done and what it had not.
QString stoppedRunMessage(const std::optional<FailedStepNote>& stoppedAt,
                          const QList<FailedStepNote>& failedBefore, const PlatformSteps& steps);

// The kind of the notices by which runs that automatic work asked for tell their failures.
inline constexpr auto kDriverNoticeKind = "ordini";

// Where a run's steps go on, and what they have there: the desktop they drive and the clock they
// pause on, and what the run takes of its window's services, copied when it was asked for (a
// run on a thread of its own reads nothing of its window's).
struct DriverPlace {
  Desktop& desktop;
  Clock& clock;
  DrivePaths paths;  // the drive mapping, for the coordinate files
  // How long the run looks for a window its own key opens (the setting
  // drivers/window_wait_seconds as it read when the run was asked for).
  int windowWaitMs = 3000;
  // The steps go on the window's own thread (a desktop that cannot be had twice, as the
  // tests' recording one): processing events runs the window's, and a wait lets them run.
  // Otherwise they go on a thread of their own, and the window's events go on meanwhile.
  bool windowThread = true;
  // The short system beep a driver gives (the minipad's trade-out).
  std::function<void()> beep;
  // Whether the run is asked to end (the program ends): looked at before each step and at
  // each look of a wait, and the run ends there, before its next click or key.
  std::function<bool()> stopAsked;
};

// One driver run: where it goes on, the run's own copy of the order inputs, and the steps every
// driver is made of. No click or key ever goes to a window that was not found: a click needs
// the cursor placed on a found window that is still open, keys need the window last raised,
// shown, clicked at or waited for to be still open. Nor to a window that only lies over it:
// before each click the point must be on the window the cursor was placed for or on a window of
// its program (Desktop::clickPlace), and before each key text the keyboard on the keys' window
// or its program's (Desktop::keysReach); when another program's window is in the way, the run
// raises its own window and looks again.
//
// The first click, cursor move or key that cannot go through (another window in the way, no
// window at the point, the window gone, a key the keyboard cannot type) ends the run there,
// before anything else is clicked or typed: a value typed after a click that did not land would
// go into the field that had the keyboard, and a Send pressed after it would send a wrong order.
// Requests to the window manager (raise, show, minimize, close) fail without effect and the run
// goes on: a click after them is looked at before it goes. The run keeps what it did on the
// platform (its clicks, keys and values) and tells, once it has stopped, the step that stopped
// it, what it had done and that the order's final step (the Send or Buy button the driver
// names, setFinalStep) was not made. A run tells nothing while it runs: its messages are kept
// (`messages`) and DriverQueue shows them once the run has given the desktop back, so no box of
// a run holds another run; a run that automatic work asked for tells them in a notice, which
// holds nothing (Dialogs::tell).
class DriverContext {
 public:
  DriverContext(const DriverPlace& place, OrderInputs& inputs);

  const DriverPlace& place() const { return place_; }
  Desktop& desktop() const { return place_.desktop; }
  OrderInputs& inputs() const { return inputs_; }

  // kNoWindow when no top-level window has the title; finding is not a failing step.
  WindowHandle findWindow(const QString& title);
  // The window with the title that the run's own previous key or click opens: looked for
  // until it is there, for at most the time of the setting drivers/window_wait_seconds
  // (3 seconds when empty); the run's next keys go to it. A window `stale` (one asked to close)
  // does not count. kNoWindow when none came in time. On the window's thread events run
  // meanwhile; on the run's own thread it sleeps between its looks.
  WindowHandle waitForWindow(const QString& title, WindowHandle stale = kNoWindow);

  // Requests to the window manager: true when it did as asked. One that fails is noted and
  // the run goes on.
  bool raise(WindowHandle window);
  bool showNormal(WindowHandle window);
  // Shows the window in its normal state only when it is minimized: a window the user has
  // arranged (maximized, say) stays as it is.
  bool showIfMinimized(WindowHandle window);
  bool minimize(WindowHandle window);
  bool postCloseRequest(WindowHandle window);

  // The screen point at an offset from the window's client origin, the origin taken afresh
  // and the offset rounded to whole pixels (halves to the even neighbour).
  std::optional<QPoint> pointAt(WindowHandle window, QPointF offset);
  // Puts the cursor there, for a click on `what` (as the user reads it: "pulsante Buy (coppia
  // 1)"; empty: the point is named by its place).
  void placeCursor(WindowHandle window, QPointF offset, const QString& what = {});
  // Puts the cursor on a point of the window taken earlier with pointAt, while the window is
  // still open (a driver that lets events run between taking the origin and moving).
  void placeCursorAt(WindowHandle window, std::optional<QPoint> point, const QString& what = {});
  // One left click where the cursor stands (placed by the last placeCursor).
  void click();
  // The client-offset click: placeCursor and click.
  void clickAt(WindowHandle window, QPointF offset, const QString& what = {});
  // The split click: cursor placed, events, short spin, left down, events, left up.
  void splitClick(WindowHandle window, QPointF offset, const QString& what = {});

  // Names the step that hands the order to the platform (its Send or Buy button, as the clicks
  // name it): a run that stops before it tells that it was not made. finalStepDone once it is.
  void setFinalStep(const QString& what) { steps_.finalStep = what; }
  void finalStepDone() { steps_.finalDone = true; }

  // A key text ("{DEL}", "^x", "{F5}") into the window in front; with `wait`, until it has
  // handled the keys.
  void sendKeys(const QString& keyText, bool wait = false);
  // A value typed exactly as it stands, whatever its characters.
  void type(const QString& text);

  void processEvents();
  // The fixed pause: the thread sleeps; no event runs.
  void pause(int milliseconds);
  void shortSpin();

  // "Attenzione Finestra " + title + tail, as a message of the run, with the steps that
  // failed so far in the run and, when it had done something on the platform already (a
  // ticket that its key did not open), what; the run did not do its work and ends.
  void windowNotFound(const QString& title, const QString& tail);
  // The coordinate file (a Windows path) read afresh; when it cannot give `count` numbers a
  // message of the run says which file and why, and the run did not do its work.
  std::optional<CoordinateSet> readCoordinates(const QString& windowsPath, int count);

  // Notes that the run did not do its work (a refusal the driver has already shown).
  void refuse(const QString& why) { refuse(why, why); }
  // The same, with the code `what` for the outcome's failures and `reason` for the user.
  void refuse(const QString& what, const QString& reason);
  // The run refuses its order, and the user reads why once it has given the desktop back.
  void refuseAndTell(const QString& text);
  // The system's short beep.
  void beep();
  // The run is over (`finished`: its operation went to its last step): what it has to tell is
  // added to its messages, and, when it stopped short of its end, what it had done on the
  // platform to its reasons.
  void closeRun(bool finished);
  // What the run has to tell the user, in order: the window-not-found messages, the refused
  // coordinate files, the step that stopped it or the requests that failed.
  const QStringList& messages() const { return messages_; }

  // Whether every click and key went and nothing was refused (a request to the window manager
  // that failed does not count: the run went on, and its clicks were looked at).
  bool succeeded() const { return !stoppedAt_ && !refused_; }
  const QStringList& failures() const { return failures_; }
  // The same failures as the user reads them, in Italian: "finestra \"T\": clic del mouse",
  // "finestra \"T\" non trovata", or the refusal the driver showed; and, for a run that stopped
  // short of its end, what it had done on the platform (platformStepsText).
  const QStringList& reasons() const { return reasons_; }
  // What the run did on the platform so far: its clicks, keys and values, as the user reads them.
  const PlatformSteps& platformSteps() const { return steps_; }

  // Whether the run ended because it was asked to (DriverPlace::stopAsked).
  bool stopped() const { return stopped_; }

  // Thrown by fail() at a click or key that did not go, and when the run is asked to end;
  // caught where the run started.
  struct RunEnded {};

 private:
  // A step that failed: noted as `what` (the outcome's failures) and for the user as `step`
  // on the window; an `input` step (a click, a cursor move, a key) ends the run here.
  void fail(const QString& what, const QString& step, WindowHandle window, bool input = true);
  bool request(bool ok, WindowHandle window, const QString& what, const QString& step);
  void keys(const QString& keyText, bool wait, const QString& shown, bool value);
  bool keysHaveTarget();
  bool cursorOnWindow();
  // Whether a click where the cursor stands lands on its window, and keys on the keys' window;
  // each raises the window once when another program's window lies in the way, and a step
  // still in the way ends the run here.
  void clickLands(const QString& verb);
  bool keysReachWindow(const QString& shown);
  // Looks again, for a short while, until the window is no longer in the way.
  bool clearsSoon(const std::function<bool()>& clear);
  // Ends the run here when it is asked to end.
  void stopIfAsked();
  // A click, key or value that went, on the window.
  void did(WindowHandle window, const QString& step, const QString& key = {});
  // The click about to be made where the cursor stands, as the user reads it.
  QString clickName() const;

  const DriverPlace& place_;
  OrderInputs& inputs_;
  QStringList failures_;
  QStringList reasons_;
  QList<FailedStepNote> untold_;
  QStringList messages_;
  QMap<WindowHandle, QString> titles_;
  WindowHandle cursorWindow_ = kNoWindow;
  WindowHandle cursorAim_ = kNoWindow;  // the window the cursor was last placed for
  QPoint cursorPoint_;                  // where it was placed
  QString cursorWhat_;                  // what is there, for the user
  WindowHandle target_ = kNoWindow;     // the window the run's keys go to
  WindowHandle keyboardRefused_ = kNoWindow;  // raised for keys, it did not take them
  bool stopped_ = false;
  bool refused_ = false;
  std::optional<FailedStepNote> stoppedAt_;  // the click or key that ended the run
  // What went on the platform; keys in a row on one window are one step, counted.
  PlatformSteps steps_;
  // The last step: its window, the window's name before it, the click it was (none for keys)
  // or the keys it holds, and how many came in a row.
  WindowHandle lastDoneWindow_ = kNoWindow;
  QString lastPrefix_;
  QString lastStep_;
  QStringList lastKeys_;
  int lastCount_ = 0;
};

}  // namespace vendolin
