// The provider window's row buttons, history pages and manual dispatch.
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>

#include "common/textrecord.h"
#include "common/textvalue.h"
#include "drivers/quicktrade.h"
#include "drivers/srunnerminipad.h"
#include "provider/web_keria.h"
#include "provider/windowfixture.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/standinopener.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::provider {
namespace {

using vendolin::test::TempDir;
using Op = Web_keria::PadOperation;
using State = vendolin::test::RecordingDesktop::State;

using test::PadCall;

const QString kPadTail = QStringLiteral(
    "  non trovata !!! Tale finestra va aperta manualmente ad ogni nuovo avvio di Strategy "
    "Runner.");

class WebKeriaManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    fake.services->settings.setValue(QString::fromLatin1(setting::kProviderHost),
                                     QStringLiteral("http://127.0.0.1:8080"));
    ProviderConfigValues v;
    v.speed = QStringLiteral("10");
    v.platform = QStringLiteral("Strategy Runner");
    v.confirm = true;
    v.account = QStringLiteral("ACC");
    v.alarmDelay = QStringLiteral("120");
    for (int n = 1; n <= kChannels; ++n) v.channels[n].canale = QStringLiteral("0%1").arg(n);
    v.channels[1].title = QStringLiteral("ES 03-27");
    v.channels[1].pezzi = QStringLiteral("2");
    v.channels[2].title = QStringLiteral("NQ (M) 03-27");
    v.channels[2].pezzi = QStringLiteral("1,5");
    w = test::openRecordedWindow(fake, v, calls);
    w->Text2[1]->setText(QStringLiteral("0"));
    w->Text11[1]->setText(QStringLiteral("1234"));
    w->Text7[1]->setText(QStringLiteral("0"));
    fake.shell->opened.clear();
    fake.shell->openedFolders.clear();
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // The window's pads run by the minipad driver on the recording desktop, with the pads of
  // row 1 open and a coordinate file whose pair k is (10k, k).
  void realPads() {
    w->setPadRunner([this](Op op, const OrderInputs& in, DriverDone done) {
      runMinipad(*fake.services, op, in, 10, std::move(done));
    });
    QByteArray numbers;
    for (int k = 1; k <= 16; ++k)
      numbers += QByteArray::number(10 * k) + ',' + QByteArray::number(k) + "\r\n";
    QFile f(fake.services->paths.forWriting(QString::fromLatin1(kMinipadCoordinateFile)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(numbers);
    f.close();
    pad = fake.desktop->addWindow(QStringLiteral("ES 03-27(ACC)"), {100, 50});
    barePad = fake.desktop->addWindow(QStringLiteral("ES 03-27"), {300, 200});
  }

  QByteArray file(const char* windowsPath) const {
    return TempDir::read(fake.services->paths.toLocal(QString::fromLatin1(windowsPath)));
  }
  QByteArray executed() const { return file("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt"); }
  QByteArray executedSignals() const {
    return file("c:\\vendolin_keria\\vendolin_segnali_eseguiti.txt");
  }
  void forgetHistories() {
    for (const char* p : {"c:\\vendolin_keria\\vendolin_segnalieseguiti.txt",
                          "c:\\vendolin_keria\\vendolin_segnali_eseguiti.txt"})
      QFile::remove(fake.services->paths.toLocal(QString::fromLatin1(p)));
  }
  QList<Op> ops() const { return test::opsOf(calls); }

  TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
  std::unique_ptr<Web_keria> w;
  std::vector<PadCall> calls;
  WindowHandle pad = kNoWindow;
  WindowHandle barePad = kNoWindow;
};

// ---- "E" ----

struct ECase {
  const char* name;
  const char* code;
  const char* position;
  const char* entry;  // the stored 10-column entry
  const char* last;
  int answer;  // to the price question; 0: no question is expected
  QList<Op> ops;
  const char* history;  // the executed-history text, or nullptr for none
  const char* text14;
  const char* posprec;
  Colour display;
  int pausedMs;  // the row's delay of one second, and the 200 ms before an order
};

TEST_F(WebKeriaManualTest, EExecutesTheStoredSignalByCodePositionPriceAndAnswer) {
  const Colour green = colour::kLightGreen;
  const Colour blue = colour::kLightBlue;
  // clang-format off
  const ECase cases[] = {
      {"buy above the last", "L", "0", "    1240,5", "1234", 0, {Op::CancelAll, Op::Buy},
       "Ordine Keria - Long : cancelall + inserimento ordine", "600", "0", green, 1200},
      {"buy at the last", "L", "0", "      1234", "1234", 0, {Op::CancelAll, Op::Buy},
       "Ordine Keria - Long : cancelall + inserimento ordine", "600", "0", green, 1200},
      {"buy below, yes", "L", "0", "    1230,0", "1234", kAnswerYes, {Op::CancelAll, Op::Buy},
       "Ordine Keria Manuale (E) - Long : cancelall + inserimento ordine", "1440", "0", green, 1200},
      {"buy below, no", "L", "0", "    1230,0", "1234", kAnswerNo, {},
       " Prezzo di mercato 1234 superiore al prezzo di ingresso Long Stop    1230,0",
       "1440", "1", blue, 0},
      {"buy on a long row", "L", "2", "    1240,5", "1234", 0, {}, nullptr, "600", "0", green, 0},
      {"sell below the last", "S", "0", "    1230,0", "1234", 0, {Op::CancelAll, Op::Sell},
       "Ordine Keria - Short: cancelall  + inserimento ordine", "600", "0", green, 1200},
      {"sell above, yes", "S", "0", "    1240,5", "1234,5", kAnswerYes, {Op::CancelAll, Op::Sell},
       "Ordine Keria Manuale (E) - Short: cancelall + inserimento ordine", "1440", "0", green, 1200},
      {"sell above, no", "S", "0", "    1240,5", "1234,5", kAnswerNo, {},
       " Prezzo di mercato 1234,5 inferiore al prezzo di ingresso Short Stop    1240,5",
       "1440", "1", blue, 0},
      {"sell on a short row", "S", "-1", "    1230,0", "1234", 0, {}, nullptr, "600", "0", green, 0},
      {"trade out, flat", "T", "0", "", "1234", 0, {Op::TradeOut, Op::CancelAll},
       "Trade Out: Fine giornata", "600", "0", green, 1000},
      {"trade out, long", "T", "1", "", "1234", 0, {Op::TradeOut, Op::CancelAll},
       "Trade Out: Fine giornata", "600", "0", green, 1000},
      {"annul, flat", "A", "0", "", "1234", 0, {Op::CancelAll}, "Annulla segnale", "600", "0",
       green, 1000},
      {"annul, long", "A", "1", "", "1234", 0, {}, nullptr, "600", "0", green, 0},
      {"code C", "C", "0", "    1240,5", "1234", 0, {}, nullptr, "600", "0", green, 0},
      {"nothing received yet", "", "0", "", "1234", 0, {}, nullptr, "600", "0", green, 0},
      {"an entry that is no number", "L", "0", "      n.d.", "1234", 0, {},
       " Prezzo di ingresso non numerico, ordine non eseguito:       n.d.", "1440", "1", blue, 0},
  };
  // clang-format on
  w->delay[1]->setText(QStringLiteral("1"));
  // Neither the receive and execute boxes nor "Conferma ordine" matter to "E".
  ASSERT_TRUE(w->conferma->isChecked());
  ASSERT_FALSE(w->Check2[1]->isChecked());
  for (const ECase& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    fake.dialogs->clear();
    forgetHistories();
    const qint64 paused = fake.clock->sleptMs() + fake.clock->waitedMs();
    w->codicesegnale[1] = QString::fromLatin1(c.code);
    w->ingressosegnale[1] = QString::fromLatin1(c.entry);
    w->profittosegnale[1] = QStringLiteral("10.500");
    w->stopsegnale[1] = QStringLiteral("       8,5");
    w->Text2[1]->setText(QString::fromLatin1(c.position));
    w->Text11[1]->setText(QString::fromLatin1(c.last));
    w->Text14[1]->setText(QStringLiteral("600"));
    w->posprec[1]->setText(QStringLiteral("0"));
    ui::setBackColour(w->Text10[1], colour::kLightGreen);
    w->Timer1->start();
    if (c.answer) fake.dialogs->answerYesNo(c.answer);

    w->Command13[1]->click();

    EXPECT_EQ(ops(), c.ops);
    EXPECT_EQ(fake.dialogs->texts(),
              c.answer ? QStringList{QStringLiteral(
                             "Prezzo di mercato oltre il prezzo Stop - Eseguo l'ordine comunque ?")}
                       : QStringList());
    if (c.history) {
      EXPECT_EQ(executed().count('\n'), 1);
      EXPECT_TRUE(executed().contains(QByteArray("  ") + c.history + "   Last: "))
          << executed().toStdString();
    } else {
      EXPECT_TRUE(executed().isEmpty()) << executed().toStdString();
    }
    EXPECT_EQ(w->Text14[1]->text(), QString::fromLatin1(c.text14));
    EXPECT_EQ(w->posprec[1]->text(), QString::fromLatin1(c.posprec));
    EXPECT_EQ(ui::backColour(w->Text10[1]), c.display);
    EXPECT_EQ(fake.clock->sleptMs() + fake.clock->waitedMs() - paused, c.pausedMs);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->lastOrder().jump, 0);
    EXPECT_TRUE(executedSignals().isEmpty());
    for (const PadCall& call : calls) {
      EXPECT_EQ(call.inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
      EXPECT_EQ(call.inputs.simbolotoll2, QStringLiteral("ES 03-27"));
      EXPECT_EQ(call.inputs.pezzidaeseguire, OrderValue(2.0));
      EXPECT_EQ(call.inputs.prezzoingresso, OrderValue(QString::fromLatin1(c.entry)));
      EXPECT_EQ(call.inputs.profitto, OrderValue(QStringLiteral("10.500")));
      EXPECT_EQ(call.inputs.stoploss, OrderValue(QStringLiteral("       8,5")));
      EXPECT_EQ(call.inputs.jump, 0);
    }
  }
}

TEST_F(WebKeriaManualTest, EPressedTwiceRepeatsTheOrderAndKeepsTheStoredSignal) {
  w->codicesegnale[1] = QStringLiteral("L");
  w->ingressosegnale[1] = QStringLiteral("    1240,5");
  w->Command13[1]->click();
  w->Command13[1]->click();
  EXPECT_EQ(ops(), QList<Op>({Op::CancelAll, Op::Buy, Op::CancelAll, Op::Buy}));
  EXPECT_EQ(w->codicesegnale[1], QStringLiteral("L"));
  EXPECT_EQ(w->ingressosegnale[1], QStringLiteral("    1240,5"));
}

// "E" takes its row's order at the press: a press on another row while it waits in its
// cancel-all has its own, and the buy keeps the row's values.
TEST_F(WebKeriaManualTest, EInterruptedByAPressOnAnotherRowKeepsItsRowsValues) {
  w->codicesegnale[1] = QStringLiteral("L");
  w->ingressosegnale[1] = QStringLiteral("    1240,5");
  w->profittosegnale[1] = QStringLiteral("10.500");
  w->stopsegnale[1] = QStringLiteral("       8,5");
  w->codicesegnale[2] = QStringLiteral("S");
  w->ingressosegnale[2] = QStringLiteral("      99,5");
  w->profittosegnale[2] = QStringLiteral("95");
  w->stopsegnale[2] = QStringLiteral("       2,5");
  w->Text2[2]->setText(QStringLiteral("0"));
  w->Text11[2]->setText(QStringLiteral("100"));
  for (QPushButton* press : {w->Command3[2], w->Command5[2], w->Command13[2]}) {
    SCOPED_TRACE(press->text().toStdString());
    calls.clear();
    w->setPadRunner(test::recordingPadRunner(calls, [press] { press->click(); }));
    w->Command13[1]->click();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().op, Op::CancelAll);
    EXPECT_EQ(calls[1].inputs.simbolotoll, QStringLiteral("NQ (M) 03-27(ACC)"));
    test::expectBuyOf(calls.back(), QStringLiteral("ES 03-27"), 2, QStringLiteral("    1240,5"),
                      QStringLiteral("10.500"), QStringLiteral("       8,5"));
  }
}

// ---- The polling timer around the buttons ----

TEST_F(WebKeriaManualTest, ButtonsLeaveStoppedPollingStoppedAndRunningPollingRunning) {
  w->codicesegnale[1] = QStringLiteral("T");
  QPushButton* const buttons[] = {w->Command13[1], w->Command3[1], w->Command5[1], w->Command9[1],
                                  w->Command23[1]};
  for (QPushButton* b : buttons) {
    SCOPED_TRACE(b->text().toStdString());
    // Polling that the data-feed alarm stopped is not restarted by a button.
    w->Timer1->stop();
    calls.clear();
    b->click();
    EXPECT_FALSE(calls.empty());
    EXPECT_FALSE(w->Timer1->isActive());
    w->Timer1->start();
    b->click();
    EXPECT_TRUE(w->Timer1->isActive());
  }
}

TEST_F(WebKeriaManualTest, ThePollingTimerIsOffWhileAButtonRunsItsPad) {
  std::vector<bool> polling;
  w->setPadRunner(test::padRunner([&](Op, const OrderInputs&) {
    polling.push_back(w->Timer1->isActive());
    return true;
  }));
  w->codicesegnale[1] = QStringLiteral("T");
  w->Timer1->start();
  for (QPushButton* b :
       {w->Command13[1], w->Command3[1], w->Command5[1], w->Command9[1], w->Command23[1]})
    b->click();
  EXPECT_EQ(polling, std::vector<bool>(6, false));
}

// ---- "B" and "S" ----

TEST_F(WebKeriaManualTest, BAndSAreTestRunsWithSamplePrices) {
  struct Case {
    QPushButton* button;
    Op op;
    const char* entry;
    const char* target;
    const char* stop;
  };
  w->delay[1]->setText(QStringLiteral("1"));
  for (const Case& c : {Case{w->Command3[1], Op::Buy, "9600,50", "10.500", "12,500"},
                        Case{w->Command5[1], Op::Sell, "8500.50", "3.5000", "2.500"}}) {
    SCOPED_TRACE(c.entry);
    calls.clear();
    const qint64 waited = fake.clock->waitedMs();
    c.button->click();
    ASSERT_EQ(ops(), QList<Op>{c.op});
    const OrderInputs& in = calls[0].inputs;
    EXPECT_EQ(in.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
    EXPECT_EQ(in.simbolotoll2, QStringLiteral("ES 03-27"));
    EXPECT_EQ(in.pezzidaeseguire, OrderValue(2.0));
    EXPECT_EQ(in.prezzoingresso, OrderValue(QString::fromLatin1(c.entry)));
    EXPECT_EQ(in.profitto, OrderValue(QString::fromLatin1(c.target)));
    EXPECT_EQ(in.stoploss, OrderValue(QString::fromLatin1(c.stop)));
    EXPECT_EQ(in.jump, 1);
    EXPECT_EQ(w->lastOrder().jump, 0);
    EXPECT_EQ(fake.clock->waitedMs() - waited, 1000);
  }
  // Row 2's contracts are read as a leading number: "1,5" is 1.
  calls.clear();
  w->Command3[2]->click();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].inputs.pezzidaeseguire, OrderValue(1.0));
  EXPECT_TRUE(executed().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

TEST_F(WebKeriaManualTest, BAndSTypeTheirPricesWithPointsAndNeverSend) {
  realPads();
  for (const auto& [button, entry, target, stop] :
       {std::tuple{w->Command3[1], "9600.50", "10.500", "12.500"},
        std::tuple{w->Command5[1], "8500.50", "3.5000", "2.500"}}) {
    SCOPED_TRACE(entry);
    fake.desktop->clearTrace();
    button->click();
    EXPECT_EQ(fake.desktop->typed(),
              QStringList({QStringLiteral("2"), QString::fromLatin1(entry),
                           QString::fromLatin1(target), QString::fromLatin1(stop)}));
    // The cursor is left on the send button (pair 13) without a click, the pad minimized.
    const QStringList inputs = fake.desktop->inputTrace();
    const qsizetype onSend = inputs.lastIndexOf(QStringLiteral("move 230,63"));
    ASSERT_GE(onSend, 0) << inputs.join(u'\n').toStdString();
    EXPECT_FALSE(inputs.mid(onSend).contains(QStringLiteral("click")));
    EXPECT_EQ(fake.desktop->window(pad)->state, State::Minimized);
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  }
  // An empty pad title looks for "(ACC)", which the driver reports.
  w->simbolotol[3]->setText(QString());
  fake.desktop->clearTrace();
  w->Command3[3]->click();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Attenzione Finestra (ACC)  non trovata - (Buy) !!! Tale "
                                       "finestra va aperta manualmente ad ogni nuovo avvio di "
                                       "Strategy Runner.")});
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
}

