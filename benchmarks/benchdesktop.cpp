#include "benchdesktop.h"

#include <QString>

// Qt before Xlib, whose macros clash with Qt names.
#include "common/textrecord.h"
#include "platform/services.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include "support/xserver.h"

namespace vendolin::bench {

BenchDesktop::BenchDesktop() = default;

std::unique_ptr<BenchDesktop> BenchDesktop::start() {
  QString why;
  std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  if (!server) {
    std::fprintf(stderr, "no private X server: %s\n", qPrintable(why));
    return nullptr;
  }
  Display* display = XOpenDisplay(server->display().toLocal8Bit().constData());
  if (!display) return nullptr;
  const Window root = DefaultRootWindow(display);
  for (int i = 0; i < kWindows; ++i) {
    const Window w = XCreateSimpleWindow(display, root, 10 + i, 10 + i, 300, 200, 1, 0, 0);
    XStoreName(display, w, ("Grafico " + std::to_string(i)).c_str());
    if (i % 4 != 3) XMapWindow(display, w);
  }
  XSync(display, False);
  std::unique_ptr<BenchDesktop> desktop(new BenchDesktop);
  desktop->display_ = display;
  desktop->saved_ = qgetenv("DISPLAY");
  qputenv("DISPLAY", server->display().toLocal8Bit());
  desktop->server_ = std::move(server);
  return desktop;
}

BenchDesktop::~BenchDesktop() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  qputenv("DISPLAY", saved_);
}

void writeAlertTitles(Services& services) {
  QList<QList<Field>> titles;
  for (int system = 1; system <= 3; ++system) {
    QList<Field> record;
    for (const char* kind : {"Buy", "Sell", "Buy Exit", "Sell Exit"})
      record << Field::text(QStringLiteral("Alert %1 sistema %2").arg(kind).arg(system));
    record << Field::text(QStringLiteral("F%1").arg(system)) << Field::text(QStringLiteral("1"));
    titles << record;
  }
  writeRecordsAtomically(
      titles, services.paths.forWriting(QStringLiteral("c:\\vendolin\\vendolin_signals.txt")));
}

}  // namespace vendolin::bench
