// The trading-room receiver window: its load and configuration, the JTrader warning, the
// polling tick against a local HTTP server, the manual buttons and the news line.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

#include "drivers/drivercontext.h"
#include "drivers/golden.h"
#include "notifications/news.h"
#include "receivers/manualbuttons.h"
#include "support/captions.h"
#include "support/eventwait.h"
#include "support/loopbacksignalserver.h"
#include "support/paramnames.h"
#include "webfixture.h"

namespace vendolin::receivers {
namespace {

using test::WebFixture;
using vendolin::test::goldenSteps;
using vendolin::test::LocalServer;

const QString kWarning = QStringLiteral(
    "Attenzione!  Affichè gli ordini possano essere eseguiti da Vendolin su JTrader è necessario "
    "che la finestra Window 1 di Jtrader sia attiva. Si ricorda inoltre che Jtrader e Vendolin "
    "vanno configurati come descritto nella ducumentazione disponibile sul sito ");

// ---- Load and configuration ----

class WebLoad : public WebFixture {};

// A saved file with JTrader, automatic execution and row 3 on channel 07 of room 2: the
// platform, the rows and the warning shown once while the window opens; every row flat.
TEST_F(WebLoad, AppliesTheSavedConfiguration) {
  WebConfigValues v = jtraderRow4();
  v.conferma = true;
  v.numero = QStringLiteral("3331234567");
  WebConfigValues::Row& r = v.rows[3];
  r.receive = true;
  r.canale = QStringLiteral("07");
  r.room = QStringLiteral("2");
  r.pezzi = QStringLiteral("1");
  r.posprec = QStringLiteral("-1");
  open(v);

  EXPECT_EQ(w->piattaforma->currentText(), u"Jtrader");
  EXPECT_EQ(w->values.tol, u"Jtrader");
  EXPECT_FALSE(w->piattaforma->isEnabled());
  QStringList platforms;
  for (int i = 0; i < w->piattaforma->count(); ++i) platforms.append(w->piattaforma->itemText(i));
  EXPECT_EQ(platforms, QStringList({"Jtrader", "Jtrainer", "Strategy Runner", "GlobalFX",
                                    "FXRefco", "QuickTrade", "SellaExtreme", "RealTick",
                                    "PowerDesk", "T3"}));
  EXPECT_TRUE(w->esegui->isChecked());
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_EQ(w->numero->text(), u"3331234567");
  EXPECT_FALSE(w->inviasms->isChecked());
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].text, kWarning + room->address() + u'.');
  EXPECT_EQ(fake.dialogs->shown()[0].title, u"Vendolin");
  EXPECT_TRUE(w->rows.Check1[3]->isChecked());
  EXPECT_EQ(w->rows.Canale[3]->text(), u"07");
  EXPECT_EQ(w->rows.room[3]->text(), u"2");
  EXPECT_EQ(w->rows.pezzi[3]->text(), u"1");
  for (int n = 1; n <= kChannelRows; ++n) EXPECT_EQ(w->rows.posprec[n]->text(), u"0") << n;
  EXPECT_EQ(w->values.numerosimboli, 15);
  EXPECT_EQ(w->values.percorso, u"c:\\Vendolin\\");
  EXPECT_EQ(w->dispatcher->scelta, u"6");
  EXPECT_FALSE(w->Timer1->isActive());  // polling waits for the first "L"
  EXPECT_EQ(w->Timer1->interval(), 1000);
  EXPECT_EQ(w->Timer2->interval(), 2000);
  EXPECT_EQ(w->windowTitle(), u"Vendolin - Ricezione segnali da Web");
}

TEST_F(WebLoad, TheNewsTimerRunsFromTheLoad) {
  auto window = std::make_unique<Web>(*fake.services);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->Form_Load();
  EXPECT_TRUE(window->Timer2->isActive());
}

// No file: every control the file fills is emptied (the channels too), confirmation unticked,
// the platform "GlobalFX"; nothing is said.
TEST_F(WebLoad, AMissingFileEmptiesWhatItFills) {
  open();
  EXPECT_EQ(w->piattaforma->currentText(), u"GlobalFX");
  EXPECT_FALSE(w->esegui->isChecked());
  EXPECT_FALSE(w->conferma->isChecked());
  EXPECT_FALSE(w->inviasms->isChecked());
  EXPECT_TRUE(w->numero->text().isEmpty());
  for (int n = 1; n <= kChannelRows; ++n) {
    EXPECT_FALSE(w->rows.Check1[n]->isChecked());
    EXPECT_TRUE(w->rows.Canale[n]->text().isEmpty());
    EXPECT_EQ(w->rows.posprec[n]->text(), u"0");
  }
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// A file that ends early fills the rows it reaches and leaves the others empty: no row repeats
// another's channel.
TEST_F(WebLoad, AShortFileLeavesTheMissingRowsEmpty) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg_web2.txt"),
            "\"Strategy Runner\",0,1,\"\",0\r\n1,\"01\",\"ES\",\"2\",\"2\",\"1\"\r\n"
            "1,\"02\",\"NQ\",\"1\",\"0\",\"1\"\r\n");
  open();
  EXPECT_EQ(w->piattaforma->currentText(), u"Strategy Runner");
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_EQ(w->rows.Canale[2]->text(), u"02");
  for (int n = 3; n <= kChannelRows; ++n) {
    EXPECT_FALSE(w->rows.Check1[n]->isChecked()) << n;
    EXPECT_TRUE(w->rows.Canale[n]->text().isEmpty()) << n;
    EXPECT_TRUE(w->rows.room[n]->text().isEmpty()) << n;
  }
  EXPECT_EQ(w->rows.posprec[1]->text(), u"0");
}