// ---- "C" and "T" ----

TEST_F(WebKeriaManualTest, CAndTAreTestRunsOfCancelAllAndTradeOut) {
  for (const auto& [button, op] :
       {std::pair{w->Command9[1], Op::CancelAll}, std::pair{w->Command23[1], Op::TradeOut}}) {
    calls.clear();
    button->click();
    ASSERT_EQ(ops(), QList<Op>{op});
    EXPECT_EQ(calls[0].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
    EXPECT_EQ(calls[0].inputs.simbolotoll2, QStringLiteral("ES 03-27"));
    EXPECT_EQ(calls[0].inputs.jump, 1);
    EXPECT_EQ(w->lastOrder().jump, 0);
  }
  EXPECT_TRUE(executed().isEmpty());
  EXPECT_EQ(fake.clock->sleptMs() + fake.clock->waitedMs(), 0);  // no pause
}

TEST_F(WebKeriaManualTest, CAndTNeverClickAButtonOfThePad) {
  realPads();
  for (QPushButton* button : {w->Command9[1], w->Command23[1]}) {
    fake.desktop->clearTrace();
    button->click();
    const QStringList inputs = fake.desktop->inputTrace();
    EXPECT_FALSE(inputs.isEmpty());
    EXPECT_FALSE(inputs.contains(QStringLiteral("click"))) << inputs.join(u'\n').toStdString();
    EXPECT_EQ(fake.desktop->window(pad)->state, State::Minimized);
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  }
}

// ---- "A" ----

TEST_F(WebKeriaManualTest, ABringsTheBarePadToTheFront) {
  barePad = fake.desktop->addWindow(QStringLiteral("ES 03-27"), {300, 200}, State::Minimized);
  w->Command27[1]->click();
  EXPECT_EQ(fake.desktop->trace(), QStringList({"find \"ES 03-27\" -> 1", "events", "raise 1",
                                                "show 1", "events", "sleep 100"}));
  EXPECT_EQ(fake.desktop->window(barePad)->state, State::Normal);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(calls.empty());
}

TEST_F(WebKeriaManualTest, AReportsAMissingPadUnderItsCutTitle) {
  // Row 2's title holds a ")": it is cut after the character that follows it.
  fake.desktop->addWindow(QStringLiteral("NQ (M) 03-27"), {0, 0});
  w->Command27[2]->click();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Attenzione Finestra NQ (M) ") + kPadTail});
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
}

// ---- "H" ----

TEST_F(WebKeriaManualTest, HOpensTheRowsHistoryPage) {
  const char* const pages[] = {"ES", "AX", "MF", "MB", "NQ"};
  for (int row = 1; row <= 8; ++row) w->historyPage[row]->click();
  QStringList expected;
  for (const char* p : pages)
    expected.append(QStringLiteral("http://127.0.0.1:8080/signalday_%1.asp").arg(p));
  EXPECT_EQ(fake.shell->opened, expected);  // rows 6 to 8 open nothing
  EXPECT_EQ(fake.shell->openedFolders, QStringList(5, QStringLiteral("C:\\")));
  // The page belongs to the row, not to the channel typed in it.
  fake.shell->opened.clear();
  w->Canale[1]->setText(QStringLiteral("05"));
  w->historyPage[1]->click();
  EXPECT_EQ(fake.shell->opened,
            QStringList{QStringLiteral("http://127.0.0.1:8080/signalday_ES.asp")});
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// ---- The history viewers ----

TEST_F(WebKeriaManualTest, TheDocumentButtonsOpenTheirFilesOrSayWhatCouldNotBeOpened) {
  // No history written yet and no coordinate file: the documents cannot be opened, and the
  // user is told which ones.
  fake.shell->succeed = false;
  w->Timer1->start();
  w->Command12->click();
  w->Command26->click();
  w->Command10->click();
  const QStringList documents = {
      QStringLiteral("c:\\vendolin_keria\\vendolin_segnali_ricevuti.txt"),
      QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt"),
      QStringLiteral("c:\\vendolin_keria\\srunner\\coordinate_minipad.txt")};
  EXPECT_EQ(fake.shell->opened, documents);
  EXPECT_EQ(fake.shell->openedFolders, QStringList(3, QString()));
  QStringList told;
  for (const QString& d : documents) told.append(openFailureText(d, fake.services->paths));
  EXPECT_EQ(fake.dialogs->texts(), told);
  EXPECT_TRUE(told.front().endsWith(QStringLiteral("il file non esiste.")));
  EXPECT_TRUE(w->Timer1->isActive());

  // Opened, nothing is said; nor of a workbook missing at start-up.
  fake.dialogs->clear();
  fake.shell->succeed = true;
  w->Command12->click();
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  fake.shell->succeed = false;
  Web_keria again(*fake.services);
  again.setAttribute(Qt::WA_DeleteOnClose, false);
  again.Form_Load();
  again.Timer1->stop();
  EXPECT_EQ(fake.shell->opened.back(), QStringLiteral("c:\\vendolin_keria\\AAA_SR.xls"));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// "Storico Ordini Eseguiti" with an xdg-open that finds no program for the file: the press
// returns at once, and the failure is told, in a notice, once the opener has ended.
TEST_F(WebKeriaManualTest, AHistoryThatNoProgramOpensIsToldOnceTheOpenerEnds) {
  const QString history = QString::fromLatin1(Web_keria::kExecutedHistory);
  QFile f(fake.services->paths.forWriting(history));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  fake.services->shell =
      std::make_unique<LinuxShell>(fake.services->paths, fake.services->settings);
  fake.shell = nullptr;
  const vendolin::test::StandInOpener opener(4);
  w->Command26->click();
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  ASSERT_TRUE(
      vendolin::test::runEventsUntil([this] { return !fake.dialogs->shown().isEmpty(); }, 10000));
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].kind, QStringLiteral("notice"));
  EXPECT_EQ(fake.dialogs->shown()[0].text, openFailureText(history, fake.services->paths, 4));
}

TEST_F(WebKeriaManualTest, HSaysWhenNoProgramOpensThePage) {
  fake.shell->succeed = false;
  w->historyPage[1]->click();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{openFailureText(QStringLiteral("http://127.0.0.1:8080/signalday_ES.asp"),
                                        fake.services->paths)});
}

