// The receivers' order dispatch: the four members of both windows on every kind of platform,
// the question, the delay, the reversal, and what is logged when.
#include "receivers/orderdispatch.h"

#include <QDir>

#include <cmath>

#include <gtest/gtest.h>

#include "dispatchhost.h"
#include "support/eventwait.h"
#include "support/paramnames.h"

namespace vendolin::receivers {
namespace {

using test::DispatchHost;
using vendolin::test::goldenSteps;

struct MemberCase {
  DispatchMember member;
  const char* tol;
  bool buy;
  std::string name;
};

std::vector<MemberCase> memberCases() {
  std::vector<MemberCase> out;
  for (DispatchMember m : {DispatchMember::WebEseguo, DispatchMember::WebEseguomanu,
                           DispatchMember::TSClientEseguo, DispatchMember::TSClientEseguomanu})
    for (const char* tol : {"Jtrader", "Strategy Runner", "QuickTrade", "FXRefco", "Visualtrader"})
      for (bool buy : {true, false})
        out.push_back({m, tol, buy,
                       vendolin::test::nameFrom(std::string(dispatchProfile(m).member) + "_" + tol +
                                                (buy ? "_buy" : "_sell"))});
  return out;
}

bool automatic(DispatchMember m) {
  return m == DispatchMember::WebEseguo || m == DispatchMember::TSClientEseguo;
}

class MemberOnPlatform : public ::testing::TestWithParam<MemberCase> {};

// Each member asks, builds the lines, hands the order to its window's driver or starts the
// macro line of the side, and logs the row's channel and the signal once the order went. The
// two members of a window place an order the same way: they share the golden listings of
// golden/<window>-<platform>-<side>.trace. A platform without a driver or a macro places
// nothing and says so.
TEST_P(MemberOnPlatform, PlacesTheOrderAsItsWindowDoes) {
  const MemberCase& c = GetParam();
  const DispatchProfile& profile = dispatchProfile(c.member);
  DispatchHost host(profile.window);
  host.fake.dialogs->answerYesNo(kAnswerYes);
  const QString tol = QString::fromUtf8(c.tol);
  const DispatchEnd end = host.run(automatic(c.member), host.order(tol, c.buy));

  EXPECT_EQ(end, tol == u"Visualtrader" ? DispatchEnd::NotHandedOver : DispatchEnd::HandedOver);
  const QString golden = (profile.window == ReceiverWindow::Web ? QStringLiteral("web-")
                                                                : QStringLiteral("tsclient-")) +
                         QString::fromStdString(vendolin::test::nameFrom(c.tol)).toLower() +
                         (c.buy ? QStringLiteral("-buy") : QStringLiteral("-sell"));
  EXPECT_EQ(host.record(), goldenSteps(golden));
  EXPECT_EQ(host.dispatcher->scelta, u"6");
  EXPECT_TRUE(host.Timer3->isActive());
}

INSTANTIATE_TEST_SUITE_P(All, MemberOnPlatform, ::testing::ValuesIn(memberCases()),
                         vendolin::test::ByName());

// A Strategy Runner change that exactly reverses the position is one press of the order
// window's Reverse button on TSClient: no line built, nothing logged or started.
TEST(Reversal, TSClientPressesReverseOnce) {
  for (bool automaticMember : {true, false}) {
    DispatchHost host(ReceiverWindow::TSClient);
    host.conferma->setChecked(false);
    DispatchOrder o = host.order(QStringLiteral("Strategy Runner"), false);
    o.variazione = -2;
    o.posizione = -1;
    o.chiudi = 0;
    o.inverti = 1;
    o.apri = 1;
    EXPECT_EQ(host.run(automaticMember, o), DispatchEnd::Reversed);
    EXPECT_EQ(vendolin::test::steps(host.fake.desktop->trace()),
              QStringList({"find \"ES 03-27 Globex\" -> 2", "raise 2", "show 2", "move 150,55",
                           "click", "sleep 100"}));
    EXPECT_TRUE(host.log().isEmpty());
    EXPECT_TRUE(host.fake.shell->started.isEmpty());
    EXPECT_TRUE(host.dispatcher->macroValues().Sell.isEmpty());
    EXPECT_TRUE(host.Timer3->isActive());
  }
}

// The trading-room receiver has no reversal: the buy line of the Strategy Runner macro starts.
TEST(Reversal, WebStartsTheMacroLine) {
  DispatchHost host(ReceiverWindow::Web);
  host.conferma->setChecked(false);
  DispatchOrder o = host.order(QStringLiteral("Strategy Runner"), true);
  o.variazione = 2;
  o.inverti = 1;
  EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::HandedOver);
  ASSERT_EQ(host.fake.shell->started.size(), 1);
  EXPECT_EQ(host.fake.shell->started[0].commandLine,
            u"c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\SRUNNER\\SRSB_S.mxe /EN /VN2:2 "
            u"/VT2:vendolinc /VT3:ES 03-27 Globex");
  EXPECT_EQ(host.log().size(), 1);
}

// Flat to flat reads as an exact reversal, but nothing changes: Reverse is not pressed, as it
// would turn whatever position the platform holds.
TEST(Reversal, NoChangeIsNoReversal) {
  DispatchHost host(ReceiverWindow::TSClient);
  host.conferma->setChecked(false);
  DispatchOrder o = host.order(QStringLiteral("Strategy Runner"), true);
  o.variazione = 0;
  o.posizione = 0;
  o.chiudi = 1;
  o.inverti = 1;
  EXPECT_EQ(host.dispatcher->eseguomanu(o), DispatchEnd::NoChange);
  EXPECT_TRUE(host.fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(host.log().isEmpty());
}

// "No" places nothing; unticking "Conferma ordine" afterwards lets the next orders go without a
// question (the "No" answered one order, not every later one).
TEST(Confirmation, NoThenUnticked) {
  for (ReceiverWindow window : {ReceiverWindow::Web, ReceiverWindow::TSClient}) {
    DispatchHost host(window);
    host.fake.dialogs->answerYesNo(kAnswerNo);
    EXPECT_EQ(host.dispatcher->eseguo(host.order(QStringLiteral("FXRefco"), true)),
              DispatchEnd::Declined);
    EXPECT_EQ(host.dispatcher->scelta, u"7");
    EXPECT_TRUE(host.fake.shell->started.isEmpty());
    EXPECT_TRUE(host.log().isEmpty());
    EXPECT_TRUE(host.dispatcher->macroValues().Buy.isEmpty());
    EXPECT_TRUE(host.Timer3->isActive());

    host.conferma->setChecked(false);
    EXPECT_EQ(host.dispatcher->eseguo(host.order(QStringLiteral("FXRefco"), true)),
              DispatchEnd::HandedOver);
    EXPECT_EQ(host.fake.dialogs->shown().size(), 1);  // the first question only
    EXPECT_EQ(host.fake.shell->started.size(), 1);
    EXPECT_EQ(host.log().size(), 1);
  }
}

// An order that always asks is asked with "Conferma ordine" unticked too, and "No" places it
// not.
TEST(Confirmation, AnOrderThatAlwaysAsks) {
  DispatchHost host(ReceiverWindow::Web);
  host.conferma->setChecked(false);
  host.fake.dialogs->answerYesNo(kAnswerNo);
  host.fake.dialogs->answerYesNo(kAnswerYes);
  DispatchOrder o = host.order(QStringLiteral("FXRefco"), true);
  o.alwaysAsk = true;
  EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::Declined);
  EXPECT_TRUE(host.fake.shell->started.isEmpty());
  EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::HandedOver);
  EXPECT_EQ(host.fake.dialogs->texts(), QStringList({kConfirmOrderQuestion, kConfirmOrderQuestion}));
  EXPECT_EQ(host.fake.shell->started.size(), 1);
}

