#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include <sys/types.h>

namespace vendolin::test {

// A private X server (Xvfb on the first free display) for one test, optionally with a window
// manager (openbox), which adds frames and honours minimizing. Stopped when destroyed.
class XServer {
 public:
  // nullptr when the server or the window manager did not come up; `why` says what failed.
  static std::unique_ptr<XServer> start(bool withWindowManager, QString* why = nullptr);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // A server on the display number given (":N"), which must be free; nullptr when it is not.
  static std::unique_ptr<XServer> startOn(const QString& display, QString* why = nullptr);

  // ":N", for $DISPLAY or a display name.
  const QString& display() const { return display_; }
  bool hasWindowManager() const { return manager_ > 0; }
  // The X server's process.
  pid_t serverPid() const { return server_; }

  // Runs a program on this display (xdotool, say) and waits for it; true when it ended well.
  bool run(const QList<QByteArray>& args) const;

  // Fills the desktop with `count` top-level windows of other programs, titled `titlePrefix`
  // and their number, each `width` x `height`: three of four shown, every fourth never shown
  // (a program's hidden window). They live as long as the server. False when the display
  // could not be opened.
  bool addWindows(int count, const QString& titlePrefix, int width, int height);

 private:
  XServer() = default;
  // `display` empty: the first free number.
  static std::unique_ptr<XServer> launch(const QByteArray& display, bool withWindowManager,
                                         QString* why);
  QString display_;
  pid_t server_ = 0;
  pid_t manager_ = 0;
  void* windowsConnection_ = nullptr;  // the Display* that holds the windows of addWindows
};

}  // namespace vendolin::test
