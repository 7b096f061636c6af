#pragma once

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

  // ":N", for $DISPLAY or a display name.
  const QString& display() const { return display_; }
  bool hasWindowManager() const { return manager_ > 0; }

 private:
  XServer() = default;
  QString display_;
  pid_t server_ = 0;
  pid_t manager_ = 0;
};

}  // namespace vendolin::test