// A change of 0 still asks, and (TSClient's signals) still waits the delay; it places nothing.
TEST(Confirmation, NoChangeAsksAndPlacesNothing) {
  DispatchHost host(ReceiverWindow::TSClient);
  host.fake.dialogs->answerYesNo(kAnswerYes);
  DispatchOrder o = host.order(QStringLiteral("Jtrader"), true);
  o.variazione = 0;
  o.delay = QStringLiteral("1");
  EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::NoChange);
  EXPECT_EQ(host.fake.clock->monotonicMs(), 1000);
  EXPECT_EQ(host.fake.dialogs->texts(), QStringList({kConfirmOrderQuestion}));
  EXPECT_TRUE(host.fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(host.dispatcher->macroValues().Buy.isEmpty());
  EXPECT_TRUE(host.log().isEmpty());
}

struct DelayCase {
  const char* name;
  const char* delay;
  qint64 waitedMs;
};

class RowDelay : public ::testing::TestWithParam<DelayCase> {};

// A signal of TSClient waits its row's delay, read as boxes are, before the question, with the
// silence timer off meanwhile and on again at the end; window events go on during the wait.
TEST_P(RowDelay, WaitsBeforeTheQuestion) {
  const DelayCase& c = GetParam();
  DispatchHost host(ReceiverWindow::TSClient);
  host.fake.dialogs->answerYesNo(kAnswerYes);
  bool timerRanMeanwhile = false;
  int rounds = 0;
  host.onEvents = [&] {
    ++rounds;
    timerRanMeanwhile |= host.Timer3->isActive();
  };
  qint64 askedAt = -1;
  host.fake.dialogs->observer = [&](const QString&) {
    askedAt = host.fake.clock->monotonicMs();
    timerRanMeanwhile |= host.Timer3->isActive();
  };
  DispatchOrder o = host.order(QStringLiteral("FXRefco"), true);
  o.delay = QString::fromUtf8(c.delay);
  EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::HandedOver);
  EXPECT_EQ(askedAt, c.waitedMs);
  EXPECT_EQ(rounds > 0, c.waitedMs > 0);
  EXPECT_FALSE(timerRanMeanwhile);
  EXPECT_TRUE(host.Timer3->isActive());

  // A button of the same row does not wait.
  host.fake.dialogs->answerYesNo(kAnswerYes);
  const qint64 before = host.fake.clock->monotonicMs();
  EXPECT_EQ(host.dispatcher->eseguomanu(o), DispatchEnd::HandedOver);
  EXPECT_EQ(askedAt, before);
}