// Saved and loaded again, the controls come back, every position flat.
TEST_F(WebLoad, SaveThenLoadGivesTheSameControlsFlat) {
  open(jtraderRow4(false));
  w->conferma->setChecked(true);
  w->inviasms->setChecked(true);
  w->numero->setText(QStringLiteral("3339876543"));
  w->rows.Check1[9]->setChecked(true);
  w->rows.Canale[9]->setText(QStringLiteral("9"));
  w->rows.simbolotol[9]->setText(QStringLiteral("F9, più"));
  w->rows.pezzi[9]->setText(QStringLiteral("3"));
  w->rows.room[9]->setText(QStringLiteral("12"));
  w->rows.posprec[9]->setText(QStringLiteral("-3"));
  ASSERT_TRUE(w->saveConfiguration());
  const QByteArray saved = vendolin::test::TempDir::read(
      fake.services->paths.toLocal(QString::fromLatin1(kWebConfigPath)));
  EXPECT_TRUE(saved.contains("1,\"9\",\"F9, pi\xf9\",\"3\",\"-3\",\"12\"\r\n")) << saved.data();

  open();
  EXPECT_EQ(w->piattaforma->currentText(), u"Jtrader");
  EXPECT_FALSE(w->esegui->isChecked());
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_TRUE(w->inviasms->isChecked());
  EXPECT_EQ(w->numero->text(), u"3339876543");
  EXPECT_TRUE(w->rows.Check1[9]->isChecked());
  EXPECT_EQ(w->rows.Canale[9]->text(), u"9");
  EXPECT_EQ(w->rows.simbolotol[9]->text(), u"F9, più");
  EXPECT_EQ(w->rows.pezzi[9]->text(), u"3");
  EXPECT_EQ(w->rows.room[9]->text(), u"12");
  EXPECT_EQ(w->rows.posprec[9]->text(), u"0");
  EXPECT_EQ(w->rows.simbolotol[4]->text(), u"F2");
}

// A save that cannot write the file says so; the window stays usable.
TEST_F(WebLoad, AFailedSaveIsTold) {
  open(jtraderRow4(false));
  const QString path = fake.services->paths.toLocal(QString::fromLatin1(kWebConfigPath));
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/occupied")));  // a folder where the file goes
  EXPECT_FALSE(w->saveConfiguration());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Impossibile salvare la configurazione nel file "
                                        "c:\\vendolin\\vendolin_cfg_web2.txt (") +
                         path + u')'}));
  w->Command1->click();
  EXPECT_EQ(w->List1->count(), 0);
}

// Ticking and unticking "Esecuzione automatica" show the same warning, whatever the platform.
TEST_F(WebLoad, TheWarningOnTickAndUntick) {
  WebConfigValues v = jtraderRow4(false);
  v.platform = QStringLiteral("QuickTrade");
  open(v);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  w->esegui->setChecked(true);
  w->esegui->setChecked(false);
  EXPECT_EQ(fake.dialogs->texts(), QStringList({kWarning + room->address() + u'.',
                                                kWarning + room->address() + u'.'}));
}

// "Solo Apertura Posizioni ?" shows for Strategy Runner only; "Reset" stays hidden.
TEST_F(WebLoad, ClosingOptionForStrategyRunnerOnly) {
  open(jtraderRow4(false));
  EXPECT_FALSE(w->chiusura->isVisibleTo(w.get()));
  EXPECT_FALSE(w->Label8->isVisibleTo(w.get()));
  WebConfigValues v = jtraderRow4(false);
  v.platform = QStringLiteral("Strategy Runner");
  open(v);
  EXPECT_TRUE(w->chiusura->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Label8->isVisibleTo(w.get()));
  EXPECT_EQ(w->Label8->text(), u"Solo Apertura Posizioni ?");
  EXPECT_FALSE(w->Command2->isVisibleTo(w.get()));
  EXPECT_EQ(w->Label1, w->rows.heading(RowColumn::SendSms));
  EXPECT_EQ(w->Label1->text(), u" SMS");
}

TEST_F(WebLoad, EveryCaptionShowsWholeAtTheWindowsFont) {
  open(jtraderRow4(false));
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList()) << "JTrader";
  WebConfigValues v = jtraderRow4(false);
  v.platform = QStringLiteral("Strategy Runner");
  open(v);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList()) << "Strategy Runner, a line shown";
}

// ---- The polling tick ----

class WebTick : public WebFixture {};

