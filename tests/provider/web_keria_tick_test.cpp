#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "drivers/driverqueue.h"
#include "drivers/srunnerminipad.h"
#include "provider/recordfixture.h"
#include "provider/web_keria.h"
#include "provider/windowfixture.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::provider {
namespace {

using vendolin::test::LocalServer;
using vendolin::test::TempDir;
using Op = Web_keria::PadOperation;

using test::PadCall;

const QString kOld = test::makeRecord(QStringLiteral("C"), QStringLiteral("09:10"),
                                      QStringLiteral("1200"), QStringLiteral("5"));

class WebKeriaTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    web = LocalServer::files(site.path());
    ASSERT_TRUE(web);
    fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), web->address());
    ProviderConfigValues v;
    v.speed = QStringLiteral("10");
    v.platform = QStringLiteral("Strategy Runner");
    v.confirm = true;
    v.account = QStringLiteral("ACC");
    v.alarmDelay = QStringLiteral("120");
    auto& c = v.channels[1];
    c.receive = true;
    c.canale = QStringLiteral("1");  // padded to "01" by the tick
    c.room = QStringLiteral("01");
    c.title = QStringLiteral("ES 03-27");
    c.pezzi = QStringLiteral("2");
    c.activation = QStringLiteral("200");
    c.kept = QStringLiteral("50");
    c.endTime = QStringLiteral("2150");
    c.risk = QStringLiteral("20");
    for (int n = 2; n <= kChannels; ++n) v.channels[n].canale = QStringLiteral("0%1").arg(n);
    w = test::openRecordedWindow(fake, v, calls);
    w->Text2[1]->setText(QStringLiteral("0"));
    w->Text11[1]->setText(QStringLiteral("1234"));
    w->Text7[1]->setText(QStringLiteral("0"));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  void publish(const QString& record, const QString& file = QStringLiteral("VUQ/vuq01/C_01.txt")) {
    site.write(file, (u'#' + record + QStringLiteral("\r\n")).toLatin1());
  }
  void tick() {
    w->Timer1_Timer();
    w->Timer1->stop();
  }
  // The first tick only shows and logs what is there; later ticks act.
  void startWith(const QString& record) {
    publish(record);
    tick();
    calls.clear();
    fake.dialogs->clear();
  }
  QByteArray executed() const {
    return TempDir::read(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
  }
  QByteArray received() const {
    return TempDir::read(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnali_ricevuti.txt")));
  }
  QList<Op> ops() const { return test::opsOf(calls); }
  // Each pad operation is a run of the process's driver queue that records it (and does
  // `during` meanwhile), so it waits for the runs before it and for the desktop's turn.
  void runPadThroughTheQueue(std::function<void(Op, const OrderInputs&)> during = {}) {
    w->setPadRunner([this, during](Op op, const OrderInputs& in, DriverDone done) {
      DriverQueue::of(*fake.services)
          .run(
              in,
              [this, during, op, in](DriverContext&) {
                calls.push_back({op, in});
                if (during) during(op, in);
                return true;
              },
              std::move(done));
    });
  }
  // Channel 2 receives room 01, channel 02, and executes on its own pad "NQ 03-27".
  void receiveChannel2() {
    w->Check1[2]->setChecked(true);
    w->Check2[2]->setChecked(true);
    w->room[2]->setText(QStringLiteral("01"));
    w->simbolotol[2]->setText(QStringLiteral("NQ 03-27"));
    w->pezzi[2]->setText(QStringLiteral("5"));
    w->Text13[2]->setText(QStringLiteral("20"));
    w->Text2[2]->setText(QStringLiteral("0"));
    w->Text11[2]->setText(QStringLiteral("100"));
  }
  // Channels 1 and 2 receive and execute without confirmation, past their first tick.
  void startBothChannels() {
    receiveChannel2();
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    publish(kOld);
    publish(kOld, QStringLiteral("VUQ/vuq01/C_02.txt"));
    tick();
    calls.clear();
  }
  void at(int hour, int minute, int day = 14) {
    fake.clock->setNow(QDateTime(QDate(2026, 12, day), QTime(hour, minute, 0)));
  }

  TempDir dir;
  TempDir site;
  vendolin::test::FakeServices fake{dir.path()};
  std::unique_ptr<LocalServer> web;
  std::unique_ptr<Web_keria> w;
  std::vector<PadCall> calls;
};

const QString kBuy =
    test::makeRecord(QStringLiteral("L"), QStringLiteral("10:00"), QStringLiteral("1240,5"),
                     QStringLiteral("8,5"), QStringLiteral("12.500"));

TEST_F(WebKeriaTickTest, FirstTickShowsAndLogsButNeverExecutes) {
  w->Check2[1]->setChecked(true);
  publish(kBuy);
  tick();
  EXPECT_EQ(w->Canale[1]->text(), QStringLiteral("01"));
  EXPECT_EQ(w->Text10[1]->text(), ProviderRecord(kBuy).display());
  EXPECT_EQ(ui::backColour(w->Text10[1]), colour::kLightGreen);
  EXPECT_EQ(w->List1->count(), 1);
  EXPECT_EQ(w->List1->item(0)->text(), QStringLiteral("Room:01 Ch:") + kBuy);
  EXPECT_EQ(received(), QByteArray("\"10.00.00  Canale: 01    ") + kBuy.toLatin1() + "\"\r\n");
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("600"));
  EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("0"));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.sound->played.isEmpty());
  EXPECT_EQ(w->flag, 1);
  EXPECT_TRUE(w->Timer1->interval() == 3000);
}

// The channels' files come together: seven channels whose files come only after the download
// limit hold a tick one limit, not seven, and the channel that answers is read in that tick.
TEST_F(WebKeriaTickTest, ChannelsThatAnswerLateHoldATickOneLimit) {
  std::unique_ptr<LocalServer> prompt = LocalServer::promptFiles(site.path());
  ASSERT_TRUE(prompt);
  fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), prompt->address());
  fake.services->settings.setValue(QString::fromLatin1(setting::kDownloadTimeout),
                                   QStringLiteral("1"));
  for (int n = 2; n <= kChannels; ++n) {
    w->Check1[n]->setChecked(true);
    w->room[n]->setText(QStringLiteral("01"));
    const QString file = QStringLiteral("VUQ/vuq01/C_0%1.txt").arg(n);
    publish(kOld, file);
    site.write(file + QStringLiteral(".delay"), "3");
  }
  publish(kBuy);
  QElapsedTimer clock;
  clock.start();
  tick();
  EXPECT_LT(clock.elapsed(), 2500);  // one channel after another: seven seconds
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_EQ(w->List1->item(0)->text(), QStringLiteral("Room:01 Ch:") + kBuy);
}

