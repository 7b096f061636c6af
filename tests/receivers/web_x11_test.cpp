// The trading-room receiver end to end on a private X server: its room served over HTTP, its
// polling on its own timer, and JTrader's "Window 1" and ticket "Trade (1)" as stand-in
// windows of another toolkit, driven through the real X11 desktop.
#include <gtest/gtest.h>

#include "receivers/web.h"
#include "support/eventwait.h"
#include "support/fixturewindow.h"
#include "support/localservers.h"
#include "support/servicesondisplay.h"

namespace vendolin::receivers {
namespace {

using vendolin::test::FixtureWindow;

// The first "L" starts the polling; the room's line, FLAT at the first read as the row is, then
// turning LONG, reaches JTrader at the next tick without a question ("Conferma ordine"
// unticked): the two contracts bought in the ticket.
TEST(WebX11, ARoomLineTurningLongBuysOnJTrader) {
  vendolin::test::ServicesOnDisplay scene;
  ASSERT_TRUE(scene.server) << scene.why.toStdString();
  const std::unique_ptr<vendolin::test::XServer>& server = scene.server;
  vendolin::test::FakeServices& fake = scene.fake;
  vendolin::test::TempDir site;
  const std::unique_ptr<vendolin::test::LocalServer> room =
      vendolin::test::LocalServer::files(site.path());
  ASSERT_TRUE(room);
  Settings& settings = fake.services->settings;
  settings.setValue(QString::fromLatin1(setting::kVendorWebAddress), room->address());
  const auto publish = [&site](const char* position) {
    site.write(QStringLiteral("VUQ/VUQ01/C_01.txt"),
               QByteArray("\"01 A 2026/12/14 10.00.00 Posizione attuale ") + position + "\"\r\n");
  };
  publish("FLAT");

  WebConfigValues v;
  v.platform = QStringLiteral("Jtrader");
  v.esegui = true;
  WebConfigValues::Row& r = v.rows[1];
  r.receive = true;
  r.canale = QStringLiteral("01");
  r.room = QStringLiteral("01");
  r.simbolotol = QStringLiteral("F2");
  r.pezzi = QStringLiteral("2");
  ASSERT_TRUE(writeRecordsAtomically(
      webConfigRecords(v), fake.services->paths.forWriting(QString::fromLatin1(kWebConfigPath))));

  FixtureWindow window(server->display(), vendolin::test::jtraderLayout(200));
  ASSERT_TRUE(window.waitReady());
  ASSERT_TRUE(vendolin::test::runEventsUntil(
      [&] { return fake.services->desktop->findWindow(QStringLiteral("Window 1")) != kNoWindow; },
      5000));

  Web w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  w.rows.Command3[15]->click();  // "L" on an empty row: no order, the polling starts
  ASSERT_TRUE(w.Timer1->isActive());
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return w.List1->count() == 2; }, 20000));  // the press, FLAT
  EXPECT_TRUE(window.eventsOf(QStringLiteral("press")).isEmpty());

  publish("LONG");
  const vendolin::test::EventLog& ticket = window.ticket();
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return ticket.buttons().contains(QStringLiteral("buy")); }, 30000))
      << fake.dialogs->texts().join(u'\n').toStdString();
  EXPECT_EQ(window.presses().value(0), QPoint(160, 20));
  EXPECT_EQ(ticket.fieldText(QStringLiteral("qty")), QStringLiteral("2"));
  EXPECT_EQ(ticket.presses(), QList<QPoint>({{170, 375}}));
  EXPECT_EQ(w.rows.posprec[1]->text(), u"2");
  ASSERT_EQ(fake.dialogs->shown().size(), 1) << fake.dialogs->texts().join(u'\n').toStdString();
  EXPECT_TRUE(fake.dialogs->shown()[0].text.startsWith(QStringLiteral("Attenzione!")));
}

}  // namespace
}  // namespace vendolin::receivers
