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

namespace {
// Each failed step once, as a line of a list.
QStringList failedStepLines(const QList<FailedStepNote>& steps) {
  QStringList lines;
  for (const FailedStepNote& note : steps) {
    const QString line = QStringLiteral("- ") + failedStepText(note);
    if (!lines.contains(line)) lines.append(line);
  }
  return lines;
}

const QString kCheckPlatform = QStringLiteral("Controllare la piattaforma.");
}  // namespace

QString failedStepsMessage(const QList<FailedStepNote>& steps) {
  return QStringLiteral(
             "Attenzione: l'operazione sulla piattaforma è arrivata alla fine, con tutti i suoi "
             "clic e tasti, ma alcune richieste alla finestra non sono riuscite.\n"
             "Passi non riusciti:\n") +
         failedStepLines(steps).join(u'\n') + u'\n' + kCheckPlatform;
}

QStringList platformStepsLines(const PlatformSteps& steps) {
  QStringList lines;
  if (steps.done.isEmpty()) {
    lines.append(
        QStringLiteral("Sulla piattaforma non è stato fatto nulla: nessun clic e nessun tasto."));
  } else {
    lines.append(QStringLiteral("Già fatto sulla piattaforma:"));
    for (const QString& step : steps.done) lines.append(QStringLiteral("- ") + step);
  }
  if (!steps.finalStep.isEmpty() && !steps.finalDone)
    lines.append(QStringLiteral("Non è stato premuto: %1, quindi l'ordine non è stato inviato.")
                     .arg(steps.finalStep));
  return lines;
}

QString platformStepsText(const PlatformSteps& steps) {
  QString text = steps.done.isEmpty() ? QStringLiteral("nulla fatto sulla piattaforma")
                                      : QStringLiteral("già fatto sulla piattaforma: ") +
                                            steps.done.join(QStringLiteral(", "));
  if (!steps.finalStep.isEmpty() && !steps.finalDone)
    text += QStringLiteral("; non premuto: ") + steps.finalStep;
  return text;
}

QString stoppedRunMessage(const std::optional<FailedStepNote>& stoppedAt,
                          const QList<FailedStepNote>& failedBefore, const PlatformSteps& steps) {
  QStringList lines;
  if (stoppedAt) {
    lines.append(QStringLiteral(
        "Attenzione: l'ordine sulla piattaforma si è fermato a un passo non riuscito; dopo di "
        "esso non è stato fatto nessun clic e non è stato premuto nessun tasto."));
    lines.append(QStringLiteral("Passo non riuscito: ") + failedStepText(*stoppedAt));
    if (!failedBefore.isEmpty()) lines.append(QStringLiteral("Altri passi non riusciti prima:"));
  } else {
    lines.append(QStringLiteral("L'ordine sulla piattaforma si è fermato prima della fine."));
    if (!failedBefore.isEmpty()) lines.append(QStringLiteral("Passi non riusciti:"));
  }
  lines += failedStepLines(failedBefore);
  lines += platformStepsLines(steps);
  lines.append(kCheckPlatform);
  return lines.join(u'\n');
}

DriverContext::DriverContext(const DriverPlace& place, OrderInputs& inputs)
    : place_(place), inputs_(inputs) {}

void DriverContext::fail(const QString& what, const QString& step, WindowHandle window,
                         bool input) {
  failures_.append(what);
  const FailedStepNote note{step, titles_.value(window)};
  reasons_.append(failedStepText(note));
  if (!input) {
    untold_.append(note);
    return;
  }
  // Nothing is clicked or typed after a click or key that did not go.
  stoppedAt_ = note;
  throw RunEnded{};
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
  refused_ = true;
}

void DriverContext::refuseAndTell(const QString& text) {
  messages_.append(text);
  refuse(text);
}

void DriverContext::beep() {
  if (place_.beep) place_.beep();
}