// The first line a row reads shows, logs and, differing from the row's flat position, asks
// even with "Conferma ordine" unticked; "Sì" buys the row's two contracts through the JTrader
// driver. The second poll does nothing.
TEST_F(WebTick, FirstPollAsksAndYesBuys) {
  open(jtraderRow4());
  fake.dialogs->clear();
  fake.desktop->clearTrace();
  fake.dialogs->answerYesNo(kAnswerYes);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();

  EXPECT_EQ(record(), goldenSteps(QStringLiteral("web-jtrader-buy")));
  EXPECT_EQ(w->rows.posprec[4]->text(), u"2");
  EXPECT_EQ(board(), QStringList({"Room:01 Ch:" + line(QStringLiteral("LONG"))}));
  EXPECT_EQ(received(), QStringList({"10.00.00  Canale: 04    " + line(QStringLiteral("LONG"))}));
  EXPECT_EQ(fake.sound->played,
            QStringList({fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\buy.wav"))}));
  EXPECT_EQ(w->values.segnaleinterotrim, line(QStringLiteral("LONG")));

  const QStringList before = record();
  tick();
  EXPECT_EQ(record(), before);
  EXPECT_EQ(board().size(), 1);
  EXPECT_EQ(received().size(), 1);
  EXPECT_EQ(fake.sound->played.size(), 1);
}

// "No" to the first read's question leaves the row at the room's position with nothing placed;
// the changes after it go without a question while "Conferma ordine" is unticked.
TEST_F(WebTick, NoAdoptsTheRoomsPosition) {
  open(jtraderRow4());
  fake.dialogs->clear();
  fake.dialogs->answerYesNo(kAnswerNo);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"2");
  EXPECT_EQ(fake.dialogs->texts(), QStringList({kConfirmOrderQuestion}));
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(log().isEmpty());

  tick();
  EXPECT_EQ(fake.dialogs->shown().size(), 1);

  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("FLAT")));
  tick();
  EXPECT_EQ(fake.dialogs->shown().size(), 1);  // no second question
  EXPECT_EQ(w->rows.posprec[4]->text(), u"0");
  EXPECT_EQ(log(), QStringList({"10.00.00  Canale: 04    " + line(QStringLiteral("FLAT"))}));
  EXPECT_TRUE(fake.desktop->trace().contains(QStringLiteral("keys \"2\"")));
}

struct FirstReadCase {
  const char* name;
  const char* posprec;  // the row's position before the first read
  QStringList reads;    // the room's line at each tick, by its end word
  std::optional<int> answer;
  int questions;
  QStringList keyed;  // the quantities typed into the ticket, in order
  const char* after;
};

class WebFirstRead : public WebFixture, public ::testing::WithParamInterface<FirstReadCase> {};

// With "Conferma ordine" unticked, only a row's first read after the window opened is asked,
// and only when it differs from the row's position: the room's position may be older than the
// window. Every later change goes without a question.
TEST_P(WebFirstRead, AsksOnlyWhenItDiffersFromTheRow) {
  const FirstReadCase& c = GetParam();
  open(jtraderRow4());
  w->rows.posprec[4]->setText(QString::fromLatin1(c.posprec));
  fake.dialogs->clear();
  fake.desktop->clearTrace();
  if (c.answer) fake.dialogs->answerYesNo(*c.answer);
  for (const QString& word : c.reads) {
    publish(QStringLiteral("01"), QStringLiteral("04"), line(word));
    tick();
  }
  EXPECT_EQ(fake.dialogs->boxes(), QStringList(c.questions, kConfirmOrderQuestion));
  EXPECT_EQ(fake.dialogs->notices(), QStringList());
  EXPECT_EQ(quantities(), c.keyed);
  EXPECT_EQ(log().size(), c.keyed.size());
  EXPECT_EQ(w->rows.posprec[4]->text(), QString::fromLatin1(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebFirstRead,
    ::testing::Values(
        FirstReadCase{"flat_then_long_goes_without_a_question",
                      "0",
                      {"FLAT", "LONG"},
                      std::nullopt,
                      0,
                      {"2"},
                      "2"},
        FirstReadCase{
            "long_first_is_asked_and_no_keeps_the_rooms", "0", {"LONG"}, kAnswerNo, 1, {}, "2"},
        FirstReadCase{"first_read_as_held_then_short_goes",
                      "2",
                      {"LONG", "SHORT"},
                      std::nullopt,
                      0,
                      {"4"},
                      "-2"},
        FirstReadCase{"first_read_against_the_held_is_asked",
                      "2",
                      {"SHORT", "FLAT"},
                      kAnswerYes,
                      1,
                      {"4", "2"},
                      "0"}),
    vendolin::test::ByName());

// A row's line is acted on as the room holds it when the row's turn comes: the room's row 5
// goes back to flat while row 4's question is open, and row 5 places nothing; left long, it
// buys too.
TEST_F(WebTick, ARowIsReadAgainWhenItsTurnComesAfterAQuestion) {
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "left");
    WebConfigValues v = jtraderRow4();
    receiveRoom01(v, 5);
    v.conferma = true;
    open(v);
    publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("FLAT")));
    publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("FLAT")));
    tick();
    fake.desktop->clearTrace();
    fake.dialogs->clear();
    fake.dialogs->holdBoxes();
    int questions = 0;
    fake.dialogs->observer = [&](const QString&) {
      QTimer::singleShot(0, [&] {
        if (++questions == 1 && replaced)
          publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("FLAT")));
        fake.dialogs->answerOpenBox(kAnswerYes);
      });
    };
    publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
    publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("LONG")));
    tick();
    fake.dialogs->observer = nullptr;
    fake.dialogs->answerAtOnce();
    EXPECT_EQ(questions, replaced ? 1 : 2);
    EXPECT_EQ(quantities(), replaced ? QStringList({"2"}) : QStringList({"2", "2"}));
    EXPECT_EQ(w->rows.posprec[5]->text(), replaced ? u"0" : u"2");
    w.reset();
  }
}