// ---- "F" and the manual dispatch ----

TEST_F(WebKeriaManualTest, FWithoutSoundClosesTheRowOnTheBoardOnly) {
  w->Check4->setChecked(false);
  w->posprec[1]->setText(QStringLiteral("1"));
  w->Command6[1]->click();
  EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("0"));
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_EQ(w->List1->item(0)->text(), QStringLiteral("Manuale. Ch:01 Posizione attuale FLAT"));
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_TRUE(fake.sound->played.isEmpty());
  EXPECT_EQ(w->simbo, 1);
  EXPECT_EQ(w->scelta, QStringLiteral("6"));
  EXPECT_EQ(w->simbolo, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(w->lastOrder().simbolotoll, QStringLiteral("ES 03-27(ACC)"));
  EXPECT_EQ(w->lastOrder().contratti, OrderValue(QStringLiteral("2")));
  EXPECT_EQ(w->lastOrder().variazione, -1);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executedSignals().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

TEST_F(WebKeriaManualTest, EseguomanuChoosesTheDriverByPlatform) {
  const QString quickTrade = QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx");
  fake.desktop->addWindow(quickTrade, {50, 80});
  const QuickTradeProfile& qt = quickTradeProfile(QuickTradeWindow::Web_keria);
  // The two files differ in their first x, so the symbol field's click tells the side.
  for (const auto& [order, numbers] :
       {std::pair{QuickTradeOrder::Buy, "100,130,200,230,300,330,400,430,500,530,600,630\r\n"},
        std::pair{QuickTradeOrder::Sell, "110,130,200,230,300,330,400,430,500,530,600,630\r\n"}}) {
    QFile f(fake.services->paths.forWriting(quickTradeCoordinateFile(qt, order)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(numbers);
  }
  const QString badKey = QStringLiteral(
      "Attenzione: il tasto funzione di JTrader \"ES 03-27(ACC)\" non è valido: va indicato da F1 "
      "a F24. L'ordine non è stato eseguito.");
  const QString noDriver = QStringLiteral(
      "Attenzione: la piattaforma %1 non è eseguita da questa finestra. L'ordine non è stato "
      "eseguito.");
  struct Case {
    const char* tol;
    const char* posprec;  // the change is minus this
    QList<Op> ops;        // on the Strategy Runner pad
    QStringList messages;
    QStringList typed;  // on the desktop
    QString logged;     // what the executed line says after the channel and four blanks
    const char* firstMove = nullptr;  // the first cursor move on the desktop
  };
  const Case cases[] = {
      {"Strategy Runner", "1", {Op::Sell}, {}, {}, {}},
      {"Strategy Runner", "-1", {Op::Buy}, {}, {}, {}},
      // The window hands JTrader its pad title, which is no function key: refused untouched.
      {"Jtrader",
       "1",
       {},
       {badKey},
       {},
       QStringLiteral(" - NON ESEGUITO: ordine di vendita non riuscito: ") +
           QString(badKey).replace(u'"', u'\'')},
      {"QuickTrade", "1", {}, {}, {"ES 03-27(ACC)", "1"}, {}, "move 160,186"},
      {"QuickTrade", "-2", {}, {}, {"ES 03-27(ACC)", "2"}, {}, "move 150,186"},
      {"T3",
       "1",
       {},
       {noDriver.arg(u"T3")},
       {},
       QStringLiteral(" - NON ESEGUITO: ordine di vendita non riuscito: la piattaforma T3 non è "
                      "eseguita da questa finestra")},
      // Names are compared exactly.
      {"jtrader",
       "1",
       {},
       {noDriver.arg(u"jtrader")},
       {},
       QStringLiteral(" - NON ESEGUITO: ordine di vendita non riuscito: la piattaforma jtrader "
                      "non è eseguita da questa finestra")},
  };
  w->conferma->setChecked(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tol) + " " + c.posprec);
    calls.clear();
    fake.dialogs->clear();
    fake.desktop->clearTrace();
    forgetHistories();
    fake.clock->setNow(
        QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));  // a driver's pauses move it
    w->tol = QString::fromLatin1(c.tol);
    w->posprec[1]->setText(QString::fromLatin1(c.posprec));
    w->Command6[1]->click();
    EXPECT_EQ(ops(), c.ops);
    EXPECT_EQ(fake.dialogs->texts(), c.messages);
    EXPECT_EQ(fake.desktop->typed(), c.typed);
    if (c.firstMove) {
      EXPECT_EQ(fake.desktop->inputTrace().filter(QStringLiteral("move ")).value(0),
                QString::fromLatin1(c.firstMove));
    }
    // One executed line once the driver told how the order went, whatever the platform: the
    // time, the channel, four blanks, and what did not go.
    EXPECT_EQ(executedSignals().count('\n'), 1);
    EXPECT_TRUE(executedSignals().startsWith("\"10.00.0"));
    EXPECT_TRUE(executedSignals().endsWith("  Canale: 01    " + c.logged.toLatin1() + "\"\r\n"))
        << executedSignals().toStdString();
    EXPECT_TRUE(executed().isEmpty());
    EXPECT_EQ(fake.sound->played.size(), &c - cases + 1);
    if (!c.typed.isEmpty()) {
      EXPECT_EQ(w->lastOrder().pezzidaeseguire,
                OrderValue(std::abs(textValue(QString::fromLatin1(c.posprec)))));
    }
    if (!c.ops.isEmpty()) {
      EXPECT_EQ(calls[0].inputs.simbolotoll, QStringLiteral("ES 03-27(ACC)"));
    }
  }
}