// A channel or room box holding "?", "#" or "/" names a file; it never turns the rest of the
// address into a query or a fragment.
TEST_F(WebKeriaTickTest, ChannelAndRoomBoxesAreNamesInTheAddress) {
  struct Case {
    const char* canale;
    const char* room;
    const char* file;
  };
  const Case cases[] = {
      {"?1", "01", "VUQ/vuq01/C_?1.txt"},
      {"#1", "01", "VUQ/vuq01/C_#1.txt"},
      {"01", "?1", "VUQ/vuq?1/C_01.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    w->List1->clear();
    w->Canale[1]->setText(QString::fromLatin1(c.canale));
    w->room[1]->setText(QString::fromLatin1(c.room));
    publish(kBuy, QString::fromLatin1(c.file));
    tick();
    ASSERT_EQ(w->List1->count(), 1);
    EXPECT_EQ(w->Text10[1]->text(), ProviderRecord(kBuy).display());
    w->ultimoletto[1] = ProviderRecord();
  }
}

TEST_F(WebKeriaTickTest, AnUnchangedRecordDoesNothing) {
  w->Check2[1]->setChecked(true);
  startWith(kBuy);
  const QByteArray before = received();
  tick();
  tick();
  EXPECT_EQ(received(), before);
  EXPECT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executed().isEmpty());
}

TEST_F(WebKeriaTickTest, ANewBuyConfirmedCancelsAndBuysOnTheChannelsPad) {
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  fake.dialogs->answerYesNo(kAnswerYes);
  publish(kBuy);
  tick();
  ASSERT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("Eseguo l'ordine ?")});
  ASSERT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
  const OrderInputs& in = calls[1].inputs;
  EXPECT_EQ(in.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(in.simbolotoll2, QStringLiteral("ES 03-27"));
  EXPECT_EQ(in.pezzidaeseguire.number(), 2);
  EXPECT_EQ(in.prezzoingresso.text(), QStringLiteral("    1240,5"));
  EXPECT_EQ(in.profitto.text(), QStringLiteral("12.500"));
  EXPECT_EQ(in.stoploss.text(), QStringLiteral("8,5"));
  EXPECT_EQ(in.jump, 0);
  EXPECT_TRUE(
      executed().contains("  Ordine Keria - Long : cancelall + inserimento ordine   Last: 1234   "
                          "Pos: 0   Open PL: 0\"\r\n"));
  EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("1"));
  EXPECT_EQ(
      fake.sound->played,
      QStringList{fake.services->paths.toLocal(QStringLiteral("c:\\vendolin_keria\\buy.wav"))});
  EXPECT_EQ(fake.clock->sleptMs(), 200);
  EXPECT_EQ(w->stopsegnale[1], QStringLiteral("       8,5"));
}

// ---- The order against the window's showing of the record ----

struct ShowOrderCase {
  const char* name;
  const char* code;   // the new record's
  bool confirm;       // "Conferma ordine", answered Yes
  const char* delay;  // the channel's
  bool goes;          // the pad's run goes
  bool shownFirst;    // the record is on the board and the display when the pad's first run starts
};

class WebKeriaShowOrder : public WebKeriaTickTest,
                          public ::testing::WithParamInterface<ShowOrderCase> {};

// A new record whose order goes at once starts it before the record's line on the board, its
// display and its marker are shown; one that waits (the question, the delay) shows them first.
// They are shown in every case by the channel's end, the line in its place; a run that does not
// go is in the history.
TEST_P(WebKeriaShowOrder, AnOrderAtOnceStartsBeforeTheRecordIsShown) {
  const ShowOrderCase& c = GetParam();
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  w->conferma->setChecked(c.confirm);
  w->delay[1]->setText(QString::fromLatin1(c.delay));
  fake.dialogs->answerYesNo(kAnswerYes);
  struct Seen {
    int board;
    QString display;
    QString marker;
  };
  std::vector<Seen> seen;
  w->setPadRunner(test::padRunner([&](Op op, const OrderInputs& in) {
    calls.push_back({op, in});
    seen.push_back({w->List1->count(), w->Text10[1]->text(), w->posprec[1]->text()});
    return c.goes;
  }));
  const int board = w->List1->count();
  const QString display = w->Text10[1]->text();
  const QString marker = w->posprec[1]->text();
  const bool entry = c.code == std::string("L");
  publish(entry ? kBuy
                : test::makeRecord(QStringLiteral("T"), QStringLiteral("10:01"), QStringLiteral("1"),
                                   QStringLiteral("1")));
  tick();

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].board, c.shownFirst ? board + 1 : board);
  EXPECT_EQ(seen[0].display != display, c.shownFirst);
  if (entry) {
    EXPECT_EQ(seen[0].marker, c.shownFirst ? QStringLiteral("1") : marker);
  }
  ASSERT_EQ(w->List1->count(), board + 1);
  EXPECT_TRUE(w->List1->item(board)->text().contains(entry ? u"1240,5" : u"10:01"))
      << w->List1->item(board)->text().toStdString();
  EXPECT_NE(w->Text10[1]->text(), display);
  if (entry) {
    EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("1"));
  }
  EXPECT_EQ(executed().contains("NON ESEGUITO"), !c.goes);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WebKeriaShowOrder,
    ::testing::Values(ShowOrderCase{"EntryAtOnce", "L", false, "0", true, false},
                      ShowOrderCase{"EntryAfterTheQuestion", "L", true, "0", true, true},
                      ShowOrderCase{"EntryAfterADelay", "L", false, "1", true, true},
                      ShowOrderCase{"TradeOutAtOnce", "T", false, "0", true, false},
                      ShowOrderCase{"AnEntryThatFails", "L", false, "0", false, false}),
    vendolin::test::ByName());

