// Orders against platform windows as a trader's desktop has them, on a private X server with
// openbox: a window of another toolkit (Tk), maximized; an order ticket that opens late or
// never; a window the manager will not activate.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include "common/settings.h"
#include "drivers/jtrader.h"
#include "drivers/quicktrade.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;
using Toolkit = FixtureWindow::Toolkit;

// The fake services on the X11 desktop of a private display with openbox, at the drivers' own
// pace.
class PlatformDesktop {
 public:
  PlatformDesktop() {
    QString why;
    server = test::XServer::start(true, &why);
    if (!server) {
      ADD_FAILURE() << why.toStdString();
      return;
    }
    fake.replaceDesktop(std::make_unique<XlibDesktop>(server->display()));
    fake.services->clock = std::make_unique<SystemClock>();
  }

  void writeFile(const QString& windowsPath, const QByteArray& bytes) {
    QFile f(fake.services->paths.forWriting(windowsPath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // A stand-in window on the display, once it is up and the desktop finds it by its title.
  std::unique_ptr<FixtureWindow> open(const FixtureWindow::Layout& layout) {
    auto window = std::make_unique<FixtureWindow>(server->display(), layout);
    EXPECT_TRUE(window->waitReady());
    QElapsedTimer t;
    t.start();
    while (!fake.services->desktop->findWindow(layout.title)) {
      if (t.elapsed() > 5000) {
        ADD_FAILURE() << "no window " << layout.title.toStdString();
        break;
      }
      QThread::msleep(10);
    }
    return window;
  }

  std::unique_ptr<test::XServer> server;
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

std::string allEvents(const test::EventLog& log) {
  std::string all;
  for (const QJsonObject& e : log.events())
    all += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
  return all;
}

// The QuickTrade window laid out for its six points: the symbol and quantity fields and four
// buttons, each point's y in the file 24 pixels lower than the place clicked.
const QString kQuickTradeTitle = QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx");
const QByteArray kQuickTradePoints = "50,46,240,46,50,86,240,86,240,126,240,166\r\n";

FixtureWindow::Layout quickTradeLayout(Toolkit toolkit) {
  FixtureWindow::Layout layout;
  layout.title = kQuickTradeTitle;
  layout.size = QSize(400, 200);
  layout.position = QPoint(100, 100);
  layout.fields = {QStringLiteral("symbol:10,10,150,24"), QStringLiteral("qty:10,50,150,24")};
  layout.buttons = {QStringLiteral("p2:200,10,80,24"), QStringLiteral("p4:200,50,80,24"),
                    QStringLiteral("p5:200,90,80,24"), QStringLiteral("p6:200,130,80,24")};
  layout.toolkit = toolkit;
  return layout;
}

// Where an order clicks the QuickTrade window, in its client area.
QList<QPoint> quickTradePresses(bool buy) {
  QList<QPoint> out = {{50, 22}, {240, 22}, {50, 62}, {240, 62}, {240, 62}, {240, 62}, {240, 62}};
  out << QPoint(240, 102);
  if (!buy) out << QPoint(240, 102);
  out << QPoint(240, 142) << QPoint(240, 142) << QPoint(240, 142);
  return out;
}

// One order into a QuickTrade stand-in laid out for the six points, followed until its last
// click: every click landed where its point says.
struct QuickTradeRun {
  std::unique_ptr<FixtureWindow> window;
  bool done = false;
  DriverOutcome outcome;
};

QuickTradeRun quickTradeOrder(PlatformDesktop& scene, const FixtureWindow::Layout& layout,
                              QuickTradeWindow owner, QuickTradeOrder order) {
  const QuickTradeProfile& profile = quickTradeProfile(owner);
  const bool buy = order == QuickTradeOrder::Buy;
  scene.writeFile(quickTradeCoordinateFile(profile, order), kQuickTradePoints);
  QuickTradeRun run;
  run.window = scene.open(layout);
  OrderInputs in;
  in.simbolotoll = QStringLiteral("FIB(U1)");
  in.variazione = buy ? 3 : -3;
  run.done = runQuickTrade(*scene.fake.services, profile, order, in,
                           [&](const DriverOutcome& o) { run.outcome = o; });
  const FixtureWindow& w = *run.window;
  const qsizetype buttons = buy ? 9 : 10;
  EXPECT_TRUE(w.waitFor([&](const QJsonObject&) { return w.buttons().size() >= buttons; }))
      << allEvents(w) << run.outcome.failures.join(u'\n').toStdString();
  EXPECT_EQ(w.presses(), quickTradePresses(buy)) << allEvents(w);
  return run;
}

// A buy of the provider window into a QuickTrade window the user keeps maximized: it is shown
// in its normal state first, and every click lands where its point says.
TEST(PlatformWindowsX11, QuickTradeBuyIntoAMaximizedWindow) {
  PlatformDesktop scene;
  ASSERT_TRUE(scene.server);
  FixtureWindow::Layout layout = quickTradeLayout(Toolkit::Tk);
  layout.maximized = true;
  const QuickTradeRun run =
      quickTradeOrder(scene, layout, QuickTradeWindow::Web_keria, QuickTradeOrder::Buy);
  EXPECT_TRUE(run.done) << run.outcome.failures.join(u'\n').toStdString();
  const FixtureWindow& window = *run.window;
  EXPECT_EQ(window.buttons(), QStringList({"p2", "p4", "p4", "p4", "p4", "p5", "p6", "p6", "p6"}));
  EXPECT_EQ(window.fieldText(QStringLiteral("symbol")), QStringLiteral("FIB(U1)"))
      << allEvents(window);
  EXPECT_EQ(window.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
  EXPECT_EQ(window.eventsOf(QStringLiteral("state")).last().value(u"state").toString(), "normal");
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty())
      << scene.fake.dialogs->texts().join(u'\n').toStdString();
}

OrderInputs jtraderOrder() {
  OrderInputs in;
  in.simbolotoll = QStringLiteral("F2");
  in.contratti = QStringLiteral("7");
  return in;
}

QStringList keysOf(const test::EventLog& log) {
  QStringList out;
  for (const QJsonObject& e : log.eventsOf(QStringLiteral("key")))
    out.append(e.value(u"key").toString());
  return out;
}

// The ticket opens half a second after the key: the order waits for it and goes into it.
TEST(PlatformWindowsX11, JTraderWaitsForATicketThatOpensLate) {
  PlatformDesktop scene;
  ASSERT_TRUE(scene.server);
  const std::unique_ptr<FixtureWindow> opened = scene.open(test::jtraderLayout(500));
  FixtureWindow& window = *opened;

  DriverOutcome outcome;
  EXPECT_TRUE(runJTrader(*scene.fake.services, jtraderProfile(JTraderWindow::Web),
                         JTraderOrder::Sell, jtraderOrder(),
                         [&](const DriverOutcome& o) { outcome = o; }))
      << outcome.failures.join(u'\n').toStdString()
      << scene.fake.dialogs->texts().join(u'\n').toStdString();
  EXPECT_EQ(window.presses().value(0), QPoint(160, 20)) << allEvents(window);
  EXPECT_EQ(keysOf(window).value(0), QStringLiteral("F2")) << allEvents(window);
  const test::EventLog& ticket = window.ticket();
  ASSERT_TRUE(ticket.waitFor([&](const QJsonObject&) { return ticket.buttons().size() >= 2; }))
      << allEvents(ticket);
  EXPECT_EQ(ticket.fieldText(QStringLiteral("qty")), QStringLiteral("7"));
  EXPECT_EQ(ticket.presses(), QList<QPoint>({{344, 355}, {170, 375}}));
  EXPECT_EQ(ticket.buttons(), QStringList({"sell", "buy"}));
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

// No ticket ever opens: after the time of drivers/window_wait_seconds the user is told, and
// nothing is typed after the key.
TEST(PlatformWindowsX11, JTraderTellsOfATicketThatNeverOpens) {
  PlatformDesktop scene;
  ASSERT_TRUE(scene.server);
  scene.fake.services->settings.setValue(QString::fromLatin1(setting::kDriverWindowWait),
                                         QStringLiteral("1.2"));
  const std::unique_ptr<FixtureWindow> opened = scene.open(test::jtraderLayout(std::nullopt));
  FixtureWindow& window = *opened;

  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(runJTrader(*scene.fake.services, jtraderProfile(JTraderWindow::Web),
                          JTraderOrder::Buy, jtraderOrder()));
  EXPECT_GE(t.elapsed(), 1200);
  const QStringList texts = scene.fake.dialogs->texts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(
      texts[0].startsWith(QStringLiteral("Attenzione Finestra Trade (1)  non trovata !!!\n\n")))
      << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(QStringLiteral("- tasto {F2}\n"))) << texts[0].toStdString();
  QThread::msleep(200);
  EXPECT_EQ(keysOf(window), QStringList({"F2"})) << allEvents(window);
  EXPECT_TRUE(window.eventsOf(QStringLiteral("text")).isEmpty()) << allEvents(window);
}

// A window the manager will not activate (it takes no keyboard focus): raising and showing it
// fail, and no key can reach it. The order stops at its first keys, after the click on the
// symbol field: nothing more is clicked or typed, the order is not done, and the user is told in
// one message which step stopped it, what failed before and what was done.
TEST(PlatformWindowsX11, AWindowTheManagerWillNotActivateTakesNoKeysAndIsTold) {
  PlatformDesktop scene;
  ASSERT_TRUE(scene.server);
  const QuickTradeProfile& profile = quickTradeProfile(QuickTradeWindow::TSClient);
  FixtureWindow::Layout layout = quickTradeLayout(Toolkit::Qt);
  layout.noFocus = true;
  const struct {
    QuickTradeOrder order;
    QList<QPoint> presses;  // the symbol field
  } cases[] = {{QuickTradeOrder::Buy, {{50, 22}}}, {QuickTradeOrder::Sell, {{50, 22}}}};
  for (const auto& c : cases) {
    scene.fake.dialogs->clear();
    scene.writeFile(quickTradeCoordinateFile(profile, c.order), kQuickTradePoints);
    const std::unique_ptr<FixtureWindow> window = scene.open(layout);
    OrderInputs in;
    in.simbolotoll = QStringLiteral("FIB(U1)");
    in.variazione = 3;
    DriverOutcome outcome;
    EXPECT_FALSE(runQuickTrade(*scene.fake.services, profile, c.order, in,
                               [&](const DriverOutcome& o) { outcome = o; }));
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.failures.contains(QStringLiteral("raise")))
        << outcome.failures.join(u'\n').toStdString();
    EXPECT_TRUE(outcome.failures.contains(QStringLiteral("keys elsewhere {DEL}")))
        << outcome.failures.join(u'\n').toStdString();
    const QStringList texts = scene.fake.dialogs->texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts[0].startsWith(
        QStringLiteral("Attenzione: l'ordine sulla piattaforma si è fermato a un passo non "
                       "riuscito")))
        << texts[0].toStdString();
    for (const QString& line :
         {QStringLiteral("Passo non riuscito: finestra \"%1\": scrivere \"{DEL}\", con la "
                         "tastiera su un'altra finestra")
              .arg(kQuickTradeTitle),
          QStringLiteral("- finestra \"%1\": portare in primo piano").arg(kQuickTradeTitle),
          QStringLiteral("- finestra \"%1\": clic su punto 1 (campo simbolo)")
              .arg(kQuickTradeTitle),
          QStringLiteral("Non è stato premuto: punto 6 (ultima azione dell'ordine), quindi "
                         "l'ordine non è stato inviato.")})
      EXPECT_TRUE(texts[0].contains(line)) << texts[0].toStdString();
    const FixtureWindow& w = *window;
    EXPECT_TRUE(
        w.waitFor([&](const QJsonObject&) { return w.presses().size() >= c.presses.size(); }));
    QThread::msleep(200);
    EXPECT_EQ(w.presses(), c.presses) << allEvents(w);
    EXPECT_TRUE(w.fieldText(QStringLiteral("symbol")).isEmpty());
  }
}

}  // namespace
}  // namespace vendolin
