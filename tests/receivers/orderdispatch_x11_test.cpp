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
#include "support/servicesondisplay.h"

namespace vendolin::receivers {
namespace {

using vendolin::test::FixtureWindow;

// A window of another program lies over the order window's Buy button when a signal's buy
// comes. One the window manager lets the order window come above: the order goes whole and is
// logged. One that stays on top of every window (as a box does): the Buy is never clicked, the
// order is not handed over, nothing is logged, and the user is told which click lay under
// another window.
TEST(CoveredPointX11, TheOrderWindowComesAboveOrTheOrderFailsAndLogsNothing) {
  for (bool onTop : {false, true}) {
    SCOPED_TRACE(onTop ? "on top" : "can be covered");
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
    // Over the Buy button (20,60 to 100,90 in the order window), and nothing else it clicks.
    FixtureWindow::Layout cover;
    cover.title = QStringLiteral("Attenzione");
    cover.size = QSize(90, 30);
    cover.position = QPoint(115, 165);
    cover.onTop = onTop;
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

    const QString log = fake.services->paths.toLocal(kExecutedSignalsLog);
    if (!onTop) {
      EXPECT_EQ(end, DispatchEnd::HandedOver) << fake.dialogs->texts().join(u'\n').toStdString();
      EXPECT_TRUE(srunner.waitFor(
          [&](const QJsonObject&) { return srunner.buttons().contains(QStringLiteral("buy")); }));
      EXPECT_EQ(srunner.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
      EXPECT_TRUE(QFile::exists(log));
      EXPECT_TRUE(above.presses().isEmpty());
      continue;
    }
    EXPECT_EQ(end, DispatchEnd::NotHandedOver);
    EXPECT_FALSE(QFile::exists(log));
    const QStringList notices = fake.dialogs->notices();
    ASSERT_EQ(notices.size(), 1) << fake.dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("coperto da un'altra finestra")))
        << notices[0].toStdString();
    vendolin::test::runEventsFor(300);
    EXPECT_EQ(srunner.buttons(), QStringList({"cancelall"}));
    EXPECT_EQ(srunner.fieldText(QStringLiteral("qty")), QStringLiteral("3"));
    EXPECT_TRUE(above.presses().isEmpty());
  }
}

}  // namespace
}  // namespace vendolin::receivers