// The tick reads a row's boxes as their typing left them once ended: a quantity on its way
// from "2" to "12" ("1" typed so far) orders the 2 entered, and a channel box being typed is
// read, and padded, as entered.
TEST_F(WebTick, ABoxBeingTypedIsReadAsLastEntered) {
  open(jtraderRow4());
  fake.dialogs->answerYesNo(kAnswerYes);
  QTest::keyClick(w->rows.pezzi[4], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->rows.pezzi[4], QStringLiteral("1"));
  QTest::keyClick(w->rows.Canale[4], Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->rows.Canale[4], QStringLiteral("5"));
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();
  EXPECT_EQ(quantities(), QStringList({"2"}));
  EXPECT_EQ(w->rows.Canale[4]->text(), u"5");  // never padded under the user's keys
}

// Automatic execution unticked: the line is shown and logged and the row moves; no question,
// no order.
TEST_F(WebTick, UntickedExecutionMovesTheRowOnly) {
  open(jtraderRow4(false));
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("SHORT")));
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"-2");
  EXPECT_EQ(board().size(), 1);
  EXPECT_EQ(received().size(), 1);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(log().isEmpty());
}

// "Solo Apertura Posizioni ?" with Strategy Runner: the line turning FLAT is shown, logged and
// moves the row to 0, and no order goes.
TEST_F(WebTick, OpeningsOnlyHoldsBackAFlatLine) {
  WebConfigValues v = jtraderRow4();
  v.platform = QStringLiteral("Strategy Runner");
  v.rows[4].simbolotol = QStringLiteral("ES 03-27 Globex");
  open(v);
  w->chiusura->setChecked(true);
  fake.dialogs->answerYesNo(kAnswerYes);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"2");
  ASSERT_EQ(fake.shell->started.size(), 1);  // the opening goes, through the macro player

  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("FLAT")));
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"0");
  EXPECT_EQ(board().size(), 2);
  EXPECT_EQ(received().size(), 2);
  EXPECT_EQ(fake.shell->started.size(), 1);
  EXPECT_EQ(log().size(), 1);
}

// A file whose lines end with LF alone reads as one with CR LF: the position is the line's.
TEST_F(WebTick, AnLfOnlyFileReadsItsPosition) {
  open(jtraderRow4(false));
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("SHORT")), "\n");
  tick();
  EXPECT_EQ(w->rows.posprec[4]->text(), u"-2");
  EXPECT_EQ(board(), QStringList({"Room:01 Ch:" + line(QStringLiteral("SHORT"))}));
}

// A line that carries no position is shown and logged and moves no row.
TEST_F(WebTick, ALineWithoutAPositionMovesNoRow) {
  open(jtraderRow4());
  fake.dialogs->clear();
  publish(QStringLiteral("01"), QStringLiteral("04"), QStringLiteral("04 Messaggio: mercati chiusi"));
  tick();
  EXPECT_EQ(board().size(), 1);
  EXPECT_EQ(received().size(), 1);
  EXPECT_EQ(w->rows.posprec[4]->text(), u"0");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// A channel the room has not (404) skips that row alone; the next row is read in the same tick.
// An unticked row is not polled, but its one-character channel gets its "0".
TEST_F(WebTick, AMissingFileSkipsItsRowOnly) {
  WebConfigValues v = jtraderRow4(false);
  v.rows[3].receive = true;
  v.rows[3].room = QStringLiteral("1");
  v.rows[3].canale = QStringLiteral("3");
  v.rows[5].canale = QStringLiteral("5");
  open(v);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("SHORT")));
  tick();
  EXPECT_EQ(board(), QStringList({"Room:01 Ch:" + line(QStringLiteral("LONG"))}));
  EXPECT_EQ(w->rows.Canale[3]->text(), u"03");
  EXPECT_EQ(w->rows.Canale[5]->text(), u"05");
  EXPECT_EQ(w->rows.posprec[5]->text(), u"0");
}

// A copy of fewer than four characters is no line, as a failed download: nothing shown or
// logged, the row as it was; the row's next whole line is read as its first.
TEST_F(WebTick, AShortCopySkipsItsRow) {
  open(jtraderRow4(false));
  for (const QByteArray& copy : {QByteArray("A\r\n"), QByteArray("\"A\""), QByteArray("\r\n")}) {
    site.write(QStringLiteral("VUQ/VUQ01/C_04.txt"), copy);
    tick();
    EXPECT_TRUE(board().isEmpty()) << copy.toStdString();
    EXPECT_TRUE(received().isEmpty()) << copy.toStdString();
  }
  EXPECT_EQ(w->rows.posprec[4]->text(), u"0");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("SHORT")));
  tick();
  EXPECT_EQ(board(), QStringList({"Room:01 Ch:" + line(QStringLiteral("SHORT"))}));
  EXPECT_EQ(w->rows.posprec[4]->text(), u"-2");
}

