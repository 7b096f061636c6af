#pragma once

// The built program run on a private display of its own, as the tests of its runs start it.
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>

#include "platform/desktop.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {

// The window of the title, once it is on the display (none after `milliseconds`).
inline WindowHandle waitForWindow(Desktop& desktop, const QString& title,
                                  int milliseconds = 30000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds) {
    if (const WindowHandle w = desktop.findWindow(title)) return w;
    QThread::msleep(50);
  }
  return kNoWindow;
}

// The environment of a run on the private display: its own temporary folder, home and key
// folder.
inline QProcessEnvironment displayEnvironment(const test::XServer& server,
                                              const test::TempDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), server.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("TMPDIR"), home.path() + QStringLiteral("/tmp"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  return env;
}

// Connects `client` to a signal server of the program on `port` of 127.0.0.1, again and again
// until the server listens and greets it; `received` is what the client's reading keeps. True
// once greeted.
inline bool connectWhenListening(QTcpSocket& client, quint16 port, const QByteArray& received) {
  QElapsedTimer t;
  t.start();
  while (received.isEmpty() && t.elapsed() < 30000) {
    client.abort();
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (QTest::qWaitFor([&] { return !received.isEmpty(); }, 500)) break;
  }
  return received == QByteArray("Connessione OK");
}

// The built program on a private display of its own, with a data root, a home and a temporary
// folder of its own.
struct ProgramOnDisplay {
  // Starts the display, then the program with `arguments` after its "--root ROOT".
  bool start(const QStringList& arguments, QString* why) {
    server = test::XServer::start(windowManager, why);
    if (!server || !QDir().mkpath(tmp)) return false;
    program.setProcessEnvironment(displayEnvironment(*server, home));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VENDOLIN_PROGRAM),
                  QStringList{QStringLiteral("--root"), root.path()} + arguments);
    return program.waitForStarted();
  }

  bool windowManager = true;  // openbox runs on the display
  std::unique_ptr<test::XServer> server;
  test::TempDir root;
  test::TempDir home;  // the temporary folder, the key folder and the home of the run
  const QString tmp = home.path() + QStringLiteral("/tmp");
  QProcess program;
};

}  // namespace vendolin
