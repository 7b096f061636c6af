#pragma once

#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop.h"

namespace vendolin::test {

// A scripted desktop of windows (title, client origin, state) that records every call as one
// line of a trace, so that a driver's whole run can be compared with a golden trace:
//   find "ES(12345)" -> 1      find "X" -> none      exists and isMinimized are not traced
//   list -> 3 1                list -> none          (the windows listed, topmost first)
//   raise 1    show 1    minimize 1    close 1       (a call on a missing window ends " -> failed",
//                                                    one the manager will not do " -> refused")
//   origin 1 -> 100,50         origin 2 -> none      screens are not traced
//   move 112,74    click    down    up
//   keys "{DEL}"   keys "{F5}" wait                  (a text the syntax refuses ends " -> failed")
//   events
// Whether a click or keys would reach a window is not traced: windows lie over one another
// only where the test puts a cover (addCover), and a raise that a cover makes the run give
// shows in the trace.
// Lines from elsewhere (the fake clock's sleeps and spins, beeps, the boxes shown) come in
// through note().
class RecordingDesktop final : public Desktop {
 public:
  enum class State { Normal, Minimized, Maximized };
  struct Window {
    QString title;
    QPoint origin;
    State state = State::Normal;
    int closeRequests = 0;
    // The window manager will not activate it: raising and showing it fail (" -> refused").
    bool refusesActivation = false;
    // Its program closes it when asked to: a close request removes it.
    bool closesOnRequest = false;
    // A cover's place on the screen; other windows take a click anywhere.
    std::optional<QRect> area;
    bool staysOnTop = false;
    // The window whose program made it (a list it dropped down, a dialog of its own): clicks
    // and keys meant for that window may land on it. kNoWindow: a program of its own.
    WindowHandle programOf = kNoWindow;
  };

  // A window that finding by title will see, until it is removed.
  WindowHandle addWindow(const QString& title, QPoint origin, State state = State::Normal);
  // Another program's window over part of the screen (a box, a notice): it comes on top, takes
  // the keyboard, and a click in its area reaches it rather than the windows beneath, until one
  // of them is raised or shown above it (never above a cover that stays on top). Finding by
  // title sees it too.
  WindowHandle addCover(const QString& title, QRect area, bool staysOnTop = false);
  // A window of the program that made `owner`, over part of the screen: a list it dropped down,
  // a dialog. It comes on top and takes the keyboard as a cover does, and a click in its area
  // lands on it, which counts as landing on `owner`'s program.
  WindowHandle addOwnWindow(WindowHandle owner, const QString& title, QRect area);
  // A part of the screen where no window is (the bare desktop): a click there lands nowhere.
  void addBareArea(QRect area) { bare_.append(area); }
  // At the cursor's `n`-th move from now (1: the next), a window of another program that stays
  // on top comes up over the point it moves to (a notice that opens at that moment), so the
  // click meant for that point cannot land.
  void coverAtMove(int n) { coverAtMove_ = n; }
  // The window goes away, as when its program closes it.
  void removeWindow(WindowHandle window);
  // The window, or nullptr once removed.
  const Window* window(WindowHandle window) const;
  void moveWindow(WindowHandle window, QPoint origin);
  void refuseActivation(WindowHandle window);
  void closeOnRequest(WindowHandle window);

  // Runs at every processEvents, before the program's own pending events.
  void setOnEvents(std::function<void()> hook) { onEvents_ = std::move(hook); }
  // What problem() reports (a desktop without a display).
  void setProblem(const QString& problem) { problem_ = problem; }
  // The desktop forAnotherThread() hands out, once: the driver runs then go on a thread of
  // their own with it (none: on the window's thread, with this one).
  void setForAnotherThread(std::unique_ptr<Desktop> other) { other_ = std::move(other); }
  // The screens screens() reports (not traced); one of 1920 by 1080 pixels at first.
  void setScreens(const QList<QRect>& screens) { screens_ = screens; }

  void note(const QString& line) { trace_.append(line); }
  const QStringList& trace() const { return trace_; }
  void clearTrace() { trace_.clear(); }
  // Only the lines that act on a window, the cursor, the buttons or the keys.
  QStringList inputTrace() const;
  // The key texts sent, in order, without the clearing and Enter keys ("{DEL}", "{BACKSPACE}",
  // "{ENTER}"): what was typed into the fields.
  QStringList typed() const;

  QPoint cursor() const { return cursor_; }
  // The window last raised or shown.
  WindowHandle active() const { return active_; }

  QString problem() const override { return problem_; }
  WindowHandle findWindow(const QString& title) override;
  QList<ListedWindow> listWindows() override;
  bool exists(WindowHandle window) override;
  bool raise(WindowHandle window) override;
  bool showNormal(WindowHandle window) override;
  bool isMinimized(WindowHandle window) override;
  bool minimize(WindowHandle window) override;
  bool postCloseRequest(WindowHandle window) override;
  std::optional<QPoint> clientOrigin(WindowHandle window) override;
  QList<QRect> screens() override { return screens_; }
  bool moveCursor(QPoint screenPosition) override;
  bool leftClick() override;
  bool leftDown() override;
  bool leftUp() override;
  ClickPlace clickPlace(WindowHandle window, QPoint screenPosition) override;
  bool keysReach(WindowHandle window) override;
  bool sendKeys(const QString& keyText, bool wait) override;
  void processEvents() override;
  std::unique_ptr<Desktop> forAnotherThread() override { return std::move(other_); }

 private:
  // `change` returns false when the manager refuses the request.
  bool act(const QString& verb, WindowHandle window, const std::function<bool(Window&)>& change);
  // The window comes above the others (below the covers that stay on top) and takes the
  // keyboard.
  void bringToTop(WindowHandle window);

  QMap<WindowHandle, Window> windows_;
  QList<WindowHandle> stack_;  // bottom to top
  WindowHandle keyboard_ = kNoWindow;
  std::unique_ptr<Desktop> other_;
  WindowHandle next_ = 1;
  QStringList trace_;
  QPoint cursor_;
  WindowHandle active_ = kNoWindow;
  QString problem_;
  QList<QRect> screens_{QRect(0, 0, 1920, 1080)};
  QList<QRect> bare_;
  int coverAtMove_ = 0;
  std::function<void()> onEvents_;
};

}  // namespace vendolin::test