TEST_F(WebKeriaTickTest, AnsweredNoPlacesAndLogsNothing) {
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  fake.dialogs->answerYesNo(kAnswerNo);
  publish(kBuy);
  tick();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executed().isEmpty());
  EXPECT_EQ(w->scelta, QStringLiteral("7"));
}

TEST_F(WebKeriaTickTest, EntryPricesAgainstTheLastPrice) {
  struct Case {
    const char* code;
    const char* entry;
    const char* last;
    bool executes;
    const char* refusal;
  };
  const Case cases[] = {
      {"L", "1240,5", "1234", true, nullptr},
      {"L", "1230,0", "1234", false,
       " Prezzo di mercato 1234 superiore al prezzo di ingresso Long Stop    1230,0"},
      {"S", "1230,0", "1234", true, nullptr},
      {"S", "1240,5", "1234,5", false,
       " Prezzo di mercato 1234,5 inferiore al prezzo di ingresso Short Stop    1240,5"},
      {"L", "n.d.", "1234", false,
       " Prezzo di ingresso non numerico, ordine non eseguito:       n.d."},
  };
  int minute = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.entry);
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    startWith(test::makeRecord(QStringLiteral("C"),
                               QStringLiteral("08:%1").arg(minute++, 2, 10, QLatin1Char('0')),
                               QStringLiteral("1"), QStringLiteral("1")));
    w->Text11[1]->setText(QString::fromLatin1(c.last));
    QFile::remove(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
    publish(test::makeRecord(QString::fromLatin1(c.code), QStringLiteral("10:00"),
                             QString::fromLatin1(c.entry), QStringLiteral("5")));
    tick();
    if (c.executes) {
      EXPECT_EQ(ops(), QList<Op>({Op::CancelAll,
                                  QString::fromLatin1(c.code) == u"L" ? Op::Buy : Op::Sell}));
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(executed().contains(QByteArray(c.refusal) + "   Last:"))
          << executed().toStdString();
      EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("1440"));
      EXPECT_EQ(ui::backColour(w->Text10[1]), colour::kLightBlue);
      EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("1"));
    }
  }
}

TEST_F(WebKeriaTickTest, ABuyOrASellGoesOnlyToAChannelStillFlatAfterTheQuestion) {
  int minute = 0;
  for (const char* code : {"L", "S"}) {
    SCOPED_TRACE(code);
    w->Check2[1]->setChecked(true);
    w->Text2[1]->setText(QStringLiteral("0"));
    startWith(test::makeRecord(QStringLiteral("C"),
                               QStringLiteral("08:%1").arg(minute++, 2, 10, QLatin1Char('0')),
                               QStringLiteral("1"), QStringLiteral("1")));
    QFile::remove(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
    // The order fills a position while the window asks.
    fake.dialogs->answerYesNo(kAnswerYes);
    fake.dialogs->observer = [this](const QString&) { w->Text2[1]->setText(QStringLiteral("1")); };
    publish(test::makeRecord(QString::fromLatin1(code), QStringLiteral("10:00"),
                             QStringLiteral("1234"), QStringLiteral("5")));
    tick();
    fake.dialogs->observer = nullptr;
    EXPECT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("Eseguo l'ordine ?")});
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(executed().isEmpty());
  }
}

TEST_F(WebKeriaTickTest, EveryPadOperationTakesItsPaceFromTheSpeedBoxAsItReads) {
  std::vector<double> speeds;
  w->setPadRunner(test::padRunner([&](Op, const OrderInputs&) {
    speeds.push_back(w->speed1);
    return true;
  }));
  tick();  // the tick reads the box: 10
  EXPECT_EQ(w->speed1, 10);
  // Changed between ticks: the breakeven exit of the feed runs at the new speed.
  w->speed2->setText(QStringLiteral("16"));
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  w->Text2[1]->setText(QStringLiteral("2"));
  w->Text7[1]->setText(QStringLiteral("400"));
  w->Text7[1]->setText(QStringLiteral("100"));
  EXPECT_EQ(speeds, (std::vector<double>{16, 16}));
}

TEST_F(WebKeriaTickTest, TheValidityRuleReadsTheMinuteTheTickTookForTheChannel) {
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  // The end-of-day trade-out takes a minute of the clock.
  w->setPadRunner(test::padRunner([this](Op op, const OrderInputs& in) {
    calls.push_back({op, in});
    if (op == Op::TradeOut) fake.clock->setNow(fake.clock->now().addSecs(60));
    return true;
  }));
  startWith(kOld);
  publish(test::makeRecord(QStringLiteral("C"), QStringLiteral("09:46"), QStringLiteral("1"),
                           QStringLiteral("1")));  // valid 15 minutes: to 10:01
  tick();
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("586"));
  w->Text12[1]->setText(QStringLiteral("1000"));
  tick();  // the channel's minute is 10:00, though the trade-out ended at 10:01
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("586"));
  EXPECT_FALSE(executed().contains("Time limit"));
  tick();  // 10:01
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("1440"));
  EXPECT_EQ(executed().count("Time limit 15 minuti da arrivo segnale"), 1);
}

TEST_F(WebKeriaTickTest, RiskAboveTheLimitRejectsTheSignal) {
  w->Check2[1]->setChecked(true);
  w->Text13[1]->setText(QStringLiteral("10"));
  startWith(kOld);
  publish(test::makeRecord(QStringLiteral("L"), QStringLiteral("10:00"), QStringLiteral("1240"),
                           QStringLiteral("12,5")));
  tick();
  EXPECT_EQ(ui::backColour(w->Text13[1]), colour::kRed);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(received().contains("12,5"));  // shown and logged first
  // A stop of 8,0 passes.
  fake.dialogs->answerYesNo(kAnswerYes);
  publish(test::makeRecord(QStringLiteral("L"), QStringLiteral("10:01"), QStringLiteral("1240"),
                           QStringLiteral("8,0")));
  tick();
  EXPECT_EQ(ui::backColour(w->Text13[1]), colour::kLightGreen);
  EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
}

