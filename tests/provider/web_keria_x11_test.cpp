// The provider window trading end to end on a private X server: a new buy record on the
// provider's channel file becomes a cancel-all and a buy on the channel's minipad, a fixture
// window laid out as a pad.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "provider/recordfixture.h"
#include "provider/web_keria.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/localservers.h"
#include "support/minipadfixture.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin::provider {
namespace {

using vendolin::test::FixtureWindow;

using vendolin::test::kMinipadCoordinates;
using vendolin::test::minipadLayout;

TEST(WebKeriaX11, ANewBuyRecordIsPlacedOnTheChannelsPad) {
  QString why;
  std::unique_ptr<vendolin::test::XServer> server = vendolin::test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  vendolin::test::TempDir dir;
  vendolin::test::TempDir site;
  vendolin::test::FakeServices fake(dir.path());
  fake.driveDisplay(server->display());
  QLocale::setDefault(QLocale(QStringLiteral("it_IT")));

  QFile coordinates(fake.services->paths.forWriting(QString::fromUtf8(kMinipadCoordinateFile)));
  ASSERT_TRUE(coordinates.open(QIODevice::WriteOnly));
  coordinates.write(kMinipadCoordinates);
  coordinates.close();

  std::unique_ptr<vendolin::test::LocalServer> web =
      vendolin::test::LocalServer::files(site.path());
  ASSERT_TRUE(web);
  fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), web->address());
  ProviderConfigValues v;
  v.speed = QStringLiteral("20");
  v.platform = QStringLiteral("Strategy Runner");
  v.account = QStringLiteral("12345");
  v.alarmDelay = QStringLiteral("120");
  v.channels[1].receive = true;
  v.channels[1].canale = QStringLiteral("01");
  v.channels[1].room = QStringLiteral("01");
  v.channels[1].title = QStringLiteral("ES");
  v.channels[1].pezzi = QStringLiteral("3");
  v.channels[1].risk = QStringLiteral("20");
  writeRecordsAtomically(providerConfigRecords(v),
                         fake.services->paths.forWriting(QString::fromLatin1(kConfigPath)));

  FixtureWindow pad(server->display(), minipadLayout());
  ASSERT_TRUE(pad.waitReady());
  QElapsedTimer t;
  t.start();
  while (!fake.services->desktop->findWindow(QStringLiteral("ES(12345)")) && t.elapsed() < 5000)
    QThread::msleep(10);

  Web_keria w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  w.Timer1->stop();
  w.Check2[1]->setChecked(true);
  auto publish = [&site](const QString& record) {
    site.write(QStringLiteral("VUQ/vuq01/C_01.txt"),
               (u'#' + record + QStringLiteral("\r\n")).toLatin1());
  };
  const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm"));
  publish(test::makeRecord(QStringLiteral("C"), now, QStringLiteral("9500"), QStringLiteral("4")));
  w.Timer1_Timer();  // the first tick shows what is there and places nothing
  w.Timer1->stop();
  EXPECT_TRUE(pad.eventsOf(QStringLiteral("button")).isEmpty());

  publish(test::makeRecord(QStringLiteral("L"), now, QStringLiteral("9580,25"),
                           QStringLiteral("   8,5"), QStringLiteral("12,25")));
  w.Timer1_Timer();
  w.Timer1->stop();

  ASSERT_TRUE(pad.waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"button" && e.value(u"name").toString() == u"send";
  }));
  QStringList buttons;
  for (const QJsonObject& e : pad.eventsOf(QStringLiteral("button")))
    buttons.append(e.value(u"name").toString());
  EXPECT_EQ(buttons, QStringList({"cancelall", "buy", "send"}));
  EXPECT_EQ(pad.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
  // The record's columns as the pad driver types them: the entry column whole with its comma
  // made a point, the target column unchanged, the stop without its leading blanks.
  EXPECT_EQ(pad.fieldText(QStringLiteral("entry")), QStringLiteral("   9580.25"));
  EXPECT_EQ(pad.fieldText(QStringLiteral("target")), QStringLiteral("12,25 "));
  EXPECT_EQ(pad.fieldText(QStringLiteral("stop")), QStringLiteral("8.5"));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace vendolin::provider
