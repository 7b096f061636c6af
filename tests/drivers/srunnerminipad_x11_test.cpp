// A buy on a minipad of a private X server: the fixture window laid out as a pad, the real
// desktop and the real pace.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "drivers/srunnerminipad.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/minipadfixture.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

using test::kMinipadCoordinates;
using test::minipadLayout;

class MinipadX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    server = test::XServer::start(true, &why);  // the manager honours minimizing
    ASSERT_TRUE(server) << why.toStdString();
    fake.replaceDesktop(std::make_unique<XlibDesktop>(server->display()));
    // The real pace: the pad gets the time between steps that it gets on a desktop.
    fake.services->clock = std::make_unique<SystemClock>();
    fake.clock = nullptr;
    QFile f(fake.services->paths.forWriting(QString::fromUtf8(kMinipadCoordinateFile)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kMinipadCoordinates);
    f.close();
    pad = std::make_unique<FixtureWindow>(server->display(), minipadLayout());
    ASSERT_TRUE(pad->waitReady());
    QElapsedTimer t;
    t.start();
    while (!fake.services->desktop->findWindow(QStringLiteral("ES(12345)")) && t.elapsed() < 5000)
      QThread::msleep(10);
  }

  static OrderInputs order(double quantity, const char* entry, const char* target, const char* stop,
                           int jump) {
    OrderInputs in;
    in.simbolotoll = QStringLiteral("ES(12345)");
    in.simbolotoll2 = QStringLiteral("ES");
    in.pezzidaeseguire = quantity;
    in.prezzoingresso = QString::fromUtf8(entry);
    in.profitto = QString::fromUtf8(target);
    in.stoploss = QString::fromUtf8(stop);
    in.jump = jump;
    return in;
  }

  // Waits until the pad's last state change after its first `before` events is to minimized.
  bool minimizedAfter(qsizetype before) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      const QList<QJsonObject> all = pad->events();
      QString state;
      for (qsizetype i = before; i < all.size(); ++i)
        if (all[i].value(u"event").toString() == u"state")
          state = all[i].value(u"state").toString();
      if (state == u"minimized") return true;
      QThread::msleep(10);
    }
    return false;
  }

  // What the pad's quantity, entry, target and stop fields show.
  QStringList fields() const {
    QStringList out;
    for (const char* name : {"qty", "entry", "target", "stop"})
      out.append(pad->fieldText(QString::fromUtf8(name)));
    return out;
  }

  qsizetype sends() const {
    qsizetype n = 0;
    for (const QJsonObject& e : pad->eventsOf(QStringLiteral("button")))
      n += e.value(u"name").toString() == u"send";
    return n;
  }

  std::unique_ptr<test::XServer> server;
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  std::unique_ptr<FixtureWindow> pad;
};

TEST_F(MinipadX11, ABuyFillsThePadSendsOnceAndMinimizesIt) {
  // A test run first: everything but the send click.
  qsizetype before = pad->events().size();
  ASSERT_TRUE(runMinipad(*fake.services, MinipadOperation::Buy,
                         order(1, "9600,50", "10,5", " 12,500", 1), 20));
  ASSERT_TRUE(minimizedAfter(before));
  EXPECT_EQ(fields(), QStringList({"1", "9600.50", "10,5", "12.500"}));
  EXPECT_EQ(sends(), 0);

  // The real order replaces every value the pad holds and presses send once.
  before = pad->events().size();
  ASSERT_TRUE(runMinipad(*fake.services, MinipadOperation::Buy,
                         order(3, "9580,25", "12,25", "9570", 0), 20));
  ASSERT_TRUE(minimizedAfter(before));
  EXPECT_EQ(fields(), QStringList({"3", "9580.25", "12,25", "9570"}));
  EXPECT_EQ(sends(), 1);
  qsizetype buys = 0;
  for (const QJsonObject& e : pad->eventsOf(QStringLiteral("button")))
    buys += e.value(u"name").toString() == u"buy";
  EXPECT_EQ(buys, 2);
  EXPECT_TRUE(pad->running());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

}  // namespace
}  // namespace vendolin