TEST_F(WebKeriaTickTest, TradeOutSignalAndCodesThatPlaceNothing) {
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  fake.dialogs->answerYesNo(kAnswerYes);
  fake.dialogs->answerYesNo(kAnswerYes);
  publish(test::makeRecord(QStringLiteral("A"), QStringLiteral("10:00"), QStringLiteral("1"),
                           QStringLiteral("1")));
  tick();
  EXPECT_EQ(fake.dialogs->texts().size(), 1);  // asked, then nothing placed
  EXPECT_TRUE(calls.empty());
  publish(test::makeRecord(QStringLiteral("T"), QStringLiteral("10:01"), QStringLiteral("1"),
                           QStringLiteral("1")));
  tick();
  EXPECT_EQ(ops(), QList<Op>{Op::TradeOut});
  EXPECT_TRUE(executed().contains("Trade_out: segnale di Trade Out ricevuto da Keria"));
}

TEST_F(WebKeriaTickTest, AnOpenPositionIgnoresNewRecordsButTheBoardShowsThem) {
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  w->Text2[1]->setText(QStringLiteral("2"));
  const QByteArray before = received();
  publish(kBuy);
  tick();
  EXPECT_EQ(w->List1->count(), 2);
  EXPECT_EQ(received(), before);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(w->codicesegnale[1], QStringLiteral("L"));
  // Flat again: the record is processed.
  w->Text2[1]->setText(QStringLiteral("0"));
  fake.dialogs->answerYesNo(kAnswerYes);
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
  EXPECT_EQ(w->List1->count(), 2);
}

TEST_F(WebKeriaTickTest, AMissingProviderAddressIsSaidOnceWithoutABox) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), QString());
  tick();
  tick();
  // A notice, which holds no tick, and a timed line of the board.
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_TRUE(fake.dialogs->notices()[0].startsWith(QStringLiteral(
      "Indirizzo del provider dei segnali non impostato: indicarlo alla voce provider/host")));
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(w->List1->item(0)->text().contains(QStringLiteral(
      "  Indirizzo del provider dei segnali non impostato: indicarlo alla voce provider/host")));
}

// The address the notice asks for, written into settings.ini with an editor while the window
// runs, counts from the next tick: the channel is polled without a restart.
TEST_F(WebKeriaTickTest, TheProviderAddressWrittenIntoTheFileCountsAtTheNextTick) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), QString());
  publish(kBuy);
  tick();
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(received().isEmpty());

  const QString path = fake.services->settings.filePath();
  QByteArray file = TempDir::read(path);
  ASSERT_TRUE(file.contains("\nhost=\n"));
  file.replace("\nhost=\n", "\nhost=" + web->address().toUtf8() + "\n");
  QFile edited(path);
  ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
  edited.write(file);
  edited.close();

  tick();
  ASSERT_EQ(w->List1->count(), 2);
  EXPECT_EQ(w->List1->item(1)->text(), QStringLiteral("Room:01 Ch:") + kBuy);
  EXPECT_EQ(received(), QByteArray("\"10.00.00  Canale: 01    ") + kBuy.toLatin1() + "\"\r\n");
  EXPECT_EQ(fake.dialogs->notices().size(), 1);
}

TEST_F(WebKeriaTickTest, ErrorPagesAreNeverRecords) {
  w->Check2[1]->setChecked(true);
  startWith(kOld);
  std::unique_ptr<LocalServer> cases = LocalServer::cases();
  ASSERT_TRUE(cases);
  // The cases server answers 404 for the channel file's path.
  fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost), cases->address());
  const QByteArray before = received();
  tick();
  tick();
  EXPECT_EQ(w->List1->count(), 1);
  EXPECT_EQ(received(), before);
  EXPECT_EQ(w->ultimoletto[1].text(), kOld);
  EXPECT_TRUE(calls.empty());
}

TEST_F(WebKeriaTickTest, EndOfTradingTimeTradesOutOnce) {
  w->Text12[1]->setText(QStringLiteral("1000"));  // the clock stands at 10:00
  w->Check1[1]->setChecked(false);                // also a channel that does not receive
  tick();                                         // first tick: no end-of-day rule
  EXPECT_TRUE(calls.empty());
  tick();
  ASSERT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(calls[0].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(w->Text12[1]->text(), QStringLiteral("2359"));
  EXPECT_EQ(ui::backColour(w->Text12[1]), colour::kRed);
  EXPECT_TRUE(executed().contains("Trade Out: termine fascia oraria"));
  calls.clear();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 10)));
  tick();
  tick();
  EXPECT_TRUE(calls.empty());  // not again for the "2359" the rule wrote
  // A new end time set by the user works again.
  w->Text12[1]->setText(QStringLiteral("2359"));
  w->Text12[1]->setText(QStringLiteral("930"));
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
}

// An end time is taken once typed: "0130" typed key by key at 1:40, a tick between the keys,
// is never read as "0", "01" or "013" (each already past); Enter makes it the end time.
TEST_F(WebKeriaTickTest, ATypedEndTimeCountsOnceItIsEntered) {
  at(1, 40);
  tick();  // first tick: no end-of-day rule
  QLineEdit* box = w->Text12[1];
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // the "2150" selected, then typed over
  for (const char key : {'0', '1', '3', '0'}) {
    QTest::keyClicks(box, QString(QLatin1Char(key)));
    tick();
    EXPECT_TRUE(calls.empty()) << "after " << box->text().toStdString();
  }
  EXPECT_EQ(box->text(), QStringLiteral("0130"));
  QTest::keyClick(box, Qt::Key_Return);
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(box->text(), QStringLiteral("2359"));
}

// The same for every box a tick reads: a quantity and a channel half typed are not read.
TEST_F(WebKeriaTickTest, ATickReadsTheQuantityAndChannelAsLastEntered) {
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  // "12" on its way in, "1" typed so far; the channel's box being typed to "01" from "1".
  QTest::keyClick(w->pezzi[1], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->pezzi[1], QStringLiteral("1"));
  QTest::keyClick(w->Canale[1], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->Canale[1], QStringLiteral("0"));
  publish(kBuy);
  tick();
  ASSERT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
  EXPECT_EQ(calls[1].inputs.pezzidaeseguire.number(), 2);  // as entered before
  EXPECT_EQ(w->Canale[1]->text(), QStringLiteral("0"));    // never padded under the user's keys
}

