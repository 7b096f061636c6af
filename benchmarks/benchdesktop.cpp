#include "benchdesktop.h"

#include <QString>

#include "common/textrecord.h"
#include "platform/services.h"

#include <cstdio>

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
  if (!server->addWindows(kWindows, QStringLiteral("Grafico "), 300, 200)) return nullptr;
  std::unique_ptr<BenchDesktop> desktop(new BenchDesktop);
  desktop->saved_ = qgetenv("DISPLAY");
  qputenv("DISPLAY", server->display().toLocal8Bit());
  desktop->server_ = std::move(server);
  return desktop;
}

BenchDesktop::~BenchDesktop() { qputenv("DISPLAY", saved_); }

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