void DriverContext::did(WindowHandle window, const QString& step, const QString& key) {
  const bool sameWindow = window == lastDoneWindow_ && !steps_.done.isEmpty();
  lastDoneWindow_ = window;
  // A click again at the same place, and keys in a row, on one window are one step, counted:
  // "clic su punto 4 (4 volte)", "tasti {DEL} e {BACKSPACE} (16)".
  const bool goesOn = sameWindow && (key.isEmpty() ? lastKeys_.isEmpty() && step == lastStep_
                                                   : !lastKeys_.isEmpty());
  if (!goesOn) {
    // The step names its window when it is another than the step's before.
    lastPrefix_ = sameWindow || !titles_.contains(window)
                      ? QString()
                      : QStringLiteral("finestra \"%1\": ").arg(titles_.value(window));
    lastStep_ = step;
    lastKeys_.clear();
    lastCount_ = 0;
    steps_.done.append(QString());
  }
  ++lastCount_;
  QString text;
  if (key.isEmpty()) {
    text = lastCount_ == 1 ? step : QStringLiteral("%1 (%2 volte)").arg(step).arg(lastCount_);
  } else {
    if (!lastKeys_.contains(key)) lastKeys_.append(key);
    text = lastCount_ == 1 ? QStringLiteral("tasto ") + key
                           : QStringLiteral("tasti %1 (%2)")
                                 .arg(lastKeys_.join(QStringLiteral(" e ")))
                                 .arg(lastCount_);
  }
  steps_.done.last() = lastPrefix_ + text;
}