TEST_F(WebKeriaTickTest, ValidityRunsOutAndCancelsOnce) {
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  publish(kBuy);  // 10:00, valid 15 minutes, entry above the last price
  tick();
  calls.clear();
  for (int minute = 1; minute <= 20; ++minute) {
    fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, minute, 0)));
    tick();
  }
  EXPECT_EQ(ops(), QList<Op>{Op::CancelAll});
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("1440"));
  EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("0"));
  EXPECT_EQ(ui::backColour(w->Text10[1]), colour::kLightRed);
  EXPECT_EQ(executed().count("Time limit 15 minuti da arrivo segnale"), 1);
}

TEST_F(WebKeriaTickTest, ValidityEndsEvenWhenNoTickFellOnItsLastMinute) {
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  publish(kBuy);
  tick();
  calls.clear();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 10, 0)));
  tick();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 17, 0)));  // the window was busy
  tick();
  EXPECT_EQ(ops(), QList<Op>{Op::CancelAll});
  EXPECT_EQ(w->Text14[1]->text(), QStringLiteral("1440"));
}

TEST_F(WebKeriaTickTest, PositionChangesStampTheEntryTime) {
  w->orario[1]->setText(QStringLiteral("10:31:05"));
  w->Text2[1]->setText(QStringLiteral("1"));
  EXPECT_EQ(w->Text15[1]->text(), QStringLiteral("10:31:05"));
  EXPECT_EQ(ui::backColour(w->Text2[1]), colour::kLightGreen);
  w->orario[1]->setText(QStringLiteral("10:40:00"));
  w->Text2[1]->setText(QStringLiteral("2"));
  EXPECT_EQ(w->Text15[1]->text(), QStringLiteral("10:40:00"));
  w->Text2[1]->setText(QStringLiteral("-1"));
  EXPECT_EQ(ui::backColour(w->Text2[1]), colour::kSalmon);
  w->Text2[1]->setText(QStringLiteral("0"));
  EXPECT_EQ(w->Text15[1]->text(), QStringLiteral("0"));
  EXPECT_EQ(ui::backColour(w->Text2[1]), colour::kWindowBackground);
}

TEST_F(WebKeriaTickTest, BreakevenArmsAndExits) {
  w->flag = 1;
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  w->Text2[1]->setText(QStringLiteral("2"));
  w->Text7[1]->setText(QStringLiteral("400"));  // 200 a contract: armed
  EXPECT_TRUE(w->Check3[1]->isChecked());
  EXPECT_EQ(ui::backColour(w->Text7[1]), colour::kLightGreen);
  EXPECT_TRUE(calls.empty());
  w->Text7[1]->setText(QStringLiteral("100"));  // 50 a contract: out
  EXPECT_FALSE(w->Check3[1]->isChecked());
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_TRUE(executed().contains("Trailing Stop: Tradeout + cancelall"));
  EXPECT_EQ(fake.clock->sleptMs(), 500);
  // With execution unticked the exit only unticks the box.
  calls.clear();
  w->Check2[1]->setChecked(false);
  w->Text7[1]->setText(QStringLiteral("401"));
  EXPECT_TRUE(w->Check3[1]->isChecked());
  w->Text7[1]->setText(QStringLiteral("-10"));
  EXPECT_FALSE(w->Check3[1]->isChecked());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ui::backColour(w->Text7[1]), colour::kSalmon);
  w->Text7[1]->setText(QStringLiteral("n.d."));
  EXPECT_EQ(ui::backColour(w->Text7[1]), colour::kWindowBackground);
}