// A file that answers after the download limit skips its row only: the rows after it are read
// at every tick, and their changes go.
TEST_F(WebTick, ASlowFileSkipsItsRowOnly) {
  servePromptly();
  WebConfigValues v = jtraderRow4();
  v.rows[4].receive = false;
  for (const int n : {5, 6}) receiveRoom01(v, n);
  open(v);
  fake.dialogs->clear();
  publish(QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("05 A 2026/12/14 LONG"));
  site.write(QStringLiteral("VUQ/VUQ01/C_05.txt.delay"), "2");  // answered 2 s late
  const QString row6[] = {QStringLiteral("06 A 2026/12/14 9.59.58 FLAT"),
                          QStringLiteral("06 A 2026/12/14 9.59.59 LONG"),
                          QStringLiteral("06 A 2026/12/14 10.00.00 SHORT")};
  const char* positions[] = {"0", "2", "-2"};
  QStringList shown;
  for (int t = 0; t < 3; ++t) {
    publish(QStringLiteral("01"), QStringLiteral("06"), row6[t]);
    tick();
    shown.append(QStringLiteral("Room:01 Ch:") + row6[t]);
    EXPECT_EQ(board(), shown) << t;
    EXPECT_EQ(w->rows.posprec[6]->text(), QString::fromLatin1(positions[t])) << t;
  }
  EXPECT_EQ(w->rows.posprec[5]->text(), u"0");
  EXPECT_EQ(quantities(), QStringList({"2", "4"}));
  EXPECT_EQ(log().size(), 2);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty()) << fake.dialogs->texts().join(u'\n').toStdString();
}

// The rows' files come together: fifteen rows, fourteen of them answered only after the
// download limit, hold a tick one limit, not fourteen; row 15's LONG, published while polling
// runs, is ordered within one limit and one tick's interval.
TEST_F(WebTick, RowsThatAnswerLateHoldATickOneLimit) {
  servePromptly();
  WebConfigValues v = jtraderRow4();
  for (int n = 1; n <= kChannelRows; ++n) receiveRoom01(v, n);
  open(v);
  fake.dialogs->clear();
  for (int n = 1; n < kChannelRows; ++n) {
    const QString channel = QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
    publish(QStringLiteral("01"), channel, channel + QStringLiteral(" A 2026/12/14 FLAT"));
    site.write(QStringLiteral("VUQ/VUQ01/C_%1.txt.delay").arg(channel), "3");
  }
  publish(QStringLiteral("01"), QStringLiteral("15"), QStringLiteral("15 A 2026/12/14 FLAT"));
  QElapsedTimer clock;
  clock.start();
  tick();
  EXPECT_LT(clock.elapsed(), 2500);  // one row after another: fourteen seconds
  EXPECT_EQ(board(), QStringList({QStringLiteral("Room:01 Ch:15 A 2026/12/14 FLAT")}));

  publish(QStringLiteral("01"), QStringLiteral("15"), QStringLiteral("15 A 2026/12/14 LONG"));
  clock.restart();
  w->Timer1->start();
  ASSERT_TRUE(vendolin::test::runEventsUntil([&] { return !quantities().isEmpty(); }, 10000));
  EXPECT_LT(clock.elapsed(), 1000 + 1000 + 800);  // the limit, the interval and a margin
  w->Timer1->stop();
  EXPECT_EQ(quantities(), QStringList({"2"}));
  EXPECT_EQ(w->rows.posprec[15]->text(), u"2");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty()) << fake.dialogs->texts().join(u'\n').toStdString();
}

// The first-read question belongs to the tick that follows the "L" which started polling: a row
// whose file was missing then and reads LONG later, beside a row that turns LONG meanwhile,
// follows "Conferma ordine" (unticked): both go, with no question.
TEST_F(WebTick, ARowReadFirstLaterAsksNothing) {
  WebConfigValues v = jtraderRow4();
  v.rows[5].receive = true;
  v.rows[5].room = QStringLiteral("01");
  v.rows[5].simbolotol = QStringLiteral("F3");
  v.rows[5].pezzi = QStringLiteral("1");
  open(v);
  fake.dialogs->clear();
  fake.dialogs->holdBoxes(20000);
  publish(QStringLiteral("01"), QStringLiteral("05"),
          QStringLiteral("05 A 2026/12/14 9.59.58 Posizione attuale FLAT"));
  tick();  // row 4's file is missing
  EXPECT_EQ(board().size(), 1);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  publish(QStringLiteral("01"), QStringLiteral("05"),
          QStringLiteral("05 A 2026/12/14 10.00.00 Posizione attuale LONG"));
  tick();
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_EQ(quantities(), QStringList({"2", "1"}));
  EXPECT_EQ(w->rows.posprec[4]->text(), u"2");
  EXPECT_EQ(w->rows.posprec[5]->text(), u"1");
  EXPECT_EQ(log().size(), 2);
}

// The room's folder and file as the boxes give them: room "3" with channel "12", room "123"
// (no room in the address).
TEST_F(WebTick, TheAddressFromTheBoxes) {
  WebConfigValues v = jtraderRow4(false);
  v.rows[4].room = QStringLiteral("3");
  v.rows[4].canale = QStringLiteral("12");
  v.rows[6].receive = true;
  v.rows[6].room = QStringLiteral("123");
  v.rows[6].canale = QStringLiteral("12");
  open(v);
  publish(QStringLiteral("03"), QStringLiteral("12"), QStringLiteral("12 LONG"));
  site.write(QStringLiteral("VUQ/VUQ/C_12.txt"), "\"12 SHORT\"\r\n");
  tick();
  EXPECT_EQ(board(), QStringList({"Room:03 Ch:12 LONG", "Room: Ch:12 SHORT"}));
}