void DriverContext::closeRun(bool finished) {
  if (finished) {
    // Every click and key went: what failed were requests to the window manager.
    if (!untold_.isEmpty()) messages_.append(failedStepsMessage(untold_));
    untold_.clear();
    return;
  }
  // A run the program's end stopped tells nothing more (the program names it as it ends); one
  // that a window not found or a refused file ended has told it already.
  if (!stopped_ && (stoppedAt_ || !untold_.isEmpty()))
    messages_.append(stoppedRunMessage(stoppedAt_, untold_, steps_));
  untold_.clear();
  // What a history says of a run that did something and did not finish.
  if (stoppedAt_ || !steps_.done.isEmpty()) reasons_.append(platformStepsText(steps_));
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

void DriverContext::placeCursor(WindowHandle window, QPointF offset, const QString& what) {
  placeCursorAt(window, pointAt(window, offset), what);
}

void DriverContext::placeCursorAt(WindowHandle window, std::optional<QPoint> point,
                                  const QString& what) {
  stopIfAsked();
  Desktop& desktop = place_.desktop;
  // A point outside every screen: the server would move the cursor to another place, and the
  // click would land there.
  const bool exists = point && desktop.exists(window);
  const bool offScreen = exists && !onAScreen(desktop.screens(), *point);
  const bool placed = exists && !offScreen && desktop.moveCursor(*point);
  cursorWindow_ = placed ? window : kNoWindow;
  cursorAim_ = window;
  cursorWhat_ = what;
  if (placed) {
    cursorPoint_ = *point;
    target_ = window;
  }
  const QString on = what.isEmpty() ? QString() : QStringLiteral(" per ") + what;
  if (offScreen)
    fail(QStringLiteral("cursor off screen"),
         QStringLiteral("portare il mouse sul punto %1,%2%3, che è fuori dallo schermo")
             .arg(point->x())
             .arg(point->y())
             .arg(on),
         window);
  else if (!placed)
    fail(QStringLiteral("cursor"), QStringLiteral("portare il mouse sul punto%1").arg(on), window);
}

bool DriverContext::cursorOnWindow() {
  return cursorWindow_ != kNoWindow && place_.desktop.exists(cursorWindow_);
}

QString DriverContext::clickName() const {
  return cursorWhat_.isEmpty()
             ? QStringLiteral("clic nel punto %1,%2").arg(cursorPoint_.x()).arg(cursorPoint_.y())
             : QStringLiteral("clic su ") + cursorWhat_;
}

bool DriverContext::clearsSoon(const std::function<bool()>& clear) {
  for (int look = 0; look < kClearLooks; ++look) {
    if (clear()) return true;
    place_.clock.sleepMs(kClearLookMs);
  }
  return clear();
}

void DriverContext::clickLands(const QString& verb) {
  Desktop& desktop = place_.desktop;
  const QString on = cursorWhat_.isEmpty() ? QString() : QStringLiteral(" su ") + cursorWhat_;
  const QString at = QStringLiteral("%1%2 nel punto %3,%4")
                         .arg(verb, on)
                         .arg(cursorPoint_.x())
                         .arg(cursorPoint_.y());
  ClickPlace place = desktop.clickPlace(cursorWindow_, cursorPoint_);
  if (place == ClickPlace::Covered) {
    // Another program's window lies over the point (a box, a notice, a window kept on top):
    // the click would land on it. The run's window is raised above it, if it can be.
    desktop.raise(cursorWindow_);
    clearsSoon([&] {
      place = desktop.clickPlace(cursorWindow_, cursorPoint_);
      return place != ClickPlace::Covered;
    });
  }
  switch (place) {
    case ClickPlace::OnWindow:
      return;
    case ClickPlace::Covered:
      fail(QStringLiteral("click covered"), at + QStringLiteral(", coperto da un'altra finestra"),
           cursorAim_);
      return;
    case ClickPlace::NoWindow:
      fail(QStringLiteral("click on no window"),
           at + QStringLiteral(", dove non c'è nessuna finestra"), cursorAim_);
      return;
    case ClickPlace::WindowGone:
      fail(QStringLiteral("click"), at + QStringLiteral(", la finestra si è chiusa"), cursorAim_);
      return;
  }
}

void DriverContext::click() {
  stopIfAsked();
  if (!cursorOnWindow()) {
    fail(QStringLiteral("click"), QStringLiteral("clic del mouse"), cursorAim_);
    return;
  }
  clickLands(QStringLiteral("clic del mouse"));
  if (!place_.desktop.leftClick())
    fail(QStringLiteral("click"), QStringLiteral("clic del mouse"), cursorAim_);
  did(cursorWindow_, clickName());
}

void DriverContext::clickAt(WindowHandle window, QPointF offset, const QString& what) {
  placeCursor(window, offset, what);
  click();
}

void DriverContext::splitClick(WindowHandle window, QPointF offset, const QString& what) {
  placeCursor(window, offset, what);
  processEvents();
  shortSpin();
  if (!cursorOnWindow())
    fail(QStringLiteral("left down"), QStringLiteral("pressione del tasto del mouse"), cursorAim_);
  clickLands(QStringLiteral("pressione del tasto del mouse"));
  if (!place_.desktop.leftDown())
    fail(QStringLiteral("left down"), QStringLiteral("pressione del tasto del mouse"), cursorAim_);
  processEvents();
  // A pressed button goes up even when the window went away meanwhile.
  if (!place_.desktop.leftUp())
    fail(QStringLiteral("left up"), QStringLiteral("rilascio del tasto del mouse"), cursorAim_);
  did(cursorWindow_, clickName());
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

void DriverContext::keys(const QString& keyText, bool wait, const QString& shown, bool value) {
  stopIfAsked();
  if (!keysHaveTarget()) {
    fail(QStringLiteral("keys %1").arg(shown), QStringLiteral("scrivere \"%1\"").arg(shown),
         target_);
    return;
  }
  keysReachWindow(shown);
  if (!place_.desktop.sendKeys(keyText, wait))
    fail(QStringLiteral("keys %1").arg(shown), QStringLiteral("scrivere \"%1\"").arg(shown),
         target_);
  if (value)
    did(target_, QStringLiteral("scritto \"%1\"").arg(shown));
  else
    did(target_, {}, shown);
}

void DriverContext::sendKeys(const QString& keyText, bool wait) {
  keys(keyText, wait, keyText, false);
}

void DriverContext::type(const QString& text) { keys(literalKeyText(text), false, text, true); }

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
  // The run ends here: what failed before it, and what it did already, is told in the same box.
  if (!untold_.isEmpty() || !steps_.done.isEmpty())
    text += QStringLiteral("\n\n") + stoppedRunMessage(std::nullopt, untold_, steps_);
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