TEST_F(WebKeriaTickTest, RefreshMakesTheCurrentRecordsNewAgainWithoutBoardLines) {
  startWith(kBuy);
  w->Command8->click();
  EXPECT_EQ(w->flag, 0);
  tick();
  EXPECT_EQ(received().count("Canale: 01"), 2);
  EXPECT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vendolin::provider

namespace vendolin::provider {
namespace {

const QString kChannel2Buy =
    test::makeRecord(QStringLiteral("L"), QStringLiteral("10:00"), QStringLiteral("101,25"),
                     QStringLiteral("2,5"), QStringLiteral("105"));
const QString kChannel2Sell =
    test::makeRecord(QStringLiteral("S"), QStringLiteral("10:00"), QStringLiteral("99,5"),
                     QStringLiteral("2,5"), QStringLiteral("95"));

// An order takes its inputs once, when it is decided: a button pressed on another row while
// the order waits in its cancel-all sets that row's own order, never this one's.
TEST_F(WebKeriaTickTest, APressOnAnotherRowDuringTheCancelAllLeavesTheBuyItsValues) {
  w->codicesegnale[2] = QStringLiteral("S");
  w->ingressosegnale[2] = QStringLiteral("      99,5");
  w->profittosegnale[2] = QStringLiteral("95");
  w->stopsegnale[2] = QStringLiteral("       2,5");
  receiveChannel2();
  w->Check1[2]->setChecked(false);
  for (QPushButton* press : {w->Command3[2], w->Command5[2], w->Command13[2]}) {
    SCOPED_TRACE(press->text().toStdString());
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    w->Text14[1]->setText(QStringLiteral("1440"));
    startWith(kOld);
    w->setPadRunner(test::recordingPadRunner(calls, [press] { press->click(); }));
    publish(kBuy);
    tick();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().op, Op::CancelAll);
    EXPECT_EQ(calls.front().inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
    // The press went to its own row's pad.
    EXPECT_EQ(calls[1].inputs.simbolotoll, QStringLiteral("NQ 03-27(ACC)"));
    test::expectBuyOf(calls.back(), QStringLiteral("ES 03-27"), 2, QStringLiteral("    1240,5"),
                      QStringLiteral("12.500"), QStringLiteral("8,5"));
    w->setPadRunner(test::recordingPadRunner(calls));
  }
}

// The history line of an order is written once its drivers told how it went. An order made
// of several runs stops at the first that did not go: no buy while old pending orders may
// still stand, no cancel-all that would drop the stop of a position not traded out.
TEST_F(WebKeriaTickTest, TheHistoryTellsWhatTheDriversDid) {
  struct Case {
    const char* name;
    Op failing;  // the operation whose run does not go; Reverse: none
    bool endOfDay;
    QList<Op> ops;
    const char* history;
  };
  const Case cases[] = {
      {"entry",
       Op::Reverse,
       false,
       {Op::CancelAll, Op::Buy},
       "Ordine Keria - Long : cancelall + inserimento ordine   Last:"},
      {"entry, cancel-all fails",
       Op::CancelAll,
       false,
       {Op::CancelAll},
       "Ordine Keria - Long : cancelall + inserimento ordine - NON ESEGUITO: cancelall non "
       "riuscito: prova   Last:"},
      {"entry, buy fails",
       Op::Buy,
       false,
       {Op::CancelAll, Op::Buy},
       "Ordine Keria - Long : cancelall + inserimento ordine - NON COMPLETATO: cancelall eseguito, "
       "inserimento ordine non riuscito: prova   Last:"},
      {"end of day",
       Op::Reverse,
       true,
       {Op::TradeOut, Op::CancelAll},
       "Trade Out: termine fascia oraria   Last:"},
      {"end of day, trade-out fails",
       Op::TradeOut,
       true,
       {Op::TradeOut},
       "Trade Out: termine fascia oraria - NON ESEGUITO: trade out non riuscito: prova   Last:"},
      {"end of day, cancel-all fails",
       Op::CancelAll,
       true,
       {Op::TradeOut, Op::CancelAll},
       "Trade Out: termine fascia oraria - NON COMPLETATO: trade out eseguito, cancelall non "
       "riuscito: prova   Last:"},
  };
  int minute = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    w->Text12[1]->setText(QStringLiteral("2150"));
    startWith(test::makeRecord(QStringLiteral("C"),
                               QStringLiteral("08:%1").arg(minute++, 2, 10, QLatin1Char('0')),
                               QStringLiteral("1"), QStringLiteral("1")));
    QFile::remove(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
    w->setPadRunner(test::padRunner([&](Op op, const OrderInputs& in) {
      calls.push_back({op, in});
      return op != c.failing;
    }));
    if (c.endOfDay) {
      w->Text12[1]->setText(QStringLiteral("1000"));
    } else {
      publish(kBuy);
    }
    tick();
    EXPECT_EQ(ops(), c.ops);
    EXPECT_EQ(executed().count('\n'), 1);
    EXPECT_TRUE(executed().contains(QByteArray("  ") + c.history)) << executed().toStdString();
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());  // the driver says what went wrong, once
    w->setPadRunner(test::recordingPadRunner(calls));
  }
}

// With "Exe" ticked and the pad's coordinate file missing the user reads one message, and the
// history says the order was not placed and why.
TEST_F(WebKeriaTickTest, AMissingCoordinateFileIsOneMessageAndAHistoryOfWhy) {
  w->setPadRunner([this](Op op, const OrderInputs& in, DriverDone done) {
    calls.push_back({op, in});
    runMinipad(*fake.services, op, in, 10, std::move(done));
  });
  fake.desktop->addWindow(QStringLiteral("ES 03-27(ACC)"), {100, 50});
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  publish(kBuy);
  tick();
  EXPECT_EQ(ops(), QList<Op>{Op::CancelAll});
  const QString file = fake.services->paths.toLocal(QString::fromLatin1(kMinipadCoordinateFile));
  ASSERT_EQ(fake.dialogs->texts().size(), 1) << fake.dialogs->texts().join(u'\n').toStdString();
  EXPECT_TRUE(fake.dialogs->texts()[0].contains(file));
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_EQ(executed().count('\n'), 1);
  EXPECT_TRUE(executed().contains(
      "  Ordine Keria - Long : cancelall + inserimento ordine - NON ESEGUITO: cancelall non "
      "riuscito: Attenzione: il file delle coordinate "))
      << executed().toStdString();
}

// An order asked for while another driver run goes on (a feed-driven exit during the tick's
// order) runs after it, and its history tells what it did once it has run.
TEST_F(WebKeriaTickTest, AnOrderAskedForDuringAnotherRunGoesOnOnceItHasRun) {
  QStringList histories;
  runPadThroughTheQueue([this](Op op, const OrderInputs& in) {
    // Channel 2's open profit falls while channel 1 cancels: its breakeven exit.
    if (op == Op::CancelAll && in.simbolotoll2 == u"ES 03-27")
      w->Text7[2]->setText(QStringLiteral("100"));
  });
  receiveChannel2();
  w->Check1[2]->setChecked(false);
  w->Text8[2]->setText(QStringLiteral("200"));
  w->Text9[2]->setText(QStringLiteral("50"));
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  w->Text2[2]->setText(QStringLiteral("2"));
  w->Text7[2]->setText(QStringLiteral("400"));  // armed
  ASSERT_TRUE(w->Check3[2]->isChecked());
  publish(kBuy);
  tick();
  ASSERT_EQ(ops(), QList<Op>({Op::CancelAll, Op::TradeOut, Op::Buy, Op::CancelAll}));
  EXPECT_EQ(calls[1].inputs.simbolotoll2, QStringLiteral("NQ 03-27"));
  EXPECT_EQ(calls[2].inputs.simbolotoll2, QStringLiteral("ES 03-27"));
  EXPECT_EQ(calls[3].inputs.simbolotoll2, QStringLiteral("NQ 03-27"));
  const QByteArray history = executed();
  EXPECT_FALSE(history.contains("NON ")) << history.toStdString();
  EXPECT_EQ(history.count("Ordine Keria - Long : cancelall + inserimento ordine   Last: 1234"), 1);
  EXPECT_EQ(history.count("Trailing Stop: Tradeout + cancelall   Last: 100   Pos: 2"), 1);
}

// A tick never runs inside another: one that comes due while a tick waits in an order (polling
// switched on again meanwhile) does nothing, and the waiting tick goes through every channel.
TEST_F(WebKeriaTickTest, ATickThatComesDueDuringATickDoesNotRunInsideIt) {
  startBothChannels();
  QByteArray receivedDuringTheNestedTick;
  w->setPadRunner(test::recordingPadRunner(calls, [&] {
    const QByteArray before = received();
    w->Timer1->start();
    w->Timer1_Timer();
    receivedDuringTheNestedTick = received().mid(before.size());
  }));
  publish(kBuy);
  publish(kChannel2Buy, QStringLiteral("VUQ/vuq01/C_02.txt"));
  tick();
  EXPECT_TRUE(receivedDuringTheNestedTick.isEmpty()) << receivedDuringTheNestedTick.toStdString();
  ASSERT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy, Op::CancelAll, Op::Buy}));
  EXPECT_EQ(calls[1].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(calls[3].inputs.simbolotoll, QStringLiteral("NQ 03-27(ACC)"));
  EXPECT_EQ(w->flag, 2);
}