// A site that takes no connection holds a tick for one connection time limit, not one per
// row.
TEST_F(WebTick, ASiteThatTakesNoConnectionHoldsTheTickOnce) {
  vendolin::test::StalledListener stalled;
  ASSERT_NE(stalled.port(), 0);
  setting(setting::kVendorWebAddress, QStringLiteral("http://127.0.0.1:%1").arg(stalled.port()));
  setting(setting::kTransferConnectTimeout, QStringLiteral("1"));
  setting(setting::kDownloadTimeout, QStringLiteral("1"));
  WebConfigValues v = jtraderRow4(false);
  for (int n = 1; n <= kChannelRows; ++n) {
    v.rows[n].receive = true;
    v.rows[n].room = QStringLiteral("01");
  }
  open(v);
  QElapsedTimer clock;
  clock.start();
  tick();
  EXPECT_LT(clock.elapsed(), 4000);  // one limit; fifteen would be 15 s
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_TRUE(board().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// With no web address nothing can be polled: the user is told once, with the setting to set,
// in a notice that holds no tick and a line of the board, at the first tick that has a ticked
// row to poll.
TEST_F(WebTick, AMissingWebAddressIsToldOnce) {
  setting(setting::kVendorWebAddress, QString());
  open(jtraderRow4(false));
  w->rows.Check1[4]->setChecked(false);
  tick();
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  w->rows.Check1[4]->setChecked(true);
  tick();
  tick();
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].kind, QStringLiteral("notice"));
  EXPECT_TRUE(fake.dialogs->shown()[0].text.startsWith(
      QStringLiteral("Indirizzo web del fornitore non impostato: indicarlo alla voce "
                     "vendor/web_address del file ")));
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board()[0].startsWith(
      QStringLiteral("10.00.00  Indirizzo web del fornitore non impostato")));
}

// An order of the tick that cannot be handed over (the macro player does not start) is told
// in a notice that nobody answers and on the board; polling goes on, and the row's next change
// reaches the platform within one tick.
TEST_F(WebTick, AFailedOrderHoldsNoTick) {
  WebConfigValues v = jtraderRow4();
  v.platform = QStringLiteral("QuickTrade");
  v.rows[4].simbolotol = QStringLiteral("FIB");
  open(v);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("FLAT")));
  tick();
  fake.dialogs->clear();
  // Modal boxes would stay open until answered: the first read was FLAT as the row, so its
  // changes go without a question.
  fake.dialogs->holdBoxes(20000);
  fake.shell->succeed = false;
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  w->Timer1->start();
  ASSERT_TRUE(vendolin::test::runEventsUntil(
      [&] { return fake.dialogs->noticeOpen(QString::fromLatin1(kDriverNoticeKind)); }, 10000));
  ASSERT_EQ(fake.shell->started.size(), 1);

  fake.shell->succeed = true;
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("SHORT")));
  // The order goes in the first tick after the line was published.
  vendolin::test::TimeoutCount ticks(w->Timer1);
  int startedInTick = -1;
  fake.shell->observer = [&](const QString&) { startedInTick = ticks.count(); };
  ASSERT_TRUE(
      vendolin::test::runEventsUntil([&] { return fake.shell->started.size() == 2; }, 10000));
  EXPECT_EQ(startedInTick, 0);
  w->Timer1->stop();
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].endsWith(
      QStringLiteral("\nL'ordine non è stato eseguito.")));
  EXPECT_EQ(board().filter(QStringLiteral("L'ordine non è stato eseguito.")).size(), 1);
  EXPECT_EQ(w->rows.posprec[4]->text(), u"-2");
}

