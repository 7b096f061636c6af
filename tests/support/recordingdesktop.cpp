#include "support/recordingdesktop.h"

#include <QCoreApplication>

#include "platform/keytext.h"

namespace vendolin::test {

WindowHandle RecordingDesktop::addWindow(const QString& title, QPoint origin, State state) {
  const WindowHandle h = next_++;
  Window w;
  w.title = title;
  w.origin = origin;
  w.state = state;
  windows_.insert(h, w);
  stack_.append(h);
  return h;
}

WindowHandle RecordingDesktop::addCover(const QString& title, QRect area, bool staysOnTop) {
  const WindowHandle h = next_++;
  Window w;
  w.title = title;
  w.origin = area.topLeft();
  w.area = area;
  w.staysOnTop = staysOnTop;
  windows_.insert(h, w);
  stack_.append(h);
  keyboard_ = h;
  return h;
}

void RecordingDesktop::removeWindow(WindowHandle window) {
  windows_.remove(window);
  stack_.removeAll(window);
  if (keyboard_ == window) keyboard_ = kNoWindow;
}

void RecordingDesktop::bringToTop(WindowHandle window) {
  stack_.removeAll(window);
  qsizetype at = stack_.size();
  const Window& w = windows_[window];
  if (!w.staysOnTop)
    while (at > 0 && windows_[stack_[at - 1]].staysOnTop) --at;
  stack_.insert(at, window);
  keyboard_ = window;
}

WindowHandle RecordingDesktop::addOwnWindow(WindowHandle owner, const QString& title, QRect area) {
  const WindowHandle h = addCover(title, area);
  windows_[h].programOf = owner;
  return h;
}

ClickPlace RecordingDesktop::clickPlace(WindowHandle window, QPoint screenPosition) {
  if (!windows_.contains(window)) return ClickPlace::WindowGone;
  // A cover above the window that holds the point takes the click, unless the window's own
  // program made it.
  for (qsizetype i = stack_.size() - 1; i > stack_.indexOf(window); --i) {
    const Window& above = windows_[stack_[i]];
    if (above.area && above.area->contains(screenPosition))
      return above.programOf == window ? ClickPlace::OnWindow : ClickPlace::Covered;
  }
  for (const QRect& area : bare_)
    if (area.contains(screenPosition)) return ClickPlace::NoWindow;
  return ClickPlace::OnWindow;
}

bool RecordingDesktop::keysReach(WindowHandle window) {
  if (!windows_.contains(window)) return false;
  // The platforms' windows hand the keyboard on among themselves; a cover keeps it, unless the
  // window's own program made it.
  return keyboard_ == kNoWindow || keyboard_ == window || !windows_[keyboard_].area ||
         windows_[keyboard_].programOf == window;
}

const RecordingDesktop::Window* RecordingDesktop::window(WindowHandle window) const {
  auto it = windows_.constFind(window);
  return it == windows_.cend() ? nullptr : &*it;
}

void RecordingDesktop::moveWindow(WindowHandle window, QPoint origin) {
  auto it = windows_.find(window);
  if (it != windows_.end()) it->origin = origin;
}

QStringList RecordingDesktop::typed() const {
  QStringList out;
  for (const QString& line : trace_) {
    if (!line.startsWith(QStringLiteral("keys \""))) continue;
    // `keys "{F2}" wait` and `keys "x" -> failed` end after the closing quote.
    const QString keys = line.mid(6, line.lastIndexOf(u'"') - 6);
    if (keys != u"{DEL}" && keys != u"{BACKSPACE}" && keys != u"{ENTER}") out.append(keys);
  }
  return out;
}

QStringList RecordingDesktop::inputTrace() const {
  static const QStringList kInputs = {
      QStringLiteral("raise "), QStringLiteral("show "), QStringLiteral("minimize "),
      QStringLiteral("close "), QStringLiteral("move "), QStringLiteral("click"),
      QStringLiteral("down"),   QStringLiteral("up"),    QStringLiteral("keys ")};
  QStringList out;
  for (const QString& line : trace_) {
    for (const QString& prefix : kInputs) {
      if (line.startsWith(prefix)) {
        out.append(line);
        break;
      }
    }
  }
  return out;
}

WindowHandle RecordingDesktop::findWindow(const QString& title) {
  // Of several windows with the title, the one added last stands on top.
  WindowHandle found = kNoWindow;
  for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
    if (problem_.isEmpty() && !title.isEmpty() && sameWindowTitle(it->title, title))
      found = it.key();
  trace_.append(QStringLiteral("find \"%1\" -> %2")
                    .arg(title, found ? QString::number(found) : QStringLiteral("none")));
  return found;
}

QList<ListedWindow> RecordingDesktop::listWindows() {
  // The window added last stands on top.
  QList<ListedWindow> out;
  QStringList handles;
  if (problem_.isEmpty()) {
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
      out.prepend({it.key(), it->title});
      handles.prepend(QString::number(it.key()));
    }
  }
  trace_.append(QStringLiteral("list -> %1")
                    .arg(handles.isEmpty() ? QStringLiteral("none") : handles.join(u' ')));
  return out;
}