// A channel's record is acted on as the provider holds it when the channel's turn comes: the
// provider replaces channel 2's buy by an "A" while channel 1's question is open, or while
// channel 1's order runs (about four seconds): channel 2 buys nothing. Left in place, the buy
// goes through.
TEST_F(WebKeriaTickTest, AChannelIsReadAgainWhenItsTurnComesAfterAWait) {
  const QString cancel = test::makeRecord(QStringLiteral("A"), QStringLiteral("10:00"),
                                          QStringLiteral("100"), QStringLiteral("5"));
  enum class Wait { Question, OrderRun };
  struct Case {
    Wait wait;
    bool replaced;
  };
  for (const Case c : {Case{Wait::Question, true}, Case{Wait::Question, false},
                       Case{Wait::OrderRun, true}, Case{Wait::OrderRun, false}}) {
    SCOPED_TRACE(testing::Message() << (c.wait == Wait::Question ? "question" : "order run")
                                    << (c.replaced ? ", replaced" : ", left"));
    startBothChannels();
    w->List1->clear();
    const qsizetype receivedBefore = received().size();
    const auto replace = [this, &c, &cancel] {
      if (c.replaced) publish(cancel, QStringLiteral("VUQ/vuq01/C_02.txt"));
    };
    int questions = 0;
    if (c.wait == Wait::Question) {
      // Channel 1's question stays open while the provider replaces channel 2's record.
      w->conferma->setChecked(true);
      fake.dialogs->holdBoxes();
      fake.dialogs->observer = [&](const QString&) {
        QTimer::singleShot(0, [&] {
          if (++questions == 1) replace();
          fake.dialogs->answerOpenBox(kAnswerYes);
        });
      };
    } else {
      // Channel 1's order run takes about four seconds, and the record is replaced meanwhile.
      w->setPadRunner(test::recordingPadRunner(calls, [&] {
        replace();
        fake.clock->advanceMs(4000);
      }));
    }
    publish(kBuy);
    publish(kChannel2Buy, QStringLiteral("VUQ/vuq01/C_02.txt"));
    tick();
    fake.dialogs->observer = nullptr;
    fake.dialogs->answerAtOnce();
    if (c.replaced) {
      EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
      // The buy it replaced was never read: the board and the history have the "A".
      EXPECT_EQ(w->List1->findItems(QStringLiteral("Room:01 Ch:") + cancel, Qt::MatchExactly)
                    .size(),
                1);
      EXPECT_TRUE(w->List1->findItems(QStringLiteral("Room:01 Ch:") + kChannel2Buy,
                                      Qt::MatchExactly)
                      .isEmpty());
      EXPECT_FALSE(received().mid(receivedBefore).contains(kChannel2Buy.toLatin1()));
      EXPECT_TRUE(received().mid(receivedBefore).contains(cancel.toLatin1()));
    } else {
      ASSERT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy, Op::CancelAll, Op::Buy}));
      EXPECT_EQ(calls[3].inputs.simbolotoll, QStringLiteral("NQ 03-27(ACC)"));
    }
    EXPECT_EQ(calls[1].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
    // The next case starts afresh.
    calls.clear();
    w->setPadRunner(test::recordingPadRunner(calls));
    w->refreshsegnali();
  }
}

// A channel's own wait counts too: the record read before the channel's validity rule cancels
// the pending orders of the signal that ran out (about four seconds) is read again before it
// is judged, so the buy the provider replaced by an "A" meanwhile is not placed.
TEST_F(WebKeriaTickTest, TheRecordIsReadAgainAfterTheChannelsOwnValidityOrder) {
  const QString newBuy = test::makeRecord(QStringLiteral("L"), QStringLiteral("10:15"),
                                          QStringLiteral("1240,5"), QStringLiteral("8,5"));
  const QString cancel = test::makeRecord(QStringLiteral("A"), QStringLiteral("10:15"),
                                          QStringLiteral("100"), QStringLiteral("5"));
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "left");
    w->refreshsegnali();
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    at(10, 0);
    startWith(kOld);
    publish(kBuy);  // 10:00, valid 15 minutes
    tick();
    calls.clear();
    w->setPadRunner(test::recordingPadRunner(calls, [&] {
      if (replaced) publish(cancel);
      fake.clock->advanceMs(4000);
    }));
    at(10, 15);
    publish(newBuy);
    tick();
    EXPECT_EQ(ops(), replaced ? QList<Op>({Op::CancelAll})
                              : QList<Op>({Op::CancelAll, Op::CancelAll, Op::Buy}));
    EXPECT_EQ(w->segnaleprecedente[1]->text(), replaced ? cancel : newBuy);
    calls.clear();
    w->setPadRunner(test::recordingPadRunner(calls));
  }
}

// "Connetti Excel" pressed while a tick waits restarts polling from its first tick: the
// records it finds are shown again and never executed, on this tick or the next ones.
TEST_F(WebKeriaTickTest, ConnettiExcelDuringATickRestartsPollingFromItsFirstTick) {
  startBothChannels();
  w->setPadRunner(test::recordingPadRunner(calls, [this] { w->Command11->click(); }));
  publish(kBuy);
  publish(kChannel2Sell, QStringLiteral("VUQ/vuq01/C_02.txt"));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));  // channel 1's order, once
  EXPECT_EQ(received().count("Canale: 02"), 2);           // the old record, then the new one once
}