const DelayCase kDelays[] = {
    {"three_seconds", "3", 3000}, {"empty", "", 0},      {"not_a_number", "x", 0},
    {"half_second", "0.5", 500},  {"negative", "-2", 0}, {"leading_number", "2 sec", 2000},
};

INSTANTIATE_TEST_SUITE_P(Delays, RowDelay, ::testing::ValuesIn(kDelays), vendolin::test::ByName());

// A signal that arrives while another waits its delay is placed on its own values, and the first
// still places the values it was called with, whatever the window's values are by then; the
// silence timer stays off until the last dispatch holding it ends.
TEST(Copies, AChangeDuringTheDelayLeavesTheFirstOrderAsCalled) {
  DispatchHost host(ReceiverWindow::TSClient);
  host.conferma->setChecked(false);
  // The window's values, as its message handler sets them before each dispatch.
  DispatchOrder current = host.order(QStringLiteral("FXRefco"), true);
  current.delay = QStringLiteral("1");
  bool timerOffAfterSecond = false;
  host.duringNextEvents([&] {
    current.row = 9;
    current.canale = QStringLiteral("9");
    current.simbolotoll = current.simbolo = QStringLiteral("GBPUSD");
    current.variazione = -1;
    current.contratti = 1;
    current.posizione = -1;
    current.delay = QString();
    current.segnaleinterotrim = QStringLiteral("09 A 2026/12/14 10.00.00 Posizione attuale SHORT");
    EXPECT_EQ(host.dispatcher->eseguo(current), DispatchEnd::HandedOver);
    timerOffAfterSecond = !host.Timer3->isActive();
  });
  EXPECT_EQ(host.dispatcher->eseguo(current), DispatchEnd::HandedOver);
  EXPECT_TRUE(timerOffAfterSecond);
  EXPECT_TRUE(host.Timer3->isActive());

  ASSERT_EQ(host.fake.shell->started.size(), 2);
  EXPECT_EQ(host.fake.shell->started[0].commandLine,
            u"c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\FXRefco\\FXR_SS.mxe /EN /VN2:1 "
            u"/VT2:vendolinc");
  EXPECT_EQ(host.fake.shell->started[1].commandLine,
            u"c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\FXRefco\\FXR_SB.mxe /EN /VN2:2 "
            u"/VT2:vendolinc");
  EXPECT_EQ(host.log(),
            QStringList({"10.00.00  Canale: 9    09 A 2026/12/14 10.00.00 Posizione attuale SHORT",
                         "10.00.01  Canale: 4    04 A 2026/12/14 9.59.58 Posizione attuale LONG"}));
}

