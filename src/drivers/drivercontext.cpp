#include "drivers/drivercontext.h"

#include "common/textvalue.h"
#include "platform/keytext.h"
#include "platform/services.h"

namespace vendolin {

DriverContext::DriverContext(Services& services, OrderInputs& inputs, FailedStep onFailure)
    : services_(services), inputs_(inputs), onFailure_(onFailure) {}

void DriverContext::fail(const QString& step) {
  failures_.append(step);
  if (onFailure_ == FailedStep::EndRun) throw RunEnded{};
}

void DriverContext::refuse(const QString& why) { failures_.append(why); }

void DriverContext::step(bool ok, const QString& what) {
  if (!ok) fail(what);
}

WindowHandle DriverContext::findWindow(const QString& title) {
  return services_.desktop->findWindow(title);
}

void DriverContext::raise(WindowHandle window) {
  const bool ok = window != kNoWindow && services_.desktop->raise(window);
  if (ok) target_ = window;
  step(ok, QStringLiteral("raise"));
}

void DriverContext::showNormal(WindowHandle window) {
  const bool ok = window != kNoWindow && services_.desktop->showNormal(window);
  if (ok) target_ = window;
  step(ok, QStringLiteral("show"));
}

void DriverContext::minimize(WindowHandle window) {
  step(window != kNoWindow && services_.desktop->minimize(window), QStringLiteral("minimize"));
}

void DriverContext::postCloseRequest(WindowHandle window) {
  step(window != kNoWindow && services_.desktop->postCloseRequest(window),
       QStringLiteral("close request"));
}

std::optional<QPoint> DriverContext::pointAt(WindowHandle window, QPointF offset) {
  if (window == kNoWindow) return std::nullopt;
  const std::optional<QPoint> origin = services_.desktop->clientOrigin(window);
  if (!origin) return std::nullopt;
  // The offset is rounded on its own, so a window's parity on the screen never moves the
  // clicked pixel: 12.5 is 12 pixels from the origin and 13.5 is 14. A place that a screen
  // point cannot hold is no place to click.
  const std::optional<std::int32_t> dx = toInteger32(offset.x());
  const std::optional<std::int32_t> dy = toInteger32(offset.y());
  if (!dx || !dy) return std::nullopt;
  const std::optional<std::int32_t> x = toInteger32(double(origin->x()) + *dx);
  const std::optional<std::int32_t> y = toInteger32(double(origin->y()) + *dy);
  if (!x || !y) return std::nullopt;
  return QPoint(*x, *y);
}

void DriverContext::placeCursor(WindowHandle window, QPointF offset) {
  placeCursorAt(window, pointAt(window, offset));
}

void DriverContext::placeCursorAt(WindowHandle window, std::optional<QPoint> point) {
  const bool placed =
      point && services_.desktop->exists(window) && services_.desktop->moveCursor(*point);
  cursorWindow_ = placed ? window : kNoWindow;
  if (placed) target_ = window;
  step(placed, QStringLiteral("cursor"));
}

bool DriverContext::cursorOnWindow() {
  return cursorWindow_ != kNoWindow && services_.desktop->exists(cursorWindow_);
}

void DriverContext::click() {
  step(cursorOnWindow() && services_.desktop->leftClick(), QStringLiteral("click"));
}

void DriverContext::clickAt(WindowHandle window, QPointF offset) {
  placeCursor(window, offset);
  click();
}

void DriverContext::splitClick(WindowHandle window, QPointF offset) {
  placeCursor(window, offset);
  processEvents();
  shortSpin();
  const bool pressed = cursorOnWindow() && services_.desktop->leftDown();
  step(pressed, QStringLiteral("left down"));
  processEvents();
  // A pressed button goes up even when the window went away meanwhile; one that was never
  // pressed is left alone.
  if (pressed) step(services_.desktop->leftUp(), QStringLiteral("left up"));
}

bool DriverContext::keysHaveTarget() {
  return target_ != kNoWindow && services_.desktop->exists(target_);
}

void DriverContext::sendKeys(const QString& keyText, bool wait) {
  step(keysHaveTarget() && services_.desktop->sendKeys(keyText, wait),
       QStringLiteral("keys %1").arg(keyText));
}

void DriverContext::type(const QString& text) { sendKeys(literalKeyText(text)); }

void DriverContext::processEvents() { services_.desktop->processEvents(); }

void DriverContext::pause(int milliseconds) { services_.clock->sleepMs(milliseconds); }

void DriverContext::shortSpin() { services_.clock->shortSpin(); }

void DriverContext::windowNotFound(const QString& title, const QString& tail) {
  QString text = QStringLiteral("Attenzione Finestra ") + title + tail;
  // Without a display no window is ever found: say why as well.
  const QString problem = services_.desktop->problem();
  if (!problem.isEmpty()) text += QStringLiteral("\n\n") + problem;
  services_.dialogs->message(text);
  refuse(QStringLiteral("window not found: %1").arg(title));
}

std::optional<CoordinateSet> DriverContext::readCoordinates(const QString& windowsPath, int count) {
  CoordinateRead read = readCoordinateSet(services_.paths.toLocal(windowsPath), count);
  if (read.set) return std::move(read.set);
  services_.dialogs->message(read.problem);
  refuse(read.problem);
  return std::nullopt;
}

}  // namespace vendolin
