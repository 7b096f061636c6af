// The alert detection against real windows on a private X server, with and without a window
// manager: alert windows titled as configured are closed and judged within one tick, and the
// orders and position lines reach the shell and real TCP clients.
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "common/settings.h"
#include "macros/macrolines.h"
#include "sources/alertdetection.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"
#include "serving/serverlines.h"
#include "serving/signalserver.h"

namespace vendolin::sources {
namespace {

using test::FixtureWindow;
using test::XServer;

constexpr int kWaitMs = 10000;

class Controls final : public AlertSourceControls {
 public:
  QString pezzi(int system) const override { return pezziText[system]; }
  void setPezzi(int system, const QString& text) override { pezziText[system] = text; }
  void setKey1(int, const QString&) override {}
  void setPosizione(int, const QString&, const Colour&) override {}
  bool esegui() const override { return eseguiTicked; }
  bool conferma() const override { return false; }
  bool sounds() const override { return true; }
  QString piattaforma() const override { return QStringLiteral("QuickTrade"); }
  void addSentLine(const QString& line) override { list1.append(line); }

  std::array<QString, kSystems> pezziText{"1", "1", "1"};
  bool eseguiTicked = false;
  QStringList list1;
};

// A private X server with the program's X11 desktop in the fake services, and the files.
struct X11Scene {
  explicit X11Scene(bool windowManager) {
    QString why;
    server = XServer::start(windowManager, &why);
    if (!server) {
      ADD_FAILURE() << why.toStdString();
      return;
    }
    fake.replaceDesktop(std::make_unique<XlibDesktop>(server->display()));
    EXPECT_TRUE(saveAlertTitles(
        fake.services->paths.forWriting(kAlertTitlesFile),
        {SystemTitles{"E-MINI S&P 500 Stock Index CME Continuous Buy Alert", "", "", "", "F2", "2"},
         SystemTitles{"", "NQ Sell Alert", "", "", "F3", "1"},
         SystemTitles{"Dax Buy Alert", "", "", "", "F4", "1"}}));
    EXPECT_TRUE(savePreviousPositions(fake.services->paths.forWriting(kPreviousPositionsFile),
                                      {"Short", "Flat", "Flat"}));
  }

  // An alert window on the display, up (or, never shown, made) and found by the desktop.
  std::unique_ptr<FixtureWindow> alert(const QString& title, bool neverShown = false) {
    FixtureWindow::Layout layout;
    layout.title = title;
    layout.size = QSize(300, 120);
    layout.neverShown = neverShown;
    auto window = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(window->waitReady()) << title.toStdString();
    QElapsedTimer t;
    t.start();
    while (!fake.services->desktop->findWindow(title) && t.elapsed() < kWaitMs)
      QThread::msleep(10);
    return window;
  }

  QByteArray wordsFile() const {
    return test::TempDir::read(fake.services->paths.toLocal(kPreviousPositionsFile));
  }

  std::unique_ptr<XServer> server;
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

bool ends(FixtureWindow& window) {
  return QTest::qWaitFor([&] { return !window.running(); }, kWaitMs);
}

class AlertDetectionX11 : public ::testing::TestWithParam<bool> {};

// Form1: the alert in other letters and the one never shown are asked to close, close, and
// are judged in that one tick; the one whose title has a blank more is left alone. The orders
// start their macro lines.
TEST_P(AlertDetectionX11, AlertWindowsAreClosedAndJudgedWithinOneTick) {
  X11Scene scene(GetParam());
  ASSERT_TRUE(scene.server);
  auto otherCase = scene.alert(QStringLiteral("e-mini s&p 500 stock index cme continuous BUY ALERT"));
  auto hidden = scene.alert(QStringLiteral("NQ Sell Alert"), true);
  auto blank = scene.alert(QStringLiteral("Dax Buy Alert "));
  Controls controls;
  controls.eseguiTicked = true;
  AlertDetection detection(*scene.fake.services, kAlertSourceForm1, controls);

  detection.Timer3_Timer();

  EXPECT_TRUE(otherCase->waitForEvent(QStringLiteral("close")));
  EXPECT_TRUE(hidden->waitForEvent(QStringLiteral("close")));
  EXPECT_TRUE(ends(*otherCase));
  EXPECT_TRUE(ends(*hidden));
  EXPECT_TRUE(blank->running());
  EXPECT_TRUE(blank->eventsOf(QStringLiteral("close")).isEmpty());
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Long\",\"Short\",\"Flat\"\r\n"));