// An order asked for while a driver runs waits for that run; its log line is written once it
// has run, after the first order's.
TEST(Copies, AnOrderQueuedBehindADriverRunIsLoggedWhenItHasRun) {
  DispatchHost host(ReceiverWindow::TSClient);
  host.conferma->setChecked(false);
  DispatchEnd second = DispatchEnd::Closed;
  int logLinesMeanwhile = -1;
  host.duringNextEvents([&] {
    DispatchOrder o = host.order(QStringLiteral("Jtrader"), false);
    o.canale = QStringLiteral("7");
    second = host.dispatcher->eseguomanu(o);
    logLinesMeanwhile = int(host.log().size());
  });
  EXPECT_EQ(host.dispatcher->eseguo(host.order(QStringLiteral("Jtrader"), true)),
            DispatchEnd::HandedOver);
  EXPECT_EQ(second, DispatchEnd::Queued);
  EXPECT_EQ(logLinesMeanwhile, 0);
  const QStringList log = host.log();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].contains(u"Canale: 4    ")) << log[0].toStdString();
  EXPECT_TRUE(log[1].contains(u"Canale: 7    ")) << log[1].toStdString();
}

struct RefusalCase {
  const char* name;
  ReceiverWindow window;
  const char* tol;
  std::function<void(DispatchHost&, DispatchOrder&)> setUp;
  const char* message;  // how each message shown begins
  int messages = 1;
};

class RefusedHandOver : public ::testing::TestWithParam<RefusalCase> {};

// An order that is not handed over logs nothing: the driver's or the macro line's reason is what
// the user sees, and the dispatch adds no message of its own.
TEST_P(RefusedHandOver, LogsNothingAndTellsWhyOnce) {
  const RefusalCase& c = GetParam();
  for (bool automaticMember : {true, false}) {
    DispatchHost host(c.window);
    host.conferma->setChecked(false);
    DispatchOrder o = host.order(QString::fromUtf8(c.tol), true);
    c.setUp(host, o);
    EXPECT_EQ(host.run(automaticMember, o), DispatchEnd::NotHandedOver);
    EXPECT_TRUE(host.log().isEmpty());
    const QStringList shown = host.fake.dialogs->texts();
    EXPECT_EQ(shown.size(), c.messages) << shown.join(u'\n').toStdString();
    for (const QString& text : shown)
      EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.message))) << text.toStdString();
  }
}

