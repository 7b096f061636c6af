#pragma once

// The button panel's tests: the window on the doubles, loaded, listening on a free port, the
// clock at 9.05.03, with clients on 127.0.0.1.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/settings.h"
#include "sources/pulsantiera.h"
#include "sources/signalfiles.h"
#include "support/fakeservices.h"
#include "support/serverclient.h"
#include "support/tempdir.h"
#include "serving/signalserver.h"

namespace vendolin::sources {

inline const QByteArray kGreeting("Connessione OK");

struct Scene {
  Scene() {
    setSetting(setting::kServerPort, QStringLiteral("0"));
    fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 3)));
  }
  void setSetting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }
  // The window, loaded; not deleted when closed (the scene owns it).
  Pulsantiera& load() {
    window = std::make_unique<Pulsantiera>(*fake.services);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
    return *window;
  }
  // A client connected and greeted.
  test::ServerClient& connect() {
    const quint32 expected = window->intMax() + 1;
    clients.push_back(std::make_unique<test::ServerClient>(window->sckServer->serverPort()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->intMax() == expected; }, 10000));
    EXPECT_TRUE(clients.back()->waitForBytes(kGreeting.size()));
    return *clients.back();
  }
  // What a client received after its greeting, once it has `size` bytes of it.
  QByteArray after(test::ServerClient& client, qsizetype size) const {
    EXPECT_TRUE(client.waitForBytes(kGreeting.size() + size));
    return client.received.mid(kGreeting.size());
  }
  // A file of the program's, by its Windows path, written whole.
  void writeFile(const QString& windowsPath, const QByteArray& bytes) const {
    QFile f(fake.services->paths.forWriting(windowsPath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // A signal file in the installation folder.
  QString signalFile(int number) const {
    return fake.services->paths.forWriting(QStringLiteral("c:\\vendolin\\") +
                                           signalFileName(number));
  }
  void writeSignal(int number, const QByteArray& bytes) const {
    writeFile(QStringLiteral("c:\\vendolin\\") + signalFileName(number), bytes);
  }
  QStringList board() const {
    QStringList out;
    for (int i = 0; i < window->List2->count(); ++i) out.append(window->List2->item(i)->text());
    return out;
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  std::unique_ptr<Pulsantiera> window;
  std::vector<std::unique_ptr<test::ServerClient>> clients;
};

}  // namespace vendolin::sources