// A press whose order fails shows its box once its driver run has given the desktop back: left
// open by nobody at the desk, it holds no order that a signal asks for meanwhile in another
// window (a process of its own, with its own services on the one data root), which is typed in
// the first tick after its line is published.
TEST_F(WebTick, APressesFailureBoxHoldsNoOtherWindowsOrder) {
  WebConfigValues v = jtraderRow4();
  v.rows[5] = v.rows[4];
  v.rows[5].canale = QStringLiteral("05");
  v.rows[5].pezzi = QStringLiteral("3");
  open(v);
  // The other window's process, its platform windows on its own recording desktop.
  vendolin::test::FakeServices otherProcess(dir.path());
  RecordedPlatforms otherPlatforms(otherProcess);
  Web other(*otherProcess.services);
  other.setAttribute(Qt::WA_DeleteOnClose, false);
  other.Form_Load();
  other.Timer2->stop();
  // Its rows' first reads, as flat as the rows: no question.
  publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("FLAT")));
  other.Timer1_Timer();
  ASSERT_EQ(other.List1->count(), 1);

  // This window's press finds no JTrader: its box stays open.
  fake.desktop->removeWindow(fake.desktop->findWindow(QStringLiteral("Window 1")));
  fake.dialogs->holdBoxes(20000);
  std::optional<QStringList> typedWhileOpen;
  vendolin::test::TimeoutCount ticks(other.Timer1);
  int typedInTick = -1;
  fake.dialogs->observer = [&](const QString& shown) {
    if (!shown.startsWith(QStringLiteral("message \"Attenzione Finestra"))) return;
    // Once the box runs its own events.
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(fake.dialogs->openBoxes(), 1);
      EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
      publish(QStringLiteral("01"), QStringLiteral("05"), line(QStringLiteral("LONG")));
      other.Timer1->start();
      if (vendolin::test::runEventsUntil(
              [&] { return !otherProcess.desktop->typed().isEmpty(); }, 10000))
        typedInTick = ticks.count();
      other.Timer1->stop();
      typedWhileOpen = otherProcess.desktop->typed();
      fake.dialogs->answerOpenBox();
    });
  };
  w->rows.Command5[4]->click();  // "S" on row 4
  fake.dialogs->observer = nullptr;
  ASSERT_TRUE(typedWhileOpen);
  EXPECT_TRUE(typedWhileOpen->contains(QStringLiteral("3")))
      << typedWhileOpen->join(u' ').toStdString();
  EXPECT_EQ(typedInTick, 1);
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  EXPECT_EQ(other.rows.posprec[5]->text(), u"3");
  EXPECT_TRUE(fake.desktop->typed().isEmpty());
}

// An "L" pressed inside the tick's events switches polling on; the tick that comes due then
// does nothing, and the running tick goes on to its last row.
TEST_F(WebTick, ATickAskedForDuringATickDoesNothing) {
  WebConfigValues v = jtraderRow4(false);
  v.rows[9].receive = true;
  v.rows[9].room = QStringLiteral("01");
  v.rows[9].canale = QStringLiteral("09");
  open(v);
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  publish(QStringLiteral("01"), QStringLiteral("09"), QStringLiteral("09 SHORT"));
  int innerRow = 0;
  QTimer::singleShot(0, w.get(), [&] {
    w->Command3_Click(1);
    EXPECT_TRUE(w->Timer1->isActive());
    w->Timer1_Timer();
    innerRow = w->values.simb;
  });
  w->Timer1_Timer();
  EXPECT_EQ(innerRow, 4);  // the inner tick left the running tick's row as it was
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_EQ(board().size(), 3);  // the press, then rows 4 and 9 once each
}

// The window closed while a tick's events run: the tick ends there.
TEST_F(WebTick, AWindowClosedDuringATickEndsIt) {
  open(jtraderRow4());
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  QTimer::singleShot(0, [&] { w.reset(); });
  Web* raw = w.get();
  raw->Timer1_Timer();
  EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
}

// ---- The manual buttons ----

struct PressCase {
  const char* name;
  ManualButton button;
  const char* posprec;  // before
  bool esegui;
  const char* after;
  const char* word;
  std::optional<DispatchEnd> end;
  const char* quantity;  // the keys typed into the ticket; none when nothing was ordered
  bool polling;          // polling on afterwards
};

class WebPress : public WebFixture, public ::testing::WithParamInterface<PressCase> {};

// Each press beeps, presets "6", moves row 5, adds its board line; with automatic execution
// ticked it plays its sound and the change goes by `eseguomanu` for the row's contracts. Only
// "L" switches polling on, whether or not an order went.
TEST_P(WebPress, MovesTheRowAndDispatchesWhenTicked) {
  const PressCase& c = GetParam();
  WebConfigValues v = jtraderRow4(c.esegui);
  v.rows[5].canale = QStringLiteral("05");
  v.rows[5].simbolotol = QStringLiteral("F2");
  v.rows[5].pezzi = QStringLiteral("2");
  open(v);
  fake.dialogs->clear();
  w->rows.posprec[5]->setText(QString::fromLatin1(c.posprec));
  w->dispatcher->scelta = QStringLiteral("7");
  const int beeps = fake.sound->beeps;

  const std::optional<DispatchEnd> end = c.button == ManualButton::Long    ? w->Command3_Click(5)
                                         : c.button == ManualButton::Short ? w->Command5_Click(5)
                                                                           : w->Command6_Click(5);
  EXPECT_EQ(end, c.end);
  EXPECT_EQ(fake.sound->beeps, beeps + 1);
  EXPECT_EQ(w->dispatcher->scelta, u"6");
  EXPECT_EQ(w->rows.posprec[5]->text(), QString::fromLatin1(c.after));
  EXPECT_EQ(board(), QStringList({QStringLiteral("Manuale. Ch:05 Posizione attuale ") +
                                  QString::fromLatin1(c.word)}));
  EXPECT_EQ(w->values.simbo, 5);
  EXPECT_EQ(w->values.contratti, 2);
  EXPECT_EQ(fake.sound->played.size(), c.esegui ? 1 : 0);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  const QStringList typed = fake.desktop->trace().filter(QStringLiteral("keys \"2\""));
  EXPECT_EQ(typed.size(), c.quantity ? 1 : 0);
  EXPECT_EQ(log().size(), c.quantity ? 1 : 0);
  EXPECT_EQ(w->Timer1->isActive(), c.polling);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebPress,
    ::testing::Values(
        PressCase{"LongFromFlat", ManualButton::Long, "0", true, "2", "LONG",
                  DispatchEnd::HandedOver, "2", true},
        PressCase{"LongAgain", ManualButton::Long, "2", true, "2", "LONG", DispatchEnd::NoChange,
                  nullptr, true},
        PressCase{"LongFromShortOrdersTheRowsContracts", ManualButton::Long, "-2", true, "2",
                  "LONG", DispatchEnd::HandedOver, "2", true},
        PressCase{"ShortFromFlat", ManualButton::Short, "0", true, "-2", "SHORT",
                  DispatchEnd::HandedOver, "2", false},
        PressCase{"FlatFromLong", ManualButton::Flat, "2", true, "0", "FLAT",
                  DispatchEnd::HandedOver, "2", false},
        PressCase{"LongUnticked", ManualButton::Long, "0", false, "2", "LONG", std::nullopt,
                  nullptr, true},
        PressCase{"FlatUnticked", ManualButton::Flat, "2", false, "0", "FLAT", std::nullopt,
                  nullptr, false}),
    vendolin::test::ByName());

