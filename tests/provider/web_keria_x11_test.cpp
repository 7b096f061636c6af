// The provider window trading end to end on a private X server: a new buy record on the
// provider's channel file becomes a cancel-all and a buy on the channel's minipad, a fixture
// window laid out as a pad.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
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

#include "platform/desktop.h"

namespace vendolin::provider {
namespace {

using vendolin::test::FixtureWindow;

using vendolin::test::kMinipadCoordinates;
using vendolin::test::minipadLayout;

// The provider window on a private X server with openbox, polling channel 1 (the pad "ES",
// account 12345, 3 contracts, speed 20) of a local web server, and a pad of the test's.
class ProviderOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    server = vendolin::test::XServer::start(true, &why);
    ASSERT_TRUE(server) << why.toStdString();
    fake.driveDisplay(server->display());
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    web = vendolin::test::LocalServer::files(site.path());
    ASSERT_TRUE(web);
    fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), web->address());
    writeConfig(QStringLiteral("20"));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Channel 1 as above, the pad driven at the speed given (20: a step each 50 ms).
  void writeConfig(const QString& speed) {
    ProviderConfigValues v;
    v.speed = speed;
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
  }

  void writeCoordinates(const QByteArray& numbers) {
    QFile coordinates(fake.services->paths.forWriting(QString::fromUtf8(kMinipadCoordinateFile)));
    ASSERT_TRUE(coordinates.open(QIODevice::WriteOnly | QIODevice::Truncate));
    coordinates.write(numbers);
  }

  // The pad on the screen, found by its title.
  std::unique_ptr<FixtureWindow> openPad(const FixtureWindow::Layout& layout) {
    auto pad = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(pad->waitReady());
    QElapsedTimer t;
    t.start();
    while (!fake.services->desktop->findWindow(QStringLiteral("ES(12345)")) && t.elapsed() < 5000)
      QThread::msleep(10);
    return pad;
  }

  void publish(const QString& record) {
    site.write(QStringLiteral("VUQ/vuq01/C_01.txt"),
               (u'#' + record + QStringLiteral("\r\n")).toLatin1());
  }

  // The window loaded; a first tick shows what is there and places nothing; then a buy
  // record (entry 9580,25, stop 8,5, target 12,25) is ticked.
  void tickABuy(Web_keria& w, const FixtureWindow& pad) {
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Form_Load();
    w.Timer1->stop();
    w.Check2[1]->setChecked(true);
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    publish(
        test::makeRecord(QStringLiteral("C"), now, QStringLiteral("9500"), QStringLiteral("4")));
    w.Timer1_Timer();
    w.Timer1->stop();
    EXPECT_TRUE(pad.eventsOf(QStringLiteral("button")).isEmpty());
    publish(test::makeRecord(QStringLiteral("L"), now, QStringLiteral("9580,25"),
                             QStringLiteral("   8,5"), QStringLiteral("12,25")));
    w.Timer1_Timer();
    w.Timer1->stop();
  }

  QString executed() const {
    return QString::fromLatin1(vendolin::test::TempDir::read(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt"))));
  }

  std::unique_ptr<vendolin::test::XServer> server;
  vendolin::test::TempDir dir;
  vendolin::test::TempDir site;
  vendolin::test::FakeServices fake{dir.path()};
  std::unique_ptr<vendolin::test::LocalServer> web;
};

bool sent(const FixtureWindow& pad) {
  return pad
      .waitFor([](const QJsonObject& e) {
        return e.value(u"event").toString() == u"button" && e.value(u"name").toString() == u"send";
      })
      .has_value();
}

TEST_F(ProviderOnDisplay, ANewBuyRecordIsPlacedOnTheChannelsPad) {
  writeCoordinates(kMinipadCoordinates);
  const std::unique_ptr<FixtureWindow> pad = openPad(minipadLayout());
  Web_keria w(*fake.services);
  tickABuy(w, *pad);

  ASSERT_TRUE(sent(*pad));
  EXPECT_EQ(pad->buttons(), QStringList({"cancelall", "buy", "send"}));
  EXPECT_EQ(pad->fieldText(QStringLiteral("qty")), QStringLiteral("3"));
  // The record's columns as the pad driver types them: the entry column whole with its comma
  // made a point, the target column unchanged, the stop without its leading blanks.
  EXPECT_EQ(pad->fieldText(QStringLiteral("entry")), QStringLiteral("   9580.25"));
  EXPECT_EQ(pad->fieldText(QStringLiteral("target")), QStringLiteral("12,25 "));
  EXPECT_EQ(pad->fieldText(QStringLiteral("stop")), QStringLiteral("8.5"));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// A pad of Tk, its controls inside nested frames, whose pair 3 opens the order type's list (a
// window of the pad's own program, over the pad) and pair 4 picks "Limit" in it: the order
// goes whole, the quantity in its field and Send pressed once, and is written once as
// executed.
TEST_F(ProviderOnDisplay, APairOnTheListThePadDropsDownPicksItsItem) {
  FixtureWindow::Layout layout = minipadLayout();
  layout.toolkit = FixtureWindow::Toolkit::Tk;
  layout.nested = true;
  layout.combos = {QStringLiteral("type=Market|Limit|Stop:200,50,150,26")};
  const std::unique_ptr<FixtureWindow> pad = openPad(layout);
  const WindowHandle handle = fake.services->desktop->findWindow(QStringLiteral("ES(12345)"));
  ASSERT_NE(handle, kNoWindow);

  // Where "Limit" lies once the list is down, from the pad's client origin: the user finds it
  // so to write the file. The list is closed again on its "Market".
  XlibDesktop desktop(server->display());
  const std::optional<QPoint> origin = desktop.clientOrigin(handle);
  ASSERT_TRUE(origin);
  ASSERT_TRUE(desktop.raise(handle));
  ASSERT_TRUE(desktop.moveCursor(*origin + QPoint(275, 63)));
  ASSERT_TRUE(desktop.leftClick());
  const std::optional<QPoint> limit =
      pad->listItem(QStringLiteral("type"), QStringLiteral("Limit"));
  const std::optional<QPoint> market =
      pad->listItem(QStringLiteral("type"), QStringLiteral("Market"));
  ASSERT_TRUE(limit && market) << "the list did not drop down";
  ASSERT_TRUE(desktop.moveCursor(*market));
  ASSERT_TRUE(desktop.leftClick());
  ASSERT_TRUE(pad->waitForEvent(QStringLiteral("choice")));
  const QPoint limitOffset = *limit - *origin;

  QByteArray numbers = kMinipadCoordinates;
  numbers.replace(
      "300,60\r\n300,80\r\n",
      QStringLiteral("275,63\r\n%1,%2\r\n").arg(limitOffset.x()).arg(limitOffset.y()).toLatin1());
  writeCoordinates(numbers);
  // A user whose file points into a list gives the list the time to drop down: at the fastest
  // speed a list of Tk's, dropped down right after the pad was restored, may come after the
  // next step.
  writeConfig(QStringLiteral("5"));
  Web_keria w(*fake.services);
  tickABuy(w, *pad);

  ASSERT_TRUE(sent(*pad)) << executed().toStdString();
  EXPECT_EQ(pad->buttons(), QStringList({"cancelall", "buy", "send"}));
  const QList<QJsonObject> choices = pad->eventsOf(QStringLiteral("choice"));
  ASSERT_EQ(choices.size(), 2) << [&] {
    std::string all;
    for (const QJsonObject& e : pad->events())
      all += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return all;
  }();
  EXPECT_EQ(choices.last().value(u"text").toString(), QStringLiteral("Limit"));
  EXPECT_EQ(pad->fieldText(QStringLiteral("qty")), QStringLiteral("3"));
  EXPECT_EQ(
      executed().count(QStringLiteral("Ordine Keria - Long : cancelall + inserimento ordine")), 1);
  EXPECT_FALSE(executed().contains(QStringLiteral("NON "))) << executed().toStdString();
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

}  // namespace
}  // namespace vendolin::provider