  MacroValues v;
  v.tol = QStringLiteral("QuickTrade");
  v.contratti = MacroQuantity(4);
  v.simbolotoll = QStringLiteral("F2");
  const QString buy = buildMacroLines(MacroVariant::Form1, MacroBuilder::Macro, v)[MacroLine::Buy].text;
  v.contratti = MacroQuantity(1);
  v.simbolotoll = QStringLiteral("F3");
  const QString sell =
      buildMacroLines(MacroVariant::Form1, MacroBuilder::Macro, v)[MacroLine::Sell].text;
  ASSERT_EQ(scene.fake.shell->started.size(), 2);
  EXPECT_EQ(scene.fake.shell->started[0].commandLine, buy);
  EXPECT_EQ(scene.fake.shell->started[1].commandLine, sell);
  EXPECT_EQ(scene.fake.sound->played.size(), 2);
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

// MSServer: the position line of an alert goes once to `List1` and to each of two clients
// connected on 127.0.0.1, after their greeting.
TEST_P(AlertDetectionX11, TheMSServerLineReachesTheClients) {
  X11Scene scene(GetParam());
  ASSERT_TRUE(scene.server);
  ASSERT_TRUE(scene.fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort),
                                                     QStringLiteral("0")));
  serving::SignalServer sckServer(*scene.fake.services, serving::kSignalServerMSServer);
  ASSERT_TRUE(sckServer.listen());
  QTcpSocket first, second;
  QByteArray toFirst, toSecond;
  QObject::connect(&first, &QTcpSocket::readyRead, [&] { toFirst += first.readAll(); });
  QObject::connect(&second, &QTcpSocket::readyRead, [&] { toSecond += second.readAll(); });
  first.connectToHost(QHostAddress(QHostAddress::LocalHost), sckServer.serverPort());
  second.connectToHost(QHostAddress(QHostAddress::LocalHost), sckServer.serverPort());
  const QByteArray greeting = serving::kGreeting.toLatin1();
  ASSERT_TRUE(QTest::qWaitFor([&] { return toFirst == greeting && toSecond == greeting; },
                              kWaitMs));
  auto alert = scene.alert(QStringLiteral("Dax Buy Alert"));
  Controls controls;
  AlertDetection detection(*scene.fake.services, kAlertSourceMSServer, controls, &sckServer);

  detection.Timer3_Timer();

  ASSERT_EQ(controls.list1.size(), 1);
  const QString line = controls.list1[0];
  EXPECT_TRUE(line.startsWith(QStringLiteral("03 A 2026/12/14 10.00.")));
  EXPECT_TRUE(line.endsWith(QStringLiteral("   Posizione attuale    (10000)   Long LONG")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return toFirst.size() > greeting.size() && toSecond.size() > greeting.size(); },
      kWaitMs));
  EXPECT_EQ(toFirst, greeting + line.toLatin1());
  EXPECT_EQ(toSecond, greeting + line.toLatin1());
  EXPECT_TRUE(alert->waitForEvent(QStringLiteral("close")));
  // The server executes nothing.
  EXPECT_TRUE(scene.fake.shell->started.isEmpty());
  EXPECT_EQ(scene.wordsFile(), QByteArray("\"Short\",\"Flat\",\"Long\"\r\n"));
}

INSTANTIATE_TEST_SUITE_P(WindowManager, AlertDetectionX11, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "openbox" : "bare"; });

}  // namespace
}  // namespace vendolin::sources
