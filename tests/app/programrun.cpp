#include "app/programrun.h"

#include <QElapsedTimer>
#include <QThread>

namespace vendolin::test {

QProcessEnvironment displayEnvironment(const XServer& server, const TempDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), server.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  return env;
}

WindowHandle waitForWindow(Desktop& desktop, const QString& title, int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds) {
    if (const WindowHandle w = desktop.findWindow(title)) return w;
    QThread::msleep(50);
  }
  return kNoWindow;
}

}  // namespace vendolin::test
