#include "drivers/drivercontext.h"

#include <algorithm>

#include "common/settings.h"
#include "common/textvalue.h"
#include "platform/keytext.h"
#include "platform/services.h"

namespace vendolin {
namespace {
// The wait for a window the run opens: its limit when the setting is empty, and the time
// between two looks (events run at each look and as they come meanwhile).
constexpr int kWindowWaitMs = 3000;
constexpr int kWindowLookMs = 20;

bool onAScreen(const QList<QRect>& screens, QPoint point) {
  return std::any_of(screens.begin(), screens.end(),
                     [&](const QRect& screen) { return screen.contains(point); });
}
}  // namespace

QString failedStepText(const FailedStepNote& note) {
  return note.window.isEmpty() ? note.step
                               : QStringLiteral("finestra \"%1\": %2").arg(note.window, note.step);
}

QString windowNotFoundReason(const QString& title) {
  return QStringLiteral("finestra \"%1\" non trovata").arg(title);
}

QString failedStepsMessage(const QList<FailedStepNote>& steps, bool stopped) {
  QStringList lines;
  for (const FailedStepNote& note : steps) {
    const QString line = QStringLiteral("- ") + failedStepText(note);
    if (!lines.contains(line)) lines.append(line);
  }
  const QString head =
      stopped ? QStringLiteral(
                    "Attenzione: l'operazione sulla piattaforma si è fermata prima della fine, "
                    "l'ordine può essere incompleto.")
              : QStringLiteral(
                    "Attenzione: l'operazione sulla piattaforma è arrivata alla fine, ma alcuni "
                    "passi non sono riusciti: l'ordine può non essere corretto.");
  return head + QStringLiteral("\nPassi non riusciti:\n") + lines.join(u'\n') +
         QStringLiteral("\nControllare la piattaforma.");
}

DriverContext::DriverContext(Services& services, OrderInputs& inputs, FailedStep onFailure)
    : services_(services), inputs_(inputs), onFailure_(onFailure) {}

void DriverContext::fail(const QString& what, const QString& step, WindowHandle window,
                         bool input) {
  failures_.append(what);
  const FailedStepNote note{step, titles_.value(window)};
  reasons_.append(failedStepText(note));
  untold_.append(note);
  if (!input) return;
  ++failedInputs_;
  if (onFailure_ == FailedStep::EndRun) throw RunEnded{};
}

void DriverContext::refuse(const QString& what, const QString& reason) {
  failures_.append(what);
  reasons_.append(reason);
}

void DriverContext::adopt(const DriverContext& inner) {
  failures_ += inner.failures_;
  reasons_ += inner.reasons_;
  failedInputs_ += inner.failedInputs_;
  untold_ += inner.untold_;
  messages_ += inner.messages_;
  for (auto it = inner.titles_.cbegin(); it != inner.titles_.cend(); ++it)
    titles_.insert(it.key(), it.value());
}

void DriverContext::closeFailedSteps(bool stopped) {
  if (untold_.isEmpty()) return;
  messages_.append(failedStepsMessage(untold_, stopped));
  untold_.clear();
}

WindowHandle DriverContext::findWindow(const QString& title) {
  const WindowHandle window = services_.desktop->findWindow(title);
  if (window != kNoWindow) titles_.insert(window, title);
  return window;
}

WindowHandle DriverContext::waitForWindow(const QString& title, WindowHandle stale) {
  Clock& clock = *services_.clock;
  const qint64 end =
      clock.monotonicMs() +
      secondsSettingMs(services_.settings, setting::kDriverWindowWait, kWindowWaitMs);
  for (;;) {
    const WindowHandle window = findWindow(title);
    if (window != kNoWindow && window != stale) return window;
    if (clock.monotonicMs() >= end) return kNoWindow;
    processEvents();
    clock.runEventsUntil(std::min(end, clock.monotonicMs() + kWindowLookMs));
  }
}

bool DriverContext::request(bool ok, WindowHandle window, const QString& what,
                            const QString& step) {
  if (!ok) fail(what, step, window, false);
  return ok;
}

bool DriverContext::raise(WindowHandle window) {
  const bool ok = window != kNoWindow && services_.desktop->raise(window);
  if (ok) target_ = window;
  return request(ok, window, QStringLiteral("raise"), QStringLiteral("portare in primo piano"));
}

bool DriverContext::showNormal(WindowHandle window) {
  const bool ok = window != kNoWindow && services_.desktop->showNormal(window);
  if (ok) target_ = window;
  return request(ok, window, QStringLiteral("show"),
                 QStringLiteral("mostrare a dimensione normale"));
}

bool DriverContext::showIfMinimized(WindowHandle window) {
  if (window != kNoWindow && services_.desktop->exists(window) &&
      !services_.desktop->isMinimized(window))
    return true;
  return showNormal(window);
}

bool DriverContext::minimize(WindowHandle window) {
  return request(window != kNoWindow && services_.desktop->minimize(window), window,
                 QStringLiteral("minimize"), QStringLiteral("ridurre a icona"));
}

bool DriverContext::postCloseRequest(WindowHandle window) {
  return request(window != kNoWindow && services_.desktop->postCloseRequest(window), window,
                 QStringLiteral("close request"), QStringLiteral("chiedere la chiusura"));
}

std::optional<QPoint> DriverContext::pointAt(WindowHandle window, QPointF offset) {
  if (window == kNoWindow) return std::nullopt;
  const std::optional<QPoint> origin = services_.desktop->clientOrigin(window);
  if (!origin) return std::nullopt;
  // The offset is rounded on its own, so a window's parity on the screen never moves the
  // clicked pixel: 12.5 is 12 pixels from the origin and 13.5 is 14. A place that X11's 16-bit
  // coordinates cannot hold is no place to click: it would land somewhere else.
  const std::optional<std::int16_t> dx = toInteger16(offset.x());
  const std::optional<std::int16_t> dy = toInteger16(offset.y());
  if (!dx || !dy) return std::nullopt;
  const std::optional<std::int16_t> x = toInteger16(double(origin->x()) + *dx);
  const std::optional<std::int16_t> y = toInteger16(double(origin->y()) + *dy);
  if (!x || !y) return std::nullopt;
  return QPoint(*x, *y);
}

void DriverContext::placeCursor(WindowHandle window, QPointF offset) {
  placeCursorAt(window, pointAt(window, offset));
}

void DriverContext::placeCursorAt(WindowHandle window, std::optional<QPoint> point) {
  Desktop& desktop = *services_.desktop;
  // A point outside every screen: the server would move the cursor to another place, and the
  // click would land there.
  const bool exists = point && desktop.exists(window);
  const bool offScreen = exists && !onAScreen(desktop.screens(), *point);
  const bool placed = exists && !offScreen && desktop.moveCursor(*point);
  cursorWindow_ = placed ? window : kNoWindow;
  cursorAim_ = window;
  if (placed) target_ = window;
  if (offScreen)
    fail(QStringLiteral("cursor off screen"),
         QStringLiteral("portare il mouse sul punto %1,%2, che è fuori dallo schermo")
             .arg(point->x())
             .arg(point->y()),
         window);
  else if (!placed)
    fail(QStringLiteral("cursor"), QStringLiteral("portare il mouse sul punto"), window);
}

bool DriverContext::cursorOnWindow() {
  return cursorWindow_ != kNoWindow && services_.desktop->exists(cursorWindow_);
}

void DriverContext::click() {
  if (!(cursorOnWindow() && services_.desktop->leftClick()))
    fail(QStringLiteral("click"), QStringLiteral("clic del mouse"), cursorAim_);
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
  if (!pressed)
    fail(QStringLiteral("left down"), QStringLiteral("pressione del tasto del mouse"), cursorAim_);
  processEvents();
  // A pressed button goes up even when the window went away meanwhile; one that was never
  // pressed is left alone.
  if (pressed && !services_.desktop->leftUp())
    fail(QStringLiteral("left up"), QStringLiteral("rilascio del tasto del mouse"), cursorAim_);
}

bool DriverContext::keysHaveTarget() {
  return target_ != kNoWindow && services_.desktop->exists(target_);
}

void DriverContext::keys(const QString& keyText, bool wait, const QString& shown) {
  if (!(keysHaveTarget() && services_.desktop->sendKeys(keyText, wait)))
    fail(QStringLiteral("keys %1").arg(shown), QStringLiteral("scrivere \"%1\"").arg(shown),
         target_);
}

void DriverContext::sendKeys(const QString& keyText, bool wait) { keys(keyText, wait, keyText); }

void DriverContext::type(const QString& text) { keys(literalKeyText(text), false, text); }

void DriverContext::processEvents() { services_.desktop->processEvents(); }

void DriverContext::pause(int milliseconds) { services_.clock->sleepMs(milliseconds); }

void DriverContext::shortSpin() { services_.clock->shortSpin(); }

void DriverContext::windowNotFound(const QString& title, const QString& tail) {
  QString text = QStringLiteral("Attenzione Finestra ") + title + tail;
  // Without a display no window is ever found: say why as well.
  const QString problem = services_.desktop->problem();
  if (!problem.isEmpty()) text += QStringLiteral("\n\n") + problem;
  // The run ends here: what failed before it is told in the same box.
  if (!untold_.isEmpty()) text += QStringLiteral("\n\n") + failedStepsMessage(untold_, true);
  untold_.clear();
  messages_.append(text);
  refuse(QStringLiteral("window not found: %1").arg(title), windowNotFoundReason(title));
}

std::optional<CoordinateSet> DriverContext::readCoordinates(const QString& windowsPath, int count) {
  CoordinateRead read = readCoordinateSet(services_.paths.toLocal(windowsPath), count);
  if (read.set) return std::move(read.set);
  messages_.append(read.problem);
  refuse(read.problem);
  return std::nullopt;
}

}  // namespace vendolin