bool RecordingDesktop::exists(WindowHandle window) { return windows_.contains(window); }

void RecordingDesktop::refuseActivation(WindowHandle window) {
  auto it = windows_.find(window);
  if (it != windows_.end()) it->refusesActivation = true;
}

void RecordingDesktop::closeOnRequest(WindowHandle window) {
  auto it = windows_.find(window);
  if (it != windows_.end()) it->closesOnRequest = true;
}

bool RecordingDesktop::act(const QString& verb, WindowHandle window,
                           const std::function<bool(Window&)>& change) {
  auto it = windows_.find(window);
  const bool found = it != windows_.end();
  const bool done = found && change(*it);
  trace_.append(
      QStringLiteral("%1 %2%3").arg(verb).arg(window).arg(done    ? QString()
                                                          : found ? QStringLiteral(" -> refused")
                                                                  : QStringLiteral(" -> failed")));
  return done;
}

bool RecordingDesktop::raise(WindowHandle window) {
  return act(QStringLiteral("raise"), window, [&](Window& w) {
    if (w.refusesActivation) return false;
    if (w.state != State::Minimized) {
      active_ = window;
      bringToTop(window);
    }
    return true;
  });
}

bool RecordingDesktop::showNormal(WindowHandle window) {
  return act(QStringLiteral("show"), window, [&](Window& w) {
    if (w.refusesActivation) return false;
    w.state = State::Normal;
    active_ = window;
    bringToTop(window);
    return true;
  });
}

bool RecordingDesktop::isMinimized(WindowHandle window) {
  const Window* w = this->window(window);
  return w && w->state == State::Minimized;
}

bool RecordingDesktop::minimize(WindowHandle window) {
  return act(QStringLiteral("minimize"), window, [&](Window& w) {
    w.state = State::Minimized;
    if (active_ == window) active_ = kNoWindow;
    return true;
  });
}

bool RecordingDesktop::postCloseRequest(WindowHandle window) {
  bool closes = false;
  const bool asked = act(QStringLiteral("close"), window, [&](Window& w) {
    ++w.closeRequests;
    closes = w.closesOnRequest;
    return true;
  });
  if (closes) removeWindow(window);
  return asked;
}

std::optional<QPoint> RecordingDesktop::clientOrigin(WindowHandle window) {
  auto it = windows_.constFind(window);
  if (it == windows_.cend()) {
    trace_.append(QStringLiteral("origin %1 -> none").arg(window));
    return std::nullopt;
  }
  trace_.append(
      QStringLiteral("origin %1 -> %2,%3").arg(window).arg(it->origin.x()).arg(it->origin.y()));
  return it->origin;
}

bool RecordingDesktop::moveCursor(QPoint screenPosition) {
  cursor_ = screenPosition;
  trace_.append(QStringLiteral("move %1,%2").arg(screenPosition.x()).arg(screenPosition.y()));
  if (coverAtMove_ > 0 && --coverAtMove_ == 0)
    addCover(QStringLiteral("Avviso"), QRect(screenPosition - QPoint(5, 5), QSize(10, 10)), true);
  return true;
}

bool RecordingDesktop::leftClick() {
  trace_.append(QStringLiteral("click"));
  return true;
}

bool RecordingDesktop::leftDown() {
  trace_.append(QStringLiteral("down"));
  return true;
}

bool RecordingDesktop::leftUp() {
  trace_.append(QStringLiteral("up"));
  return true;
}

bool RecordingDesktop::sendKeys(const QString& keyText, bool wait) {
  const bool ok = parseKeyText(keyText).has_value();
  trace_.append(QStringLiteral("keys \"%1\"%2%3")
                    .arg(keyText, wait ? QStringLiteral(" wait") : QString(),
                         ok ? QString() : QStringLiteral(" -> failed")));
  return ok;
}

void RecordingDesktop::processEvents() {
  trace_.append(QStringLiteral("events"));
  if (onEvents_) onEvents_();
  QCoreApplication::processEvents();
}

}  // namespace vendolin::test