TEST_F(WebKeriaTickTest, EndOfTradingTimeFiresOncePerDayForItsEndTime) {
  w->Text12[1]->setText(QStringLiteral("2150"));
  at(21, 49);
  tick();  // first tick: no end-of-day rule
  tick();
  EXPECT_TRUE(calls.empty());
  at(21, 50);
  tick();
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(w->Text12[1]->text(), QStringLiteral("2359"));
  // Saved meanwhile, the configuration keeps the end time.
  ASSERT_TRUE(w->saveConfiguration());
  RecordReader reader =
      *RecordReader::open(fake.services->paths.toLocal(QString::fromLatin1(kConfigPath)));
  EXPECT_EQ(readProviderConfig(reader).channels[1].endTime, QStringLiteral("2150"));
  at(23, 59);
  tick();
  at(0, 0, 15);  // the window stays open overnight
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(w->Text12[1]->text(), QStringLiteral("2150"));
  EXPECT_EQ(ui::backColour(w->Text12[1]), colour::kWindowBackground);
  at(21, 49, 15);
  tick();
  at(21, 50, 15);
  tick();
  tick();
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll, Op::TradeOut, Op::CancelAll}));
  EXPECT_EQ(executed().count("Trade Out: termine fascia oraria"), 2);
  EXPECT_EQ(w->Text12[1]->text(), QStringLiteral("2359"));
  EXPECT_EQ(ui::backColour(w->Text12[1]), colour::kRed);
}

// The late end of a signal's validity, for a last minute no tick saw, never cancels once the
// signal's order opened a position: the pending orders then are the position's own.
TEST_F(WebKeriaTickTest, ValidityDoesNotEndLateOnceAPositionWasSeen) {
  for (const bool seenByTheTick : {true, false}) {
    SCOPED_TRACE(seenByTheTick ? "seen by a tick" : "seen by the feed only");
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    at(10, 0);
    startWith(test::makeRecord(QStringLiteral("C"), QStringLiteral("09:59"), QStringLiteral("1"),
                               QStringLiteral("1")));
    at(10, 1);
    publish(test::makeRecord(QStringLiteral("L"), QStringLiteral("10:00"),
                             QString::fromLatin1(seenByTheTick ? "1240,5" : "1240,75"),
                             QStringLiteral("8,5")));
    tick();  // 10:01: the order is entered, valid 15 minutes
    tick();  // still flat
    calls.clear();
    at(10, 2);
    w->Text2[1]->setText(QStringLiteral("1"));  // filled
    if (seenByTheTick) tick();
    w->Text2[1]->setText(QStringLiteral("0"));  // closed at its target
    at(10, 30);
    tick();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(executed().contains("Time limit")) << executed().toStdString();
    QFile::remove(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
  }
}

// Last and Open PL are read as the sheet shows them, as the price check reads them, in the
// check and in the history alike.
TEST_F(WebKeriaTickTest, PricesAreReadAsTheSheetShowsThem) {
  struct Case {
    const char* last;
    const char* openPL;
    const char* code;
    bool executes;
    const char* logged;  // Last and Open PL in the history line
  };
  const Case cases[] = {
      {"1234,75", "-12,5", "L", true, "Last: 1234,75   Pos: 0   Open PL: -12,5"},
      {"1.234,5", "1.250,75", "L", true, "Last: 1234,5   Pos: 0   Open PL: 1250,75"},
      // A point that cannot group is a decimal point: the sell stop is above the market.
      {"1234.5", "0", "S", false, "Last: 1234,5   Pos: 0   Open PL: 0"},
      {"1241.5", "3.5", "S", true, "Last: 1241,5   Pos: 0   Open PL: 3,5"},
  };
  int minute = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    w->Check2[1]->setChecked(true);
    w->conferma->setChecked(false);
    startWith(test::makeRecord(QStringLiteral("C"),
                               QStringLiteral("08:%1").arg(minute++, 2, 10, QLatin1Char('0')),
                               QStringLiteral("1"), QStringLiteral("1")));
    QFile::remove(fake.services->paths.toLocal(
        QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt")));
    w->Text11[1]->setText(QString::fromLatin1(c.last));
    w->Text7[1]->setText(QString::fromLatin1(c.openPL));
    publish(test::makeRecord(QString::fromLatin1(c.code), QStringLiteral("10:00"),
                             QStringLiteral("1240"), QStringLiteral("5")));
    tick();
    EXPECT_EQ(calls.empty(), !c.executes);
    EXPECT_TRUE(executed().contains(QByteArray(c.logged) + "\"\r\n")) << executed().toStdString();
  }
}

TEST_F(WebKeriaTickTest, BreakevenReadsTheOpenProfitWithItsDecimals) {
  w->flag = 1;
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  w->Text2[1]->setText(QStringLiteral("2"));
  w->Text7[1]->setText(QStringLiteral("400"));    // armed
  w->Text7[1]->setText(QStringLiteral("100,8"));  // 50,4 a contract: above the exit of 50
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(w->Check3[1]->isChecked());
  w->Text7[1]->setText(QStringLiteral("99,9"));  // 49,95: out
  EXPECT_EQ(ops(), QList<Op>({Op::TradeOut, Op::CancelAll}));
  EXPECT_TRUE(
      executed().contains("Trailing Stop: Tradeout + cancelall   Last: 1234   Pos: 2   "
                          "Open PL: 99,9\"\r\n"));
}

// An entry whose cancel-all waits for the desktop another process holds, and the window closes
// meanwhile: the order is the process's now. When the turn comes both steps run on the order's
// own inputs and pace, and the history tells the order with the channel's cells as they were
// when it was placed.
TEST_F(WebKeriaTickTest, AnOrderWhoseWindowClosesWhileItWaitsRunsWholeAndIsWrittenInTheHistory) {
  runPadThroughTheQueue();
  FileTurns other(dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  w->Check2[1]->setChecked(true);
  w->conferma->setChecked(false);
  startWith(kOld);
  publish(kBuy);
  tick();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executed().isEmpty());
  w.reset();
  other.give(Shared::Desktop);
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return calls.size() == 2; }, 5000));
  EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy}));
  test::expectBuyOf(calls[1], QStringLiteral("ES 03-27"), 2, QStringLiteral("    1240,5"),
                    QStringLiteral("12.500"), QStringLiteral("8,5"));
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return !executed().isEmpty(); }, 5000));
  EXPECT_EQ(executed(), QByteArray("\"14/12/2026 10.00.00  Ordine Keria - Long : cancelall + "
                                   "inserimento ordine   Last: 1234   Pos: 0   Open PL: 0\"\r\n"));
  EXPECT_EQ(fake.services->handOvers.pending(), 0);
}

}  // namespace
}  // namespace vendolin::provider
