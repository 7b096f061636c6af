#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

#include "drivers/coordinateset.h"
#include "drivers/orderinputs.h"
#include "platform/desktop.h"

namespace vendolin {

class Services;

// What a driver does when one of its steps fails (a window closed meanwhile, a key text the
// keyboard cannot type): most skip the step and go on; some end the run at once.
enum class FailedStep { Skip, EndRun };

// One driver run: the services, the run's own copy of the order inputs, and the steps every
// driver is made of. A step that fails is noted (the run then did not do all it was asked) and,
// under FailedStep::EndRun, ends the run. No click or key ever goes to a window that was not
// found: a click needs the cursor placed on a found window that is still open, keys need the
// window last raised, shown or clicked at to be still open.
class DriverContext {
 public:
  DriverContext(Services& services, OrderInputs& inputs, FailedStep onFailure);

  Services& services() const { return services_; }
  OrderInputs& inputs() const { return inputs_; }

  // kNoWindow when no top-level window has the title; finding is not a failing step.
  WindowHandle findWindow(const QString& title);
  void raise(WindowHandle window);
  void showNormal(WindowHandle window);
  void minimize(WindowHandle window);
  void postCloseRequest(WindowHandle window);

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

  // "Attenzione Finestra " + title + tail, in a message box; the run did not do its work.
  void windowNotFound(const QString& title, const QString& tail);
  // The coordinate file (a Windows path) read afresh; when it cannot give `count` numbers the
  // user is told which file and why, and the run did not do its work.
  std::optional<CoordinateSet> readCoordinates(const QString& windowsPath, int count);

  // A step that failed: noted, and the run ends here under FailedStep::EndRun.
  void fail(const QString& step);
  // Notes that the run did not do its work (a refusal the driver has already shown).
  void refuse(const QString& why);

  bool succeeded() const { return failures_.isEmpty(); }
  const QStringList& failures() const { return failures_; }

  // Thrown by fail() under FailedStep::EndRun; caught where the run started.
  struct RunEnded {};

 private:
  void step(bool ok, const QString& what);
  bool keysHaveTarget();
  bool cursorOnWindow();

  Services& services_;
  OrderInputs& inputs_;
  FailedStep onFailure_;
  QStringList failures_;
  WindowHandle cursorWindow_ = kNoWindow;
  WindowHandle target_ = kNoWindow;
};

}  // namespace vendolin