const RefusalCase kRefusals[] = {
    {"jtrader_key_not_a_function_key", ReceiverWindow::TSClient, "Jtrader",
     [](DispatchHost&, DispatchOrder& o) { o.simbolotoll = QStringLiteral("ESZ6"); },
     "Attenzione: il tasto funzione di JTrader \"ESZ6\" non è valido"},
    {"jtrader_window_missing", ReceiverWindow::Web, "Jtrader",
     [](DispatchHost& h, DispatchOrder&) {
       h.fake.desktop->removeWindow(h.fake.desktop->findWindow(QStringLiteral("Window 1")));
     },
     "Attenzione Finestra Window 1  non trovata !!!"},
    {"srunner_window_missing", ReceiverWindow::TSClient, "Strategy Runner",
     [](DispatchHost&, DispatchOrder& o) { o.simbolotoll = QStringLiteral("NQ 03-27"); },
     // Told once: the client's order ends at its cancel-all, which looks for the window first.
     "Attenzione Finestra NQ 03-27  non trovata !!!"},
    {"quicktrade_coordinates_missing", ReceiverWindow::TSClient, "QuickTrade",
     [](DispatchHost& h, DispatchOrder&) {
       QFile::remove(h.fake.services->paths.toLocal(
           QStringLiteral("c:\\vendolin\\quicktrade\\coordinate_buy.txt")));
     },
     ""},
    {"no_macro_for_the_platform", ReceiverWindow::TSClient, "Visualtrader",
     [](DispatchHost&, DispatchOrder&) {},
     "Nessuna macro per la piattaforma \"Visualtrader\"\nL'ordine non è stato eseguito."},
    {"macro_player_does_not_start", ReceiverWindow::Web, "FXRefco",
     [](DispatchHost& h, DispatchOrder&) { h.fake.shell->succeed = false; },
     "Impossibile avviare la macro: c:\\Vendolin\\Meproc.exe"},
    {"fraction_of_a_contract_for_the_player", ReceiverWindow::Web, "FXRefco",
     [](DispatchHost&, DispatchOrder& o) { o.contratti = o.variazione = 1.5; },
     "Quantità non valida"},
    {"endless_quantity", ReceiverWindow::TSClient, "Jtrader",
     [](DispatchHost&, DispatchOrder& o) { o.contratti = o.variazione = HUGE_VAL; },
     "Attenzione: la quantità dell'ordine del canale 4 non è un numero valido"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedHandOver, ::testing::ValuesIn(kRefusals),
                         vendolin::test::ByName());

// A log that cannot be written loses its line; the order goes all the same, on every member.
TEST(ExecutedLog, UnwritableLogNeverStopsAnOrder) {
  for (DispatchMember m : {DispatchMember::WebEseguo, DispatchMember::WebEseguomanu,
                           DispatchMember::TSClientEseguo, DispatchMember::TSClientEseguomanu}) {
    SCOPED_TRACE(dispatchProfile(m).member);
    DispatchHost host(dispatchProfile(m).window);
    host.conferma->setChecked(false);
    // A folder where the log file should be.
    ASSERT_TRUE(QDir().mkpath(host.fake.services->paths.forWriting(kExecutedSignalsLog)));
    EXPECT_EQ(host.run(automatic(m), host.order(QStringLiteral("FXRefco"), false)),
              DispatchEnd::HandedOver);
    EXPECT_EQ(host.run(automatic(m), host.order(QStringLiteral("Jtrader"), true)),
              DispatchEnd::HandedOver);
    EXPECT_EQ(host.fake.shell->started.size(), 1);
    EXPECT_EQ(host.fake.desktop->typed().last(), u"2");
    EXPECT_TRUE(host.fake.dialogs->shown().isEmpty());
  }
}

// A window of another program comes over the Strategy Runner window's Buy button while the
// client's order types its quantity. The run raises its window above it and clicks, and the
// order is logged; over a window that stays on top, the Buy is never clicked: the order is not
// handed over, it is logged as not complete (its cancel-all and quantity went), and the user is
// told which click lay under another window and what had been done.
TEST(CoveredPoint, RaisesItsWindowOrFailsAndLogsNothing) {
  for (bool staysOnTop : {false, true}) {
    for (bool automaticMember : {true, false}) {
      SCOPED_TRACE(staysOnTop ? "stays on top" : "can be covered");
      DispatchHost host(ReceiverWindow::TSClient);
      host.conferma->setChecked(false);
      bool covered = false;
      host.onEvents = [&] {
        if (covered || !host.fake.desktop->typed().contains(QStringLiteral("2"))) return;
        covered = true;
        // The Buy button is the order window's second point, at 120,52 on the screen.
        host.fake.desktop->addCover(QStringLiteral("Attenzione"), QRect(115, 45, 40, 20),
                                    staysOnTop);
      };
      // A signal's order is automatic work; a press's is not.
      std::optional<Dialogs::AutomaticWork> signal;
      if (automaticMember) signal.emplace(*host.fake.dialogs);
      const DispatchEnd end =
          host.run(automaticMember, host.order(QStringLiteral("Strategy Runner"), true));
      const QStringList input = host.fake.desktop->inputTrace();
      const qsizetype typed = input.indexOf(QStringLiteral("keys \"2\""));
      ASSERT_GE(typed, 0) << input.join(u'\n').toStdString();
      if (!staysOnTop) {
        EXPECT_EQ(end, DispatchEnd::HandedOver);
        EXPECT_EQ(input.mid(typed + 1), QStringList({"move 120,52", "raise 2", "click"}));
        EXPECT_EQ(host.log().size(), 1);
        EXPECT_TRUE(host.fake.dialogs->texts().isEmpty());
        continue;
      }
      EXPECT_EQ(end, DispatchEnd::NotHandedOver);
      EXPECT_EQ(input.mid(typed + 1), QStringList({"move 120,52", "raise 2"}));
      const QStringList log = host.log();
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains(QStringLiteral(
          " - NON COMPLETATO: finestra 'ES 03-27 Globex': clic del mouse su pulsante Buy (coppia "
          "2) nel punto 120,52, coperto da un'altra finestra; già fatto sulla piattaforma: ")))
          << log[0].toStdString();
      EXPECT_TRUE(log[0].endsWith(QStringLiteral("; non premuto: pulsante Buy (coppia 2)")))
          << log[0].toStdString();
      const QStringList shown = host.fake.dialogs->texts();
      ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
      for (const char* line :
           {"Passo non riuscito: finestra \"ES 03-27 Globex\": clic del mouse su pulsante Buy "
            "(coppia 2) nel punto 120,52, coperto da un'altra finestra\n",
            "\n- scritto \"2\"\n",
            "\nNon è stato premuto: pulsante Buy (coppia 2), quindi l'ordine non è stato "
            "inviato.\n"})
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(line))) << shown[0].toStdString();
      // Told once the run has given the desktop back, beneath other programs' windows.
      EXPECT_TRUE(host.fake.dialogs->shown()[0].beneath);
      EXPECT_EQ(host.fake.dialogs->notices().size(), automaticMember ? 1 : 0);
    }
  }
}