// The pad path of the manual dispatch logs the order only once the pad driver went; one that
// did not is logged as not executed, with the driver's reason.
TEST_F(WebKeriaManualTest, EseguomanuLogsWhatThePadDriverDid) {
  w->conferma->setChecked(false);
  w->setPadRunner(test::padRunner([this](Op op, const OrderInputs& in) {
    calls.push_back({op, in});
    return false;
  }));
  w->posprec[1]->setText(QStringLiteral("1"));
  w->Command6[1]->click();
  EXPECT_EQ(ops(), QList<Op>{Op::Sell});
  EXPECT_EQ(executedSignals(),
            QByteArray("\"10.00.00  Canale: 01     - NON ESEGUITO: ordine di vendita non riuscito: "
                       "prova\"\r\n"));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());  // the driver's message is the one
}

TEST_F(WebKeriaManualTest, EseguomanuAsksWhenConfirmationIsTickedAndAChangeOfZeroDoesNothing) {
  ASSERT_TRUE(w->conferma->isChecked());
  w->posprec[1]->setText(QStringLiteral("1"));
  fake.dialogs->answerYesNo(kAnswerNo);
  w->Command6[1]->click();
  EXPECT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("Eseguo l'ordine ?")});
  EXPECT_EQ(w->scelta, QStringLiteral("7"));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executedSignals().isEmpty());
  EXPECT_EQ(w->posprec[1]->text(), QStringLiteral("0"));
  // A second press: the change is 0; after the question nothing is written or executed.
  fake.dialogs->clear();
  fake.dialogs->answerYesNo(kAnswerYes);
  w->Command6[1]->click();
  EXPECT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_EQ(w->lastOrder().variazione, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(executedSignals().isEmpty());
}

TEST_F(WebKeriaManualTest, EseguoTakesItsRowFromThePollingStep) {
  w->Check4->setChecked(false);
  w->conferma->setChecked(false);
  w->posprec[2]->setText(QStringLiteral("1"));
  w->Command6[2]->click();  // sets the change without executing it
  ASSERT_TRUE(calls.empty());
  w->simb = 2;
  w->eseguo();
  ASSERT_EQ(ops(), QList<Op>{Op::Sell});
  EXPECT_EQ(calls[0].inputs.simbolotoll, QStringLiteral("NQ (M) 03-27(ACC)"));
  EXPECT_EQ(executedSignals(), QByteArray("\"10.00.00  Canale: 02    \"\r\n"));
}

}  // namespace
}  // namespace vendolin::provider
