#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

#include <functional>

#include <QTest>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "platform/workbookdde.h"
#include "provider/web_keria.h"
#include "provider/windowfixture.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "support/workbooks.h"
#include "ui/controls.h"

namespace vendolin::provider {
namespace {

using vendolin::test::TempDir;
using Op = Web_keria::PadOperation;

class WebKeriaFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    ProviderConfigValues v;
    v.platform = QStringLiteral("Strategy Runner");
    v.account = QStringLiteral("ACC");
    v.alarmDelay = QStringLiteral("120");
    v.alertEmail = QStringLiteral("io e te@example.com");
    v.emailBox = true;
    for (int n = 1; n <= kChannels; ++n) {
      v.channels[n].canale = QStringLiteral("0%1").arg(n);
      v.channels[n].row = QString::number(n + 2);
    }
    v.channels[1].title = QStringLiteral("ES 03-27");
    v.channels[2].title = QStringLiteral("NQ 03-27");
    v.channels[3].title = QString();  // no pad title
    fake.services->nomeutente = QStringLiteral("mario.rossi@example.com");
    w = test::openRecordedWindow(fake, v, calls);
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Runs the watchdog's ticks; the texts of the countdown after each.
  QStringList watchdogTicks(int count) {
    QStringList shown;
    for (int i = 0; i < count; ++i) {
      w->Timer3_Timer();
      shown.append(w->Text19->text());
    }
    return shown;
  }

  TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
  std::unique_ptr<Web_keria> w;
  std::vector<test::PadCall> calls;
};

TEST_F(WebKeriaFeedTest, TheAlarmFiresWhenTheCountdownRunsOut) {
  w->Command28->click();  // "Attiva allarme connessione"
  EXPECT_EQ(w->Command28->text(), QStringLiteral("Disattiva allarme"));
  EXPECT_EQ(ui::backColour(w->Command28), colour::kLightGreen);
  EXPECT_TRUE(w->Timer3->isActive());
  w->Timer1->start();
  const QStringList shown = watchdogTicks(23);
  EXPECT_EQ(shown.last(), QStringLiteral("5"));
  EXPECT_FALSE(w->Check7->isChecked());
  w->Timer3_Timer();  // the 24th tick: 120 seconds
  EXPECT_EQ(w->Text19->text(), QStringLiteral("0"));
  EXPECT_TRUE(w->Check7->isChecked());
  EXPECT_FALSE(w->Timer1->isActive());
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_EQ(w->Command11->text(), QStringLiteral("Connetti Excel"));
  EXPECT_EQ(ui::backColour(w->Command11), colour::kRed);
  EXPECT_EQ(ui::backColour(w->Text19), colour::kRed);
  EXPECT_EQ(ui::backColour(w->Text10[4]), colour::kRed);
  EXPECT_EQ(w->messaggio,
            QStringLiteral("Vendolin Keria Disconnessione flusso dati. Operativita' automatica "
                           "sospesa! io e te@example.com"));
  EXPECT_EQ(
      fake.sound->played,
      QStringList{fake.services->paths.toLocal(QStringLiteral("c:\\vendolin_keria\\alarm.wav"))});
  EXPECT_FALSE(w->lastAlert().isEmpty());
}

TEST_F(WebKeriaFeedTest, ADelayOfTwelveCountsSevenTwoMinusThree) {
  w->Text21->setText(QStringLiteral("12"));
  EXPECT_EQ(w->Text19->text(), QStringLiteral("12"));  // a changed delay reloads the countdown
  EXPECT_EQ(watchdogTicks(3), QStringList({"7", "2", "-3"}));
  EXPECT_TRUE(w->Check7->isChecked());
}

// A delay typed restarts the countdown once it has been entered, never at each key ("1" of
// "12" would run the countdown out at the next watch); a sheet row typed relinks once entered,
// never to the row of its first digit.
TEST_F(WebKeriaFeedTest, TypedBoxesActOnceEntered) {
  const QString countdown = w->Text19->text();
  QTest::keyClick(w->Text21, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->Text21, QStringLiteral("12"));
  EXPECT_EQ(w->Text19->text(), countdown);
  QTest::keyClick(w->Text21, Qt::Key_Return);
  EXPECT_EQ(w->Text19->text(), QStringLiteral("12"));

  const auto linksTo = [this](const QString& row) {
    int n = 0;
    for (const vendolin::test::FakeDdeLink::Request& r : fake.dde->requests)
      n += r.item.startsWith(u'R' + row + u'C') ? 1 : 0;
    return n;
  };
  QTest::keyClick(w->Text1[1], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->Text1[1], QStringLiteral("11"));
  EXPECT_EQ(linksTo(QStringLiteral("1")), 0);  // no link to row 1 on the way
  EXPECT_EQ(linksTo(QStringLiteral("11")), 0);
  QTest::keyClick(w->Text1[1], Qt::Key_Return);
  EXPECT_EQ(linksTo(QStringLiteral("1")), 0);
  EXPECT_GT(linksTo(QStringLiteral("11")), 0);
}

TEST_F(WebKeriaFeedTest, ATimeChangeRestartsTheCountdown) {
  watchdogTicks(5);
  EXPECT_EQ(w->Text19->text(), QStringLiteral("95"));
  w->orario[6]->setText(QStringLiteral("10:00:05"));  // any channel
  EXPECT_EQ(w->Text19->text(), QStringLiteral("120"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(WebKeriaFeedTest, AfterTheAlarmTheFirstTimeChangeTradesOutOnce) {
  for (int n = 1; n <= 3; ++n) w->Check2[n]->setChecked(true);
  w->Check2[4]->setChecked(false);
  w->simbolotol[4]->setText(QStringLiteral("YM 03-27"));  // a pad but not executing
  w->Text21->setText(QStringLiteral("5"));
  watchdogTicks(1);
  ASSERT_TRUE(w->Check7->isChecked());
  w->orario[2]->setText(QStringLiteral("10:01:00"));
  ASSERT_EQ(test::opsOf(calls), QList<Op>({Op::TradeOut, Op::TradeOut}));
  EXPECT_EQ(calls[0].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(calls[1].inputs.simbolotoll, QStringLiteral("NQ 03-27(ACC)"));
  EXPECT_FALSE(w->Check7->isChecked());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());  // no confirmation, as after every disconnection
  const QByteArray history = TempDir::read(fake.services->paths.toLocal(
      QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
  EXPECT_EQ(history.count("Trade_out: esegue trade out a seguito di una riconnessione che si \xe8 "
                          "verificata dopo una "
                          "disconnessione"),
            2);
  w->orario[2]->setText(QStringLiteral("10:01:05"));
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_FALSE(w->Timer1->isActive());  // polling waits for "Connetti Excel"
}

TEST_F(WebKeriaFeedTest, AlertRequestEncodesEveryValue) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress),
                                   QStringLiteral("http://127.0.0.1:9"));
  EXPECT_EQ(
      w->alertAddress(QStringLiteral("Operativita' sospesa & altro")),
      QStringLiteral(
          "http://127.0.0.1:9/cgi-bin/get_inviamail.asp?11=io%20e%20te%40example.com"
          "&mex=Operativita%27%20sospesa%20%26%20altro&nomeutente=mario.rossi%40example.com"));
}

TEST_F(WebKeriaFeedTest, NoAlertWithoutTheEmailBox) {
  w->Check5->setChecked(false);
  w->Text21->setText(QStringLiteral("5"));
  watchdogTicks(1);
  EXPECT_TRUE(w->Check7->isChecked());
  EXPECT_TRUE(w->lastAlert().isEmpty());
}

TEST_F(WebKeriaFeedTest, ConnettiExcelRelinksAndRestarts) {
  w->Text21->setText(QStringLiteral("5"));
  watchdogTicks(1);
  w->Text10[2]->setText(QStringLiteral("x"));
  const qsizetype linksBefore = fake.dde->requests.size();
  w->Command11->click();
  EXPECT_GT(fake.dde->requests.size(), linksBefore);
  EXPECT_EQ(w->Command11->text(), QStringLiteral("Connessione Excel attiva"));
  EXPECT_EQ(ui::backColour(w->Command11), colour::kLightGreen);
  EXPECT_EQ(ui::backColour(w->Text10[2]), colour::kWindowBackground);
  EXPECT_EQ(w->Text19->text(), QStringLiteral("5"));
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_TRUE(w->Timer3->isActive());
  EXPECT_EQ(w->flag, 0);
  // Channel 5 reads sheet row 7: its five items, in their order.
  QStringList items;
  for (const auto& r : fake.dde->requests)
    if (r.item.startsWith(QStringLiteral("R7C"))) items.append(r.item);
  items.removeDuplicates();
  EXPECT_EQ(items, QStringList({"R7C17", "R7C18", "R7C20", "R7C8", "R7C10"}));
}

// The alarm suspends automatic operation: no tick, button or time change switches polling on
// again, and after "Connetti Excel" it goes on tick after tick, whether or not the feed's time
// has moved since (the mark of the reconnection trade-out is another matter).
TEST_F(WebKeriaFeedTest, PollingStaysSuspendedFromTheAlarmToConnettiExcel) {
  w->Text21->setText(QStringLiteral("5"));
  w->Check2[1]->setChecked(true);
  for (const bool timeChange : {false, true}) {
    SCOPED_TRACE(timeChange ? "with a time change" : "without a time change");
    w->Command11->click();  // "Connetti Excel"
    ASSERT_TRUE(w->Timer1->isActive());
    // The alarm fires while "B" runs its pad, and then while a tick runs an order.
    w->setPadRunner(test::padRunner([this](Op op, const OrderInputs& in) {
      calls.push_back({op, in});
      w->Timer3_Timer();
      return true;
    }));
    w->Command3[1]->click();
    EXPECT_TRUE(w->Check7->isChecked());
    EXPECT_TRUE(w->pollingSuspended());
    EXPECT_FALSE(w->Timer1->isActive());
    w->flag = 1;
    w->Text12[1]->setText(QStringLiteral("0000"));  // the end-of-day rule trades out
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1->isActive());
    w->setPadRunner(test::recordingPadRunner(calls));
    calls.clear();
    if (timeChange) w->orario[1]->setText(QStringLiteral("10:00:05"));
    EXPECT_EQ(calls.size(), timeChange ? 1u : 0u);  // the reconnection trade-out
    w->Command5[1]->click();
    EXPECT_FALSE(w->Timer1->isActive());

    w->Command11->click();
    EXPECT_FALSE(w->pollingSuspended());
    EXPECT_EQ(w->Check7->isChecked(), !timeChange);
    for (int tick = 1; tick <= 3; ++tick) {
      w->Timer1_Timer();
      EXPECT_TRUE(w->Timer1->isActive()) << tick;
    }
    w->Text12[1]->setText(QStringLiteral("2150"));
  }
}

TEST(WebKeriaWorkbookTest, APositionCellChangedInTheWorkbookStampsTheEntryTime) {
  TempDir dir;
  vendolin::test::FakeServices fake(dir.path());
  fake.services->dde = std::make_unique<WorkbookDdeLink>(fake.services->paths);
  const QString book =
      fake.services->paths.forWriting(QStringLiteral("c:\\vendolin_keria\\AAA_SR.xls"));
  auto feed = [&](int position, const char* time) {
    return vendolin::test::makeWorkbook(
        book, {{QStringLiteral("feed"),
                {{3, 17, position}, {3, 8, 5012.25}, {3, 10, QString::fromLatin1(time)}}}});
  };
  ASSERT_TRUE(feed(0, "10:00:00"));
  ProviderConfigValues v;
  v.channels[1].row = QStringLiteral("3");
  writeRecordsAtomically(providerConfigRecords(v),
                         fake.services->paths.forWriting(QString::fromLatin1(kConfigPath)));
  Web_keria w(*fake.services);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  w.Form_Load();
  w.Timer1->stop();
  EXPECT_EQ(w.Text2[1]->text(), QStringLiteral("0"));
  EXPECT_EQ(w.orario[1]->text(), QStringLiteral("10:00:00"));

  auto waitFor = [](const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  ASSERT_TRUE(feed(0, "10:00:07"));  // the heartbeat moves on
  waitFor([&] { return w.orario[1]->text() == u"10:00:07"; });
  ASSERT_TRUE(feed(2, "10:00:07"));  // a position opens
  waitFor([&] { return w.Text2[1]->text() == u"2"; });
  EXPECT_EQ(w.Text2[1]->text(), QStringLiteral("2"));
  EXPECT_EQ(w.Text15[1]->text(), QStringLiteral("10:00:07"));
  EXPECT_EQ(ui::backColour(w.Text2[1]), colour::kLightGreen);
}

}  // namespace
}  // namespace vendolin::provider
