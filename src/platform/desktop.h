#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace vendolin {

// A top-level window of another program, as finding it by title returns it; 0 is no window.
using WindowHandle = quint64;
inline constexpr WindowHandle kNoWindow = 0;

// A top-level window as listing the desktop gives it: its handle and whole title (empty when
// it has none).
struct ListedWindow {
  WindowHandle window = kNoWindow;
  QString title;

  friend bool operator==(const ListedWindow&, const ListedWindow&) = default;
};

// Where a click at a point of the screen would land, for the window it is meant for.
enum class ClickPlace {
  OnWindow,    // the window or its program's windows
  Covered,     // another program's window lies over the point
  NoWindow,    // no window is there: the bare desktop
  WindowGone,  // the window has closed
};

// The desktop the platform drivers work on: other programs' top-level windows found by title,
// and the synthetic mouse and keyboard of the whole desktop. Every call acts at once and
// returns whether it could; a window that has gone away fails the call and nothing else.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Why the desktop cannot be driven at all (no display); empty when it can.
  virtual QString problem() const = 0;

  // The top-level window whose whole title equals the text, without regard to letter case
  // (a trailing blank is a difference); minimized and hidden windows are found too. Of
  // several, the topmost. kNoWindow when none has the title; an empty text names no window.
  virtual WindowHandle findWindow(const QString& title) = 0;
  // Every top-level window with its title, read in one pass: shown or hidden, kept by a
  // window manager or not; topmost first, in the order findWindow looks at them. Empty
  // without a display.
  virtual QList<ListedWindow> listWindows() = 0;
  // True while the window is still open.
  virtual bool exists(WindowHandle window) = 0;
  // Brings the window to the top and gives it the keyboard; a minimized window stays so.
  virtual bool raise(WindowHandle window) = 0;
  // Restores a minimized or maximized window to its normal size and activates it; returns
  // once the window is on the screen, neither minimized nor maximized, at a place that has
  // stopped moving (or a short time has passed: then false).
  virtual bool showNormal(WindowHandle window) = 0;
  // True while the window is minimized (or, without a window manager, hidden).
  virtual bool isMinimized(WindowHandle window) = 0;
  // Minimizes the window; it stays open and is found by its title.
  virtual bool minimize(WindowHandle window) = 0;
  // Asks the window to close, without waiting for it.
  virtual bool postCloseRequest(WindowHandle window) = 0;
  // The screen position of the window's client area (its inside, below the title bar).
  virtual std::optional<QPoint> clientOrigin(WindowHandle window) = 0;

  // The screens (monitors) of the desktop, in desktop coordinates: a point outside all of them
  // cannot be clicked (the server would move the cursor elsewhere). Empty without a display.
  virtual QList<QRect> screens() = 0;
  virtual bool moveCursor(QPoint screenPosition) = 0;
  // The left button pressed and released where the cursor stands; leftClick and leftUp return
  // once the window under the cursor has the click (a window manager may take it first), so
  // keys sent next come after it.
  virtual bool leftClick() = 0;
  virtual bool leftDown() = 0;
  virtual bool leftUp() = 0;
  // Where a left click at the screen point would land, for the window: on it, a window inside
  // it, the frame a window manager keeps around it (title bar included), or a window of the same
  // program (its drop-down lists, menus, tickets and dialogs, which are windows of their own);
  // on another program's window that lies over the point; or on no window at all (the bare
  // desktop beside every window). WindowGone once the window has closed.
  virtual ClickPlace clickPlace(WindowHandle window, QPoint screenPosition) = 0;
  // Whether a click there lands on the window or its program's windows.
  bool clickReaches(WindowHandle window, QPoint screenPosition) {
    return clickPlace(window, screenPosition) == ClickPlace::OnWindow;
  }
  // Whether keys typed now would reach the window: the keyboard is on it or inside it (with the
  // keyboard following the pointer, the pointer is), or on another window of the same program
  // (a dialog, a ticket or a list of its own). False when another program's window has the
  // keyboard, or no window has it.
  virtual bool keysReach(WindowHandle window) = 0;
  // Types a key text (platform/keytext.h) into the window that has the keyboard. With `wait`
  // it returns once that window has handled the keys (or a short time has passed); without,
  // once they are sent. False, with nothing typed, for a text the syntax does not accept.
  // Characters arrive as written whatever the lock state (Caps Lock is released while the
  // keys go and locked again after them).
  virtual bool sendKeys(const QString& keyText, bool wait) = 0;

  // Runs the pending events of the calling thread and returns.
  virtual void processEvents() = 0;

  // A desktop of its own on the same display, for another thread (with a connection of its
  // own, opened there at its first call): the thread the driver runs go on. nullptr when this
  // desktop cannot be had twice; a desktop lost for this object is lost for that one too.
  virtual std::unique_ptr<Desktop> forAnotherThread() { return nullptr; }
};

// The X11 desktop through Xlib and XTest. The display ($DISPLAY when no name is given) is
// opened at the first call; without one every call fails and problem() says why. A display
// whose server goes away stays lost for this object: a new server may since have taken its
// number, and it is another desktop, not the one the program was driving. One object serves one
// thread; each thread that drives the desktop has its own (forAnotherThread).
class XlibDesktop final : public Desktop {
 public:
  explicit XlibDesktop(QString displayName = {});
  ~XlibDesktop() override;
  XlibDesktop(const XlibDesktop&) = delete;
  XlibDesktop& operator=(const XlibDesktop&) = delete;

  QString problem() const override;
  WindowHandle findWindow(const QString& title) override;
  QList<ListedWindow> listWindows() override;
  bool exists(WindowHandle window) override;
  bool raise(WindowHandle window) override;
  bool showNormal(WindowHandle window) override;
  bool isMinimized(WindowHandle window) override;
  bool minimize(WindowHandle window) override;
  bool postCloseRequest(WindowHandle window) override;
  std::optional<QPoint> clientOrigin(WindowHandle window) override;
  QList<QRect> screens() override;
  bool moveCursor(QPoint screenPosition) override;
  bool leftClick() override;
  bool leftDown() override;
  bool leftUp() override;
  ClickPlace clickPlace(WindowHandle window, QPoint screenPosition) override;
  bool keysReach(WindowHandle window) override;
  bool sendKeys(const QString& keyText, bool wait) override;
  void processEvents() override;
  std::unique_ptr<Desktop> forAnotherThread() override;

 private:
  class Connection;
  Connection* connection();
  QByteArray name() const;
  QString lostProblem() const;
  QString displayName_;
  QString problem_;
  bool tried_ = false;
  bool lost_ = false;
  std::unique_ptr<Connection> connection_;
};

// Two window titles are the same title: whole, without regard to letter case.
inline bool sameWindowTitle(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace vendolin