// The window closed while the dispatch waits (its delay, its question): nothing is placed.
TEST(Closing, TheWindowClosedWhileTheDispatchWaits) {
  {
    DispatchHost host(ReceiverWindow::TSClient);
    DispatchOrder o = host.order(QStringLiteral("FXRefco"), true);
    o.delay = QStringLiteral("2");
    host.duringNextEvents([&] { host.widget.reset(); });
    EXPECT_EQ(host.dispatcher->eseguo(o), DispatchEnd::Closed);
  }
  for (ReceiverWindow window : {ReceiverWindow::Web, ReceiverWindow::TSClient}) {
    DispatchHost host(window);
    host.fake.dialogs->answerYesNo(kAnswerYes);
    host.fake.dialogs->observer = [&](const QString&) { host.widget.reset(); };
    EXPECT_EQ(host.dispatcher->eseguomanu(host.order(QStringLiteral("FXRefco"), true)),
              DispatchEnd::Closed);
    EXPECT_TRUE(host.fake.shell->started.isEmpty());
    EXPECT_TRUE(host.log().isEmpty());
  }
}

struct ClosedWhileQueuedCase {
  const char* name;
  const char* tol;
  bool startFails;     // the macro player cannot be started
  int logLines;        // in the executed-signals log afterwards
  const char* notice;  // how the notice told begins; none when empty
};

class ClosedWhileQueued : public ::testing::TestWithParam<ClosedWhileQueuedCase> {};

// An order queued behind another process's hold of the desktop, and its window closed
// meanwhile (the dispatcher with it): when the turn comes the order is placed, its log line
// written as for an open window, and a failure told in a notice, since no window is left to
// show a box over or a board to list it on.
TEST_P(ClosedWhileQueued, IsPlacedAndLoggedWhenTheTurnComes) {
  const ClosedWhileQueuedCase& c = GetParam();
  DispatchHost host(ReceiverWindow::TSClient);
  host.conferma->setChecked(false);
  host.fake.shell->succeed = !c.startFails;
  FileTurns other(host.dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  EXPECT_EQ(host.dispatcher->eseguo(host.order(QString::fromUtf8(c.tol), true)),
            DispatchEnd::Queued);
  host.widget.reset();
  host.fake.dialogs->setWindowOnScreen(false);
  other.give(Shared::Desktop);
  ASSERT_TRUE(vendolin::test::runEventsUntil(
      [&] { return host.fake.services->handOvers.pending() == 0; }, 5000));
  EXPECT_EQ(host.log().size(), c.logLines) << host.log().join(u'\n').toStdString();
  EXPECT_TRUE(host.fake.dialogs->boxes().isEmpty())
      << host.fake.dialogs->texts().join(u'\n').toStdString();
  const QStringList notices = host.fake.dialogs->notices();
  if (QString::fromUtf8(c.notice).isEmpty()) {
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
  } else {
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QString::fromUtf8(c.notice))) << notices[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Closing, ClosedWhileQueued,
                         ::testing::Values(ClosedWhileQueuedCase{"Driver", "Jtrader", false, 1, ""},
                                           ClosedWhileQueuedCase{"Macro", "FXRefco", false, 1, ""},
                                           ClosedWhileQueuedCase{"MacroNotStarted", "FXRefco", true,
                                                                 0,
                                                                 "Impossibile avviare la macro"}),
                         vendolin::test::ByName());

}  // namespace
}  // namespace vendolin::receivers
