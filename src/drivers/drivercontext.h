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

// What a driver does when one of its steps fails (a window closed meanwhile, a key text the
// keyboard cannot type): most skip the step and go on; some end the run at once. Requests to
// the window manager (raise, show, minimize, close) always go on.
enum class FailedStep { Skip, EndRun };

// A step of a run that did not go through, for the user: what it was and on which window.
struct FailedStepNote {
  QString step;    // "portare in primo piano", "scrivere \"3\"", ...
  QString window;  // the title the window was found by; empty when none is known
};

// The one message a run shows about its failed steps: whether it stopped before its end or
// went on to it, and each step (a step failing again on the same window is told once).
QString failedStepsMessage(const QList<FailedStepNote>& steps, bool stopped);
// One failed step as the user reads it: "finestra \"T\": clic del mouse".
QString failedStepText(const FailedStepNote& note);
// Why a run did nothing on a window it did not find: "finestra \"T\" non trovata".
QString windowNotFoundReason(const QString& title);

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
// driver is made of. A step that fails is noted (the run then did not do all it was asked) and,
// under FailedStep::EndRun, ends the run, unless it is a request to the window manager, which
// fails without effect and the run goes on. No click or key ever goes to a window that was not
// found: a click needs the cursor placed on a found window that is still open, keys need the
// window last raised, shown, clicked at or waited for to be still open. Nor to a window that
// only lies over it: before each click the point must be on the window the cursor was placed
// for (Desktop::clickReaches), and before each key text the keyboard on the keys' window
// (Desktop::keysReach); when another window is in the way, the run raises its own window and
// looks again, and a step still in the way fails unsent. The user learns of the failed steps
// in one message per run: with the window-not-found message when the run ends on one, else
// when the run is over (closeFailedSteps). A run tells nothing while it runs: its messages are
// kept (`messages`) and DriverQueue shows them once the run has given the desktop back, so no
// box of a run holds another run; a run that automatic work asked for tells them in a notice,
// which holds nothing (Dialogs::tell).
class DriverContext {
 public:
  DriverContext(const DriverPlace& place, OrderInputs& inputs, FailedStep onFailure);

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
  // the run goes on, whatever its FailedStep.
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
  // Puts the cursor there.
  void placeCursor(WindowHandle window, QPointF offset);
  // Puts the cursor on a point of the window taken earlier with pointAt, while the window is
  // still open (a driver that lets events run between taking the origin and moving).
  void placeCursorAt(WindowHandle window, std::optional<QPoint> point);
  // One left click where the cursor stands (placed by the last placeCursor).
  void click();
  // The client-offset click: placeCursor and click.
  void clickAt(WindowHandle window, QPointF offset);
  // The split click: cursor placed, events, short spin, left down, events, left up.
  void splitClick(WindowHandle window, QPointF offset);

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
  // failed so far in the run; the run did not do its work and ends.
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
  // Takes in what a run of its own inside this one (a procedure the driver calls) noted.
  void adopt(const DriverContext& inner);
  // Adds the one message about the steps that failed and have not been told yet, if any, to
  // the run's messages; `stopped` when the run ended before its last step.
  void closeFailedSteps(bool stopped);
  // What the run has to tell the user, in order: the window-not-found messages, the refused
  // coordinate files, the failed steps.
  const QStringList& messages() const { return messages_; }

  bool succeeded() const { return failures_.isEmpty(); }
  const QStringList& failures() const { return failures_; }
  // The same failures as the user reads them, in Italian: "finestra \"T\": clic del mouse",
  // "finestra \"T\" non trovata", or the refusal the driver showed.
  const QStringList& reasons() const { return reasons_; }
  // How many clicks, cursor moves and keys have failed so far (not the requests that go on).
  int failedInputs() const { return failedInputs_; }

  // Whether the run ended because it was asked to (DriverPlace::stopAsked).
  bool stopped() const { return stopped_; }

  // Thrown by fail() under FailedStep::EndRun, and when the run is asked to end; caught where
  // the run started.
  struct RunEnded {};

 private:
  // A step that failed: noted as `what` (the outcome's failures) and for the user as `step`
  // on the window; an `input` step (not a request to the manager) ends the run here under
  // FailedStep::EndRun.
  void fail(const QString& what, const QString& step, WindowHandle window, bool input = true);
  bool request(bool ok, WindowHandle window, const QString& what, const QString& step);
  void keys(const QString& keyText, bool wait, const QString& shown);
  bool keysHaveTarget();
  bool cursorOnWindow();
  // Whether a click where the cursor stands reaches its window, and keys the keys' window;
  // each raises the window once when another lies in the way, and a step still in the way is
  // noted as failed here.
  bool clickReachesWindow();
  bool keysReachWindow(const QString& shown);
  // Looks again, for a short while, until the window is no longer in the way.
  bool clearsSoon(const std::function<bool()>& clear);
  // Ends the run here when it is asked to end.
  void stopIfAsked();

  const DriverPlace& place_;
  OrderInputs& inputs_;
  FailedStep onFailure_;
  QStringList failures_;
  QStringList reasons_;
  int failedInputs_ = 0;
  QList<FailedStepNote> untold_;
  QStringList messages_;
  QMap<WindowHandle, QString> titles_;
  WindowHandle cursorWindow_ = kNoWindow;
  WindowHandle cursorAim_ = kNoWindow;  // the window the cursor was last placed for
  QPoint cursorPoint_;                  // where it was placed
  WindowHandle target_ = kNoWindow;     // the window the run's keys go to
  WindowHandle keyboardRefused_ = kNoWindow;  // raised for keys, it did not take them
  bool stopped_ = false;
};

}  // namespace vendolin
