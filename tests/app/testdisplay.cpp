#include "testdisplay.h"

#include <QElapsedTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace vendolin::test {

struct TestDisplay::Connection {
  Display* dpy = nullptr;
  Atom protocols = 0;
  Atom deleteWindow = 0;
  QElapsedTimer clock;
  struct Alert {
    Window window = 0;
    int closeAfterMs = 0;
    qint64 closeAtMs = -1;  // once asked to close
  };
  std::vector<Alert> alerts;
};

TestDisplay::TestDisplay(const QString& display) : c_(std::make_unique<Connection>()) {
  c_->dpy = XOpenDisplay(display.toLocal8Bit().constData());
  if (!c_->dpy) return;
  c_->protocols = XInternAtom(c_->dpy, "WM_PROTOCOLS", False);
  c_->deleteWindow = XInternAtom(c_->dpy, "WM_DELETE_WINDOW", False);
  c_->clock.start();
}

TestDisplay::~TestDisplay() {
  if (c_->dpy) XCloseDisplay(c_->dpy);
}

bool TestDisplay::ok() const { return c_->dpy != nullptr; }

void TestDisplay::move(WindowHandle window, QPoint to) {
  XMoveWindow(c_->dpy, static_cast<Window>(window), to.x(), to.y());
  XSync(c_->dpy, False);
}

void TestDisplay::clickAll(const QList<QPoint>& points) {
  for (const QPoint& p : points) {
    XTestFakeMotionEvent(c_->dpy, -1, p.x(), p.y(), CurrentTime);
    XTestFakeButtonEvent(c_->dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(c_->dpy, 1, False, CurrentTime);
  }
  XFlush(c_->dpy);
}

void TestDisplay::openAlerts(const QStringList& titles, int closeAfterMs) {
  const Window root = DefaultRootWindow(c_->dpy);
  int offset = 0;
  for (const QString& title : titles) {
    const Window w = XCreateSimpleWindow(c_->dpy, root, 700 + offset, 600 + offset, 300, 80, 1,
                                         0, 0xffffff);
    offset += 30;
    XStoreName(c_->dpy, w, title.toUtf8().constData());
    Atom protocols[] = {c_->deleteWindow};
    XSetWMProtocols(c_->dpy, w, protocols, 1);
    XMapWindow(c_->dpy, w);
    c_->alerts.push_back({w, closeAfterMs, -1});
  }
  XFlush(c_->dpy);
}

int TestDisplay::pumpAlerts() {
  while (XPending(c_->dpy) > 0) {
    XEvent e{};
    XNextEvent(c_->dpy, &e);
    if (e.type != ClientMessage || e.xclient.message_type != c_->protocols ||
        static_cast<Atom>(e.xclient.data.l[0]) != c_->deleteWindow)
      continue;
    for (Connection::Alert& a : c_->alerts)
      if (a.window == e.xclient.window && a.closeAtMs < 0)
        a.closeAtMs = c_->clock.elapsed() + a.closeAfterMs;
  }
  const qint64 now = c_->clock.elapsed();
  std::erase_if(c_->alerts, [&](const Connection::Alert& a) {
    if (a.closeAtMs < 0 || a.closeAtMs > now) return false;
    XDestroyWindow(c_->dpy, a.window);
    return true;
  });
  XFlush(c_->dpy);
  return static_cast<int>(c_->alerts.size());
}

}  // namespace vendolin::test
