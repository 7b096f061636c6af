#include "drivers/drivercontext.h"

#include <algorithm>

#include "common/textvalue.h"
#include "platform/keytext.h"

namespace vendolin {
namespace {
// The time between two looks for a window the run opens.
constexpr int kWindowLookMs = 20;
// A window raised above another that lay in the way is looked at again this often, this many
// times, while the window manager restacks it.
constexpr int kClearLookMs = 20;
constexpr int kClearLooks = 10;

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

DriverContext::DriverContext(const DriverPlace& place, OrderInputs& inputs, FailedStep onFailure)
    : place_(place), inputs_(inputs), onFailure_(onFailure) {}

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

void DriverContext::stopIfAsked() {
  if (!place_.stopAsked || !place_.stopAsked()) return;
  if (!stopped_) {
    stopped_ = true;
    refuse(QStringLiteral("stopped"),
           QStringLiteral("interrotto per la chiusura del programma prima del passo successivo"));
  }
  throw RunEnded{};
}

void DriverContext::refuse(const QString& what, const QString& reason) {
  failures_.append(what);
  reasons_.append(reason);
}

void DriverContext::refuseAndTell(const QString& text) {
  messages_.append(text);
  refuse(text);
}

void DriverContext::beep() {
  if (place_.beep) place_.beep();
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
  const WindowHandle window = place_.desktop.findWindow(title);
  if (window != kNoWindow) titles_.insert(window, title);
  return window;
}

WindowHandle DriverContext::waitForWindow(const QString& title, WindowHandle stale) {
  Clock& clock = place_.clock;
  const qint64 end = clock.monotonicMs() + place_.windowWaitMs;
  for (;;) {
    stopIfAsked();
    const WindowHandle window = findWindow(title);
    if (window != kNoWindow && window != stale) {
      // It opened at the run's own key, and took the keyboard.
      target_ = window;
      return window;
    }
    if (clock.monotonicMs() >= end) return kNoWindow;
    processEvents();
    const qint64 next = std::min(end, clock.monotonicMs() + kWindowLookMs);
    if (place_.windowThread)
      clock.runEventsUntil(next);
    else
      clock.sleepMs(static_cast<int>(std::max<qint64>(next - clock.monotonicMs(), 0)));
  }
}

bool DriverContext::request(bool ok, WindowHandle window, const QString& what,
                            const QString& step) {
  if (!ok) fail(what, step, window, false);
  return ok;
}

bool DriverContext::raise(WindowHandle window) {
  stopIfAsked();
  const bool ok = window != kNoWindow && place_.desktop.raise(window);
  if (ok) target_ = window;
  return request(ok, window, QStringLiteral("raise"), QStringLiteral("portare in primo piano"));
}

bool DriverContext::showNormal(WindowHandle window) {
  stopIfAsked();
  const bool ok = window != kNoWindow && place_.desktop.showNormal(window);
  if (ok) target_ = window;
  return request(ok, window, QStringLiteral("show"),
                 QStringLiteral("mostrare a dimensione normale"));
}

bool DriverContext::showIfMinimized(WindowHandle window) {
  if (window != kNoWindow && place_.desktop.exists(window) && !place_.desktop.isMinimized(window))
    return true;
  return showNormal(window);
}

bool DriverContext::minimize(WindowHandle window) {
  stopIfAsked();
  return request(window != kNoWindow && place_.desktop.minimize(window), window,
                 QStringLiteral("minimize"), QStringLiteral("ridurre a icona"));
}

bool DriverContext::postCloseRequest(WindowHandle window) {
  stopIfAsked();
  return request(window != kNoWindow && place_.desktop.postCloseRequest(window), window,
                 QStringLiteral("close request"), QStringLiteral("chiedere la chiusura"));
}

std::optional<QPoint> DriverContext::pointAt(WindowHandle window, QPointF offset) {
  if (window == kNoWindow) return std::nullopt;
  const std::optional<QPoint> origin = place_.desktop.clientOrigin(window);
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
  stopIfAsked();
  Desktop& desktop = place_.desktop;
  // A point outside every screen: the server would move the cursor to another place, and the
  // click would land there.
  const bool exists = point && desktop.exists(window);
  const bool offScreen = exists && !onAScreen(desktop.screens(), *point);
  const bool placed = exists && !offScreen && desktop.moveCursor(*point);
  cursorWindow_ = placed ? window : kNoWindow;
  cursorAim_ = window;
  if (placed) {
    cursorPoint_ = *point;
    target_ = window;
  }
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
  return cursorWindow_ != kNoWindow && place_.desktop.exists(cursorWindow_);
}

bool DriverContext::clearsSoon(const std::function<bool()>& clear) {
  for (int look = 0; look < kClearLooks; ++look) {
    if (clear()) return true;
    place_.clock.sleepMs(kClearLookMs);
  }
  return clear();
}

bool DriverContext::clickReachesWindow() {
  Desktop& desktop = place_.desktop;
  const auto reaches = [&] { return desktop.clickReaches(cursorWindow_, cursorPoint_); };
  if (reaches()) return true;
  // Another window lies over the point (a box, a notice, another program's window): the
  // click would land on it. The run's window is raised above it, if it can be.
  desktop.raise(cursorWindow_);
  if (clearsSoon(reaches)) return true;
  fail(QStringLiteral("click covered"),
       QStringLiteral("clic del mouse nel punto %1,%2, coperto da un'altra finestra")
           .arg(cursorPoint_.x())
           .arg(cursorPoint_.y()),
       cursorAim_);
  return false;
}

void DriverContext::click() {
  stopIfAsked();
  if (!cursorOnWindow()) {
    fail(QStringLiteral("click"), QStringLiteral("clic del mouse"), cursorAim_);
    return;
  }
  if (!clickReachesWindow()) return;
  if (!place_.desktop.leftClick())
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
  bool pressed = false;
  if (!cursorOnWindow())
    fail(QStringLiteral("left down"), QStringLiteral("pressione del tasto del mouse"), cursorAim_);
  else if (clickReachesWindow() && !(pressed = place_.desktop.leftDown()))
    fail(QStringLiteral("left down"), QStringLiteral("pressione del tasto del mouse"), cursorAim_);
  processEvents();
  // A pressed button goes up even when the window went away meanwhile; one that was never
  // pressed is left alone.
  if (pressed && !place_.desktop.leftUp())
    fail(QStringLiteral("left up"), QStringLiteral("rilascio del tasto del mouse"), cursorAim_);
}

bool DriverContext::keysHaveTarget() {
  return target_ != kNoWindow && place_.desktop.exists(target_);
}

bool DriverContext::keysReachWindow(const QString& shown) {
  Desktop& desktop = place_.desktop;
  const auto reach = [&] { return desktop.keysReach(target_); };
  if (reach()) return true;
  // Another program's window took the keyboard (a box that opened meanwhile): raising the
  // run's window gives it back. A window that raising did not give the keyboard to is not
  // raised again for the run's next keys.
  if (target_ != keyboardRefused_) {
    desktop.raise(target_);
    if (clearsSoon(reach)) return true;
    keyboardRefused_ = target_;
  }
  fail(QStringLiteral("keys elsewhere %1").arg(shown),
       QStringLiteral("scrivere \"%1\", con la tastiera su un'altra finestra").arg(shown), target_);
  return false;
}

void DriverContext::keys(const QString& keyText, bool wait, const QString& shown) {
  stopIfAsked();
  if (!keysHaveTarget()) {
    fail(QStringLiteral("keys %1").arg(shown), QStringLiteral("scrivere \"%1\"").arg(shown),
         target_);
    return;
  }
  if (!keysReachWindow(shown)) return;
  if (!place_.desktop.sendKeys(keyText, wait))
    fail(QStringLiteral("keys %1").arg(shown), QStringLiteral("scrivere \"%1\"").arg(shown),
         target_);
}

void DriverContext::sendKeys(const QString& keyText, bool wait) { keys(keyText, wait, keyText); }

void DriverContext::type(const QString& text) { keys(literalKeyText(text), false, text); }

void DriverContext::processEvents() { place_.desktop.processEvents(); }

void DriverContext::pause(int milliseconds) {
  stopIfAsked();
  place_.clock.sleepMs(milliseconds);
}

void DriverContext::shortSpin() { place_.clock.shortSpin(); }

void DriverContext::windowNotFound(const QString& title, const QString& tail) {
  QString text = QStringLiteral("Attenzione Finestra ") + title + tail;
  // Without a display no window is ever found: say why as well.
  const QString problem = place_.desktop.problem();
  if (!problem.isEmpty()) text += QStringLiteral("\n\n") + problem;
  // The run ends here: what failed before it is told in the same box.
  if (!untold_.isEmpty()) text += QStringLiteral("\n\n") + failedStepsMessage(untold_, true);
  untold_.clear();
  messages_.append(text);
  refuse(QStringLiteral("window not found: %1").arg(title), windowNotFoundReason(title));
}

std::optional<CoordinateSet> DriverContext::readCoordinates(const QString& windowsPath, int count) {
  CoordinateRead read = readCoordinateSet(place_.paths.toLocal(windowsPath), count);
  if (read.set) return std::move(read.set);
  refuseAndTell(read.problem);
  return std::nullopt;
}

}  // namespace vendolin