// The buttons take the platform the load (or the last tick) set, and the last line read ends
// their log line; the press of the same row's "L" button by a click is the same press.
TEST_F(WebFixture, AButtonsOrderCarriesTheLastLineAndTheLoadsPlatform) {
  open(jtraderRow4());
  fake.dialogs->clear();
  w->values.segnaleinterotrim = QStringLiteral("09 ultimo segnale");
  w->rows.Command3[4]->click();
  EXPECT_EQ(log(), QStringList({"10.00.00  Canale: 04    09 ultimo segnale"}));
  EXPECT_TRUE(w->Timer1->isActive());
}

// ---- The news line ----

class WebNews : public WebFixture {
 protected:
  void SetUp() override {
    WebFixture::SetUp();
    vendor = vendolin::test::serveVendorSite(fake.services->settings, vendorSite.path());
    ASSERT_TRUE(vendor);
    open(jtraderRow4(false));
  }
  void serve(const QByteArray& content) {
    vendorSite.write(QStringLiteral("top/mdb-database/_vendolin/news.txt"), content);
  }
  QString localNews() const {
    return fake.services->paths.toLocal(QString::fromLatin1(notifications::kTradingRoomNews.local));
  }

  vendolin::test::TempDir vendorSite;
  std::unique_ptr<LocalServer> vendor;
};

// The first news beeps; the same news again does not; a change beeps again. A quoted item
// keeps its commas.
TEST_F(WebNews, BeepsOnlyWhenTheItemChanges) {
  serve("\"Mercati aperti, buon trading\"\r\n");
  w->news();
  EXPECT_EQ(w->Text1->text(), u"Mercati aperti, buon trading");
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_TRUE(QFile::exists(localNews()));
  w->news();
  EXPECT_EQ(fake.sound->beeps, 1);
  serve("Chiusura anticipata, domani\r\n");
  w->news();
  EXPECT_EQ(w->Text1->text(), u"Chiusura anticipata");
  EXPECT_EQ(fake.sound->beeps, 2);
}

// A fetch that fails (the site gone, the file missing) keeps the text and does not beep; the
// next tick tries again.
TEST_F(WebNews, AFailedFetchKeepsTheText) {
  serve("\"Notizia\"\r\n");
  w->news();
  ASSERT_EQ(w->Text1->text(), u"Notizia");
  QFile::remove(vendorSite.file(QStringLiteral("top/mdb-database/_vendolin/news.txt")));
  w->news();
  EXPECT_EQ(w->Text1->text(), u"Notizia");
  vendor->kill();
  w->news();
  EXPECT_EQ(w->Text1->text(), u"Notizia");
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// A news fetch never runs inside a tick: a slow news site does not hold the polling.
TEST_F(WebNews, ANewsTickDuringAPollingTickWaits) {
  std::unique_ptr<LocalServer> slow = LocalServer::ftp(vendorSite.path(), QStringLiteral("vendor"),
                                                       QStringLiteral("pw"), 10);
  ASSERT_TRUE(slow);
  setting(setting::kVendorFtpHost, QStringLiteral("127.0.0.1:%1").arg(slow->port()));
  serve("\"Notizia lenta da leggere\"\r\n");  // 28 bytes: seconds
  publish(QStringLiteral("01"), QStringLiteral("04"), line(QStringLiteral("LONG")));
  w->Timer2->start(0);  // due at the tick's first events, and at every round after them
  tick();
  EXPECT_EQ(board().size(), 1);
  EXPECT_TRUE(w->Text1->text().isEmpty());  // no fetch ran inside the tick
  EXPECT_TRUE(vendolin::test::runEventsUntil([&] { return !w->Text1->text().isEmpty(); }, 20000));
  EXPECT_EQ(w->Text1->text(), u"Notizia lenta da leggere");
}

// The news timer fetches on its own every two seconds.
TEST_F(WebNews, TheTimerFetches) {
  serve("\"Dal timer\"\r\n");
  w->Timer2->start();
  EXPECT_TRUE(vendolin::test::runEventsUntil([&] { return !w->Text1->text().isEmpty(); }, 10000));
  EXPECT_EQ(w->Text1->text(), u"Dal timer");
}

}  // namespace
}  // namespace vendolin::receivers
