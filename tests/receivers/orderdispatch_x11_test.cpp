// The signal-server client's order dispatch on a private X server with openbox: the Strategy
// Runner order window, and another program's window over its Buy button.
#include <QCheckBox>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "receivers/orderdispatch.h"
#include "support/eventwait.h"
#include "support/fixturewindow.h"
#include "support/paramnames.h"
#include "support/servicesondisplay.h"
#include "support/tempdir.h"

namespace vendolin::receivers {
namespace {

using vendolin::test::FixtureWindow;

struct CoverCase {
  const char* name;
  bool overQuantity;  // over the quantity field, else over the Buy button
  bool onTop;         // it stays on top of every window
};

// A window of another program lies over the order window's Buy button, or over its quantity
// field alone, when a signal's buy comes. One the window manager lets the order window come
// above: the order goes whole and is logged. One that stays on top of every window (as a box
// does): the click under it is never made, nor any click or key after it, the order is not
// handed over, the log says it did not finish (its cancel-all went), and the user is told which
// click lay under another window.
class CoveredPointX11 : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoveredPointX11, TheOrderGoesWholeOrStopsAtTheCoveredClick) {
  const CoverCase& c = GetParam();
  vendolin::test::ServicesOnDisplay scene;
  ASSERT_TRUE(scene.server) << scene.why.toStdString();
  const std::unique_ptr<vendolin::test::XServer>& server = scene.server;
  vendolin::test::FakeServices& fake = scene.fake;
  scene.dir.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"),
                  vendolin::test::kSRunnerWindowCentres);

  FixtureWindow::Layout layout = vendolin::test::srunnerOrderWindowLayout();
  layout.position = QPoint(100, 100);
  FixtureWindow srunner(server->display(), layout);
  ASSERT_TRUE(srunner.waitReady());
  ASSERT_TRUE(vendolin::test::runEventsUntil(
      [&] { return fake.services->desktop->findWindow(layout.title) != kNoWindow; }, 5000));
  // Over the Buy button (20,60 to 100,90 in the order window), or over the quantity field's
  // middle (80,32), and nothing else the order clicks.
  const std::optional<QPoint> origin =
      fake.services->desktop->clientOrigin(fake.services->desktop->findWindow(layout.title));
  ASSERT_TRUE(origin);
  FixtureWindow::Layout cover;
  cover.title = QStringLiteral("Attenzione");
  cover.size = c.overQuantity ? QSize(40, 14) : QSize(90, 30);
  cover.position = c.overQuantity ? *origin + QPoint(60, 22) : QPoint(115, 165);
  cover.onTop = c.onTop;
  cover.fields = {QStringLiteral("other:0,0,40,14")};
  FixtureWindow above(server->display(), cover);
  ASSERT_TRUE(above.waitReady());

  QWidget window;
  auto* conferma = new QCheckBox(&window);
  OrderDispatcher dispatcher(*fake.services, ReceiverWindow::TSClient, &window);
  dispatcher.setConfirmation(conferma);
  DispatchOrder o;
  o.row = 4;
  o.canale = QStringLiteral("4");
  o.tol = QStringLiteral("Strategy Runner");
  o.simbolotoll = layout.title;
  o.simbolo = o.simbolotoll;
  o.contratti = 3;
  o.variazione = 3;
  o.posizione = 3;
  o.segnaleinterotrim = QStringLiteral("04 A 2026/12/14 9.59.58 Posizione attuale LONG");
  const Dialogs::AutomaticWork signal(*fake.services->dialogs);
  const DispatchEnd end = dispatcher.eseguo(o);

  const QString log =
      fromCp1252(vendolin::test::TempDir::read(fake.services->paths.toLocal(kExecutedSignalsLog)));
  if (!c.onTop) {
    EXPECT_EQ(end, DispatchEnd::HandedOver) << fake.dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(srunner.waitFor(
        [&](const QJsonObject&) { return srunner.buttons().contains(QStringLiteral("buy")); }));
    EXPECT_EQ(srunner.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
    EXPECT_EQ(log.count(u'\n'), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("NON COMPLETATO"))) << log.toStdString();
    EXPECT_TRUE(above.presses().isEmpty());
    return;
  }
  EXPECT_EQ(end, DispatchEnd::NotHandedOver);
  // One line, which says the order did not finish and where it stopped.
  EXPECT_EQ(log.count(u'\n'), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Posizione attuale LONG - NON COMPLETATO: finestra 'SR "
                                          "ES 03-27': clic del mouse su %1")
                               .arg(c.overQuantity ? QStringLiteral("campo quantità (coppia 1)")
                                                   : QStringLiteral("pulsante Buy (coppia 2)"))))
      << log.toStdString();
  const QStringList notices = fake.dialogs->notices();
  ASSERT_EQ(notices.size(), 1) << fake.dialogs->texts().join(u'\n').toStdString();
  EXPECT_TRUE(notices[0].contains(QStringLiteral("coperto da un'altra finestra")))
      << notices[0].toStdString();
  EXPECT_TRUE(notices[0].contains(
      QStringLiteral("Non è stato premuto: pulsante Buy (coppia 2), quindi l'ordine non è stato "
                     "inviato.")))
      << notices[0].toStdString();
  vendolin::test::runEventsFor(300);
  // Nothing after the covered click: no quantity typed anywhere, no Buy.
  EXPECT_EQ(srunner.buttons(), QStringList({"cancelall"}));
  EXPECT_EQ(srunner.fieldText(QStringLiteral("qty")),
            c.overQuantity ? QString() : QStringLiteral("3"));
  if (c.overQuantity) {
    EXPECT_TRUE(srunner.eventsOf(QStringLiteral("key")).isEmpty());
  }
  EXPECT_TRUE(above.fieldText(QStringLiteral("other")).isEmpty());
  EXPECT_TRUE(above.presses().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Covers, CoveredPointX11,
                         ::testing::Values(CoverCase{"BuyCanBeCovered", false, false},
                                           CoverCase{"BuyUnderAWindowOnTop", false, true},
                                           CoverCase{"QuantityUnderAWindowOnTop", true, true}),
                         vendolin::test::ByName());

}  // namespace
}  // namespace vendolin::receivers
