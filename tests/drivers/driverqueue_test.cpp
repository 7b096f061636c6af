#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>

#include <gtest/gtest.h>

#include "drivers/driverqueue.h"
#include "drivers/jtrader.h"
#include "macros/macrolines.h"
#include "platform/endsignals.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

class DriverQueueTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  DriverQueue queue{*fake.services};
};

// A driver that raises the window titled by its inputs, types its quantity with events
// processed between the steps, and leaves in the inputs the text it typed.
bool typeQuantity(DriverContext& c) {
  const WindowHandle w = c.findWindow(c.inputs().simbolotoll);
  if (!w) {
    c.windowNotFound(c.inputs().simbolotoll, QStringLiteral("  non trovata !!!"));
    return false;
  }
  c.raise(w);
  c.processEvents();
  c.inputs().pezzidaeseguire = c.inputs().pezzidaeseguire.text();
  c.type(c.inputs().pezzidaeseguire.text());
  c.processEvents();
  c.pause(100);
  return true;
}

OrderInputs order(const char* title, int quantity) {
  OrderInputs in;
  in.simbolotoll = QString::fromUtf8(title);
  in.pezzidaeseguire = quantity;
  return in;
}

TEST_F(DriverQueueTest, RunWorksOnItsOwnCopyAndTellsTheOutcome) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  const OrderInputs asked = order("ES(1)", 2);
  int doneCalls = 0;
  const std::optional<DriverOutcome> outcome =
      queue.run(asked, typeQuantity, [&](const DriverOutcome& o) {
        ++doneCalls;
        EXPECT_TRUE(o.done);
      });
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->done);
  EXPECT_EQ(doneCalls, 1);
  EXPECT_FALSE(outcome->inputs.pezzidaeseguire.isNumber());  // the text typed
  EXPECT_EQ(outcome->inputs.pezzidaeseguire.text(), QStringLiteral("2"));
  EXPECT_TRUE(asked.pezzidaeseguire.isNumber());  // the caller's own inputs are untouched
  EXPECT_FALSE(queue.running());
}

// A run that goes at once is the process's too, from its asking until its asker has heard: a
// window closed in the middle of it (its events run) leaves the rest to the process.
TEST_F(DriverQueueTest, ARunHoldsItsProcessUntilItsAskerHasHeard) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  const HandOvers& handOvers = fake.services->handOvers;
  int heldWhileRunning = 0;
  int heldWhenTold = 0;
  queue.run(
      order("ES(1)", 2),
      [&](DriverContext& c) {
        heldWhileRunning = handOvers.pending();
        return typeQuantity(c);
      },
      [&](const DriverOutcome&) { heldWhenTold = handOvers.pending(); });
  EXPECT_EQ(heldWhileRunning, 1);
  EXPECT_EQ(heldWhenTold, 1);
  EXPECT_EQ(handOvers.pending(), 0);
}

TEST_F(DriverQueueTest, ARunAskedForFromItsOwnEventsWaitsAndThenRuns) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  fake.desktop->addWindow(QStringLiteral("NQ(1)"), {0, 0});
  QStringList finished;
  auto note = [&](const DriverOutcome& o) {
    finished << QStringLiteral("%1 %2 %3")
                    .arg(o.inputs.simbolotoll, o.inputs.pezzidaeseguire.text(),
                         o.done ? QStringLiteral("done") : QStringLiteral("not done"));
  };
  // Two orders arrive through the program's own events while the first run types.
  int asked = 0;
  QTimer::singleShot(0, [&] {
    asked += queue.run(order("NQ(1)", 5), typeQuantity, note) ? 0 : 1;
    asked += queue.run(order("YM(1)", 7), typeQuantity, note) ? 0 : 1;
    EXPECT_EQ(queue.waiting(), 2);
  });
  const std::optional<DriverOutcome> first = queue.run(order("ES(1)", 3), typeQuantity, note);
  ASSERT_TRUE(first);
  EXPECT_EQ(asked, 2);  // both were queued, not run inside the first
  EXPECT_EQ(finished, QStringList({"ES(1) 3 done", "NQ(1) 5 done", "YM(1) 7 not done"}));
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({"raise 1", "keys \"3\"", "raise 2", "keys \"5\""}));
  EXPECT_EQ(fake.dialogs->texts(), QStringList({"Attenzione Finestra YM(1)  non trovata !!!"}));
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(queue.waiting(), 0);
}

TEST_F(DriverQueueTest, AnOperationThatStopsShortIsNotDone) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  EXPECT_FALSE(queue.run({}, [](DriverContext&) { return false; })->done);
  // A request to the window manager that fails lets the run go on, and it is done; a key
  // without a window ends it there.
  int reached = 0;
  const DriverOutcome o = *queue.run({}, [&](DriverContext& c) {
    c.minimize(kNoWindow);
    ++reached;
    c.sendKeys(QStringLiteral("1"));
    ++reached;
    return true;
  });
  EXPECT_EQ(reached, 1);
  EXPECT_FALSE(o.done);
  EXPECT_EQ(o.failures, QStringList({"minimize", "keys 1"}));
}

// A run from a press that fails shows its box once it has given the desktop back and the queue
// is free: left open, it holds no order asked for meanwhile, which runs at once.
TEST_F(DriverQueueTest, AFailureBoxLeftOpenHoldsNoOtherRun) {
  fake.desktop->addWindow(QStringLiteral("NQ(1)"), {0, 0});
  fake.dialogs->holdBoxes(5000);
  bool signalRan = false;
  std::optional<qint64> ranWhileBoxOpen;
  QTimer::singleShot(0, [&] {
    // The box of the press is open now; a signal asks for its order.
    EXPECT_EQ(fake.dialogs->openBoxes(), 1);
    EXPECT_FALSE(queue.running());
    EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
    Dialogs::AutomaticWork signal(*fake.dialogs);
    const std::optional<DriverOutcome> o = queue.run(order("NQ(1)", 4), typeQuantity);
    signalRan = o && o->done;
    ranWhileBoxOpen = fake.dialogs->openBoxes();
    fake.dialogs->answerOpenBox();
  });
  const std::optional<DriverOutcome> press = queue.run(order("ES(1)", 2), typeQuantity);
  ASSERT_TRUE(press);
  EXPECT_FALSE(press->done);
  EXPECT_TRUE(signalRan);
  EXPECT_EQ(ranWhileBoxOpen, 1);
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"raise 1", "keys \"4\""}));
  EXPECT_EQ(fake.dialogs->texts(), QStringList({"Attenzione Finestra ES(1)  non trovata !!!"}));
}

// While another process holds the desktop, runs wait for it, the window's own events going on
// meanwhile; once it is given back they run in the order asked, and each asker hears of its own.
TEST_F(DriverQueueTest, RunsWaitForTheDesktopThatAnotherProcessHolds) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  fake.desktop->addWindow(QStringLiteral("NQ(1)"), {0, 0});
  FileTurns other(dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  QStringList finished;
  auto note = [&](const DriverOutcome& o) {
    finished << o.inputs.simbolotoll + (o.done ? QStringLiteral(" done") : QStringLiteral(" not"));
  };
  EXPECT_FALSE(queue.run(order("ES(1)", 1), typeQuantity, note));
  EXPECT_FALSE(queue.run(order("NQ(1)", 2), typeQuantity, note));
  EXPECT_TRUE(queue.waitingForTurn());
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  QTest::qWait(300);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  other.give(Shared::Desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 5000));
  EXPECT_EQ(finished, QStringList({"ES(1) done", "NQ(1) done"}));
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({"raise 1", "keys \"1\"", "raise 2", "keys \"2\""}));
  EXPECT_FALSE(queue.waitingForTurn());
  // The desktop is free again for the other process.
  EXPECT_TRUE(other.tryTake(Shared::Desktop));
  other.give(Shared::Desktop);
}

// A run that waits for the desktop is handed over to the process: while it waits the process
// is held (named for the user should it end first). Its window closes meanwhile: the run still
// goes on its own inputs when the turn comes, its asker's `done` hears how it went, and what it
// tells is a notice, since a box would stand over no window.
TEST_F(DriverQueueTest, ARunWhoseWindowClosedWhileItWaitedGoesAndTellsInANotice) {
  fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
  FileTurns other(dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  QStringList finished;
  auto note = [&](const DriverOutcome& o) {
    finished << o.inputs.simbolotoll + (o.done ? QStringLiteral(" done") : QStringLiteral(" not"));
  };
  EXPECT_FALSE(queue.run(order("ES(1)", 3), typeQuantity, note));
  EXPECT_FALSE(queue.run(order("NQ(1)", 4), typeQuantity, note));
  EXPECT_EQ(fake.services->handOvers.pendingWork(),
            QStringList({"l'ordine per \"ES(1)\" in attesa del proprio turno",
                         "l'ordine per \"NQ(1)\" in attesa del proprio turno"}));
  fake.dialogs->setWindowOnScreen(false);  // the window that asked has closed
  other.give(Shared::Desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 5000));
  EXPECT_EQ(finished, QStringList({"ES(1) done", "NQ(1) not"}));
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"raise 1", "keys \"3\""}));
  EXPECT_TRUE(fake.dialogs->boxes().isEmpty());
  EXPECT_EQ(fake.dialogs->notices(), QStringList({"Attenzione Finestra NQ(1)  non trovata !!!"}));
  EXPECT_EQ(fake.services->handOvers.pending(), 0);
}

// What the user reads of orders that wait, with no window of their process on the screen, for
// the desktop another holds, and once they are given up: one or several, the holder known or
// not, times in seconds or whole minutes.
TEST(UnseenWaitTextTest, NamesTheOrdersTheHolderAndTheTimes) {
  struct Case {
    QStringList runs;
    QString holder;
    int waitedMs;
    int limitMs;
    const char* told;
    const char* givenUp;
  };
  const QString tsclient = QStringLiteral("la finestra TSClient del programma (processo 12)");
  const Case cases[] = {
      {{QStringLiteral("l'ordine per \"ES\"")}, tsclient, 3200, 120'000,
       "Nessuna finestra aperta: l'ordine per \"ES\" aspetta il desktop da 4 secondi; lo tiene "
       "la finestra TSClient del programma (processo 12). Partirà appena il desktop sarà "
       "libero; se non lo sarà entro 2 minuti, sarà annullato.",
       "Annullato, non eseguito: l'ordine per \"ES\" ha aspettato il desktop per 2 minuti "
       "senza averlo; lo tiene la finestra TSClient del programma (processo 12)."},
      {{QStringLiteral("l'ordine per \"ES\""), QStringLiteral("un'operazione sulla piattaforma")},
       QString(), 1000, 60'000,
       "Nessuna finestra aperta: l'ordine per \"ES\", un'operazione sulla piattaforma "
       "aspettano il desktop da 1 secondo; lo tiene un'altra finestra o un altro programma. "
       "Partiranno appena il desktop sarà libero; se non lo sarà entro 1 minuto, saranno "
       "annullati.",
       "Annullati, non eseguiti: l'ordine per \"ES\", un'operazione sulla piattaforma hanno "
       "aspettato il desktop per 1 minuto senza averlo; lo tiene un'altra finestra o un altro "
       "programma."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unseenWaitText(c.runs, c.holder, c.waitedMs, c.limitMs), QString::fromUtf8(c.told));
    EXPECT_EQ(givenUpWaitText(c.runs, c.holder, c.limitMs), QString::fromUtf8(c.givenUp));
  }
}

// The queue with a desktop that can be had twice: its runs go on a thread of their own, on a
// recording desktop of their own (`away`), at the system clock's pace.
class DriverQueueAwayTest : public ::testing::Test {
 protected:
  DriverQueueAwayTest() {
    auto own = std::make_unique<test::RecordingDesktop>();
    away = own.get();
    fake.desktop->setForAnotherThread(std::move(own));
    fake.services->clock = std::make_unique<SystemClock>();
    away->addWindow(QStringLiteral("ES(1)"), {0, 0});
    away->addWindow(QStringLiteral("NQ(1)"), {0, 0});
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  test::RecordingDesktop* away = nullptr;
  // The process's queue, which macro starts go through too.
  DriverQueue& queue = DriverQueue::of(*fake.services);
};

// A run's steps go on the queue's own thread, on its own desktop; the asker hears on the
// window's thread, and a caller whose run went at once gets its outcome as before.
TEST_F(DriverQueueAwayTest, TheStepsGoOnAThreadOfTheirOwnAndTheAskerHearsOnItsOwn) {
  QThread* window = QThread::currentThread();
  QThread* steps = nullptr;
  QThread* heard = nullptr;
  const std::optional<DriverOutcome> outcome = queue.run(
      order("ES(1)", 2),
      [&](DriverContext& c) {
        steps = QThread::currentThread();
        return typeQuantity(c);
      },
      [&](const DriverOutcome&) { heard = QThread::currentThread(); });
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->done);
  EXPECT_NE(steps, window);
  EXPECT_EQ(heard, window);
  EXPECT_EQ(away->inputTrace(), QStringList({"raise 1", "keys \"2\""}));
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());  // the window's desktop is not driven
  EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
}

// While a run waits (here for a window its key opens, which never comes), the window's user
// opens a question, and leaves it open. The run goes on to its end all the same, and gives the
// desktop back at once: another process takes it while the question is still open, and the
// asker hears of the run then too.
TEST_F(DriverQueueAwayTest, AQuestionOpenedDuringARunHoldsNeitherTheRunNorTheDesktop) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kDriverWindowWait), "0.5");
  fake.dialogs->holdBoxes(10000);
  FileTurns other(dir.path());
  std::optional<bool> heard;
  bool otherTookTheDesktop = false;
  QTimer::singleShot(100, [&] {
    // The press's question, while the run waits.
    EXPECT_TRUE(queue.running());
    fake.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?"));
  });
  // Inside the question, until the other process has had the desktop and the run was heard;
  // then the boxes open are answered, the newest first.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!otherTookTheDesktop && other.tryTake(Shared::Desktop)) {
      otherTookTheDesktop = true;
      other.give(Shared::Desktop);
    }
    if (!otherTookTheDesktop || !heard) return;
    if (fake.dialogs->openBoxes() == 0)
      look.stop();
    else
      fake.dialogs->answerOpenBox();
  });
  fake.dialogs->observer = [&](const QString& shown) {
    if (shown.startsWith(u"question")) look.start(10);
  };
  QElapsedTimer took;
  took.start();
  const std::optional<DriverOutcome> outcome = queue.run(
      order("ES(1)", 1),
      [](DriverContext& c) {
        c.raise(c.findWindow(QStringLiteral("ES(1)")));
        if (c.waitForWindow(QStringLiteral("Trade (1)")) == kNoWindow) {
          c.windowNotFound(QStringLiteral("Trade (1)"), QStringLiteral("  non trovata !!!"));
          return false;
        }
        return true;
      },
      [&](const DriverOutcome& o) { heard = o.done; });
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->done);
  EXPECT_TRUE(otherTookTheDesktop);
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  EXPECT_LT(took.elapsed(), 5000);
  // The run's message came once the question was answered (the box holds its asker), beneath
  // other programs' windows.
  ASSERT_EQ(fake.dialogs->shown().size(), 2);
  EXPECT_EQ(fake.dialogs->shown()[1].text, u"Attenzione Finestra Trade (1)  non trovata !!!");
  EXPECT_TRUE(fake.dialogs->shown()[1].beneath);
}

// A run of several steps on "ES(1)": raised, "1" typed (then `typedFirst` is set), and "2" and
// "3" each after a pause.
DriverOperation typeOneTwoThree(std::atomic<bool>& typedFirst) {
  return [&typedFirst](DriverContext& c) {
    c.raise(c.findWindow(QStringLiteral("ES(1)")));
    c.type(QStringLiteral("1"));
    typedFirst = true;
    for (const char* more : {"2", "3"}) {
      c.pause(800);
      c.type(QString::fromLatin1(more));
    }
    return true;
  };
}

// The program ends in the middle of a run of several steps: asked to end (what `main` does once
// an end signal has ended the event loop), the run ends before its next step, and what the
// process names on the error output tells it apart from a run that had not started.
TEST_F(DriverQueueAwayTest, ARunAskedToEndStopsBeforeItsNextStep) {
  std::atomic<bool> typedFirst{false};
  QStringList pendingWhenStopped;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!typedFirst || !pendingWhenStopped.isEmpty()) return;
    // A run asked for meanwhile waits; then the end comes.
    EXPECT_FALSE(queue.run(order("NQ(1)", 5), typeQuantity));
    queue.stop();
    pendingWhenStopped = fake.services->handOvers.pendingWork();
  });
  look.start(5);
  const std::optional<DriverOutcome> outcome =
      queue.run(order("ES(1)", 1), typeOneTwoThree(typedFirst));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->done);
  EXPECT_EQ(outcome->failures, QStringList({"stopped"}));
  EXPECT_EQ(away->inputTrace(), QStringList({"raise 1", "keys \"1\""}));
  EXPECT_EQ(pendingWhenStopped,
            QStringList({interruptedRunText(order("ES(1)", 1)), waitingRunText(order("NQ(1)", 5))}));
  EXPECT_TRUE(interruptedRunText(order("ES(1)", 1)).startsWith(u"interrotto a metà: "));
  EXPECT_TRUE(interruptedRunText({}).startsWith(u"interrotta a metà: "));
  // Nothing is told of a run the program ended, and the one waiting does not start.
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  QTest::qWait(100);
  EXPECT_EQ(away->inputTrace().size(), 2);
  EXPECT_EQ(queue.waiting(), 1);
}

// The same with a real end signal in the middle of the run, in a process of its own (which stays
// ending): the run stops before its next step as soon as the signal comes, before the window
// process's end has asked it to (DriverQueue::stopFor, which names it as interrupted then).
TEST(DriverQueueDeathTest, AnEndSignalStopsARunBeforeItsNextStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTimer::singleShot(10000, [] { std::_Exit(2); });
        closeWindowsOnEndSignals();
        test::TempDir dir;
        test::FakeServices fake(dir.path());
        auto own = std::make_unique<test::RecordingDesktop>();
        test::RecordingDesktop* away = own.get();
        fake.desktop->setForAnotherThread(std::move(own));
        fake.services->clock = std::make_unique<SystemClock>();
        away->addWindow(QStringLiteral("ES(1)"), {0, 0});
        DriverQueue& queue = DriverQueue::of(*fake.services);
        std::atomic<bool> typedFirst{false};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
          if (!typedFirst) return;
          look.stop();
          std::raise(SIGTERM);
        });
        look.start(5);
        // The signal ends the event loop the asker waits in, as it ends the window's.
        const std::optional<DriverOutcome> outcome =
            queue.run(order("ES(1)", 1), typeOneTwoThree(typedFirst));
        DriverQueue::stopFor(*fake.services);
        const QStringList pending = fake.services->handOvers.pendingWork();
        QThread::msleep(1500);  // the run's first pause is over
        const bool stopped =
            !outcome && endSignalReceived() &&
            away->inputTrace() == QStringList({"raise 1", "keys \"1\""}) &&
            pending == QStringList({interruptedRunText(order("ES(1)", 1))});
        std::_Exit(stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Macro starts go through the same queue, on the window's thread, in the order asked for with
// the runs: a start asked for during a run goes after it, and a run asked for after the start
// after the start.
TEST_F(DriverQueueAwayTest, MacroStartsKeepTheirOrderWithTheRuns) {
  QStringList went;
  MacroBuild build;
  build[MacroLine::Buy].state = MacroBuild::State::Ready;
  build[MacroLine::Buy].text = QStringLiteral("Meproc.exe /MXEbuy.mxe");
  QThread* startedOn = nullptr;
  fake.shell->observer = [&](const QString& line) {
    startedOn = QThread::currentThread();
    went << line;
  };
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(queue.running());
    EXPECT_FALSE(startMacroInTurn(*fake.services, build, MacroLine::Buy, [&](const MacroStart& s) {
      went << (s.started ? "started" : "not");
    }));
    EXPECT_FALSE(queue.run(order("NQ(1)", 5), typeQuantity,
                           [&](const DriverOutcome& o) { went << o.inputs.simbolotoll; }));
  });
  queue.run(order("ES(1)", 3), typeQuantity,
            [&](const DriverOutcome& o) { went << o.inputs.simbolotoll; });
  EXPECT_EQ(went, QStringList({"start \"Meproc.exe /MXEbuy.mxe\"", "ES(1)", "started", "NQ(1)"}));
  EXPECT_EQ(startedOn, QThread::currentThread());
  EXPECT_EQ(away->inputTrace(), QStringList({"raise 1", "keys \"3\"", "raise 2", "keys \"5\""}));
}

// JTrader's refusal of a key that is no function key is told once the run has ended, as every
// message of a run: its box comes up in the desktop's turn, which goes back once it is shown.
TEST_F(DriverQueueTest, AJTraderRefusalIsToldOnceTheDesktopIsGivenBack) {
  std::optional<bool> heldWhenTold;
  fake.dialogs->observer = [&](const QString&) {
    heldWhenTold = fake.services->turns->held(Shared::Desktop);
  };
  OrderInputs in;
  in.simbolotoll = QStringLiteral("ESZ6");
  in.contratti = 1.0;
  EXPECT_FALSE(
      runJTrader(*fake.services, jtraderProfile(JTraderWindow::Web), JTraderOrder::Buy, in));
  ASSERT_TRUE(heldWhenTold);
  EXPECT_TRUE(*heldWhenTold);
  EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
  EXPECT_TRUE(fake.dialogs->texts().value(0).startsWith(
      QStringLiteral("Attenzione: il tasto funzione di JTrader \"ESZ6\" non è valido")));
  EXPECT_TRUE(fake.dialogs->shown().value(0).beneath);
}

// What a run's asker opens in its `done` (a failure told there) is told of a run that has ended
// too: it comes up beneath other programs' windows, as the run's own messages do, and in the
// desktop's turn, which it gives back once it is shown; a box asked for by the caller
// afterwards, outside the queue, is on top as every other.
TEST_F(DriverQueueTest, WhatADoneOpensComesUpBeneathOtherProgramsInTheDesktopsTurn) {
  std::optional<bool> heldWhenShown;
  fake.dialogs->observer = [&](const QString&) {
    if (!heldWhenShown) heldWhenShown = fake.services->turns->held(Shared::Desktop);
  };
  queue.run(order("ES(1)", 1), typeQuantity, [&](const DriverOutcome& o) {
    fake.dialogs->message(o.reasons.join(u' '));
    fake.dialogs->notice(QStringLiteral("ordini"), QStringLiteral("non eseguito"));
  });
  fake.dialogs->message(QStringLiteral("dopo"));
  ASSERT_EQ(fake.dialogs->shown().size(), 4);
  EXPECT_EQ(fake.dialogs->shown()[0].text, windowNotFoundReason(QStringLiteral("ES(1)")));
  EXPECT_EQ(fake.dialogs->shown()[1].kind, u"notice");
  EXPECT_EQ(fake.dialogs->shown()[2].text, u"Attenzione Finestra ES(1)  non trovata !!!");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fake.dialogs->shown()[i].beneath) << i;
  EXPECT_FALSE(fake.dialogs->shown()[3].beneath);
  ASSERT_TRUE(heldWhenShown);
  EXPECT_TRUE(*heldWhenShown);
  EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
  EXPECT_FALSE(queue.running());
}

// A failure box is left open beneath other programs; then another process's run raises its
// platform window over it. While that process holds the desktop the box stays where it is;
// once the desktop is free it is raised again, once, and left alone while it is on top.
TEST_F(DriverQueueTest, ABoxLeftBeneathAPlatformWindowComesUpAgainOnceTheDesktopIsFree) {
  const WindowHandle box = fake.desktop->addWindow(QStringLiteral("Vendolin"), {400, 300});
  fake.dialogs->setBoxesBeneath({box});
  EXPECT_FALSE(queue.run(order("ES(1)", 1), typeQuantity)->done);
  ASSERT_EQ(fake.dialogs->boxes().size(), 1);
  FileTurns other(dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  fake.desktop->addCover(QStringLiteral("Platform"), QRect(300, 200, 400, 300));
  fake.desktop->clearTrace();
  const QString raised = QStringLiteral("raise %1").arg(box);
  QTest::qWait(700);
  EXPECT_FALSE(fake.desktop->inputTrace().contains(raised)) << fake.desktop->trace().join(u'\n').toStdString();
  other.give(Shared::Desktop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.desktop->inputTrace().contains(raised); }, 3000));
  QTest::qWait(700);
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({raised}));
  EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
  EXPECT_TRUE(other.tryTake(Shared::Desktop));
  other.give(Shared::Desktop);
  fake.dialogs->setBoxesBeneath({});
}

// A run fails and gives the desktop back; another process, which waited for it, takes it at
// once and drives its platform window. The failure's box does not come up then (it would take
// the keyboard from that window) but once the other process has given the desktop back; the
// window's events go on meanwhile, and the box holds the desktop only until it is on the screen.
TEST_F(DriverQueueTest, AFailureBoxComesUpOnlyOnceAnotherProcesssRunHasEnded) {
  FileTurns other(dir.path());
  bool otherHad = false;
  int shownWhileOtherHeld = -1;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(10);
  const std::optional<DriverOutcome> o =
      queue.run(order("ES(1)", 1), [&](DriverContext& c) {
        // The other process asks for the desktop while this run holds it.
        EXPECT_FALSE(other.tryTake(Shared::Desktop));
        other.wait(Shared::Desktop, [&] {
          otherHad = true;
          QTimer::singleShot(300, [&] {
            shownWhileOtherHeld = static_cast<int>(fake.dialogs->shown().size());
            other.give(Shared::Desktop);
          });
        });
        return typeQuantity(c);
      });
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->done);
  EXPECT_TRUE(otherHad);
  EXPECT_EQ(shownWhileOtherHeld, 0);
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(fake.dialogs->texts(), QStringList({"Attenzione Finestra ES(1)  non trovata !!!"}));
  EXPECT_TRUE(fake.dialogs->shown().value(0).beneath);
  // Shown, the box gave the desktop back.
  EXPECT_FALSE(fake.services->turns->held(Shared::Desktop));
  EXPECT_TRUE(other.tryTake(Shared::Desktop));
  other.give(Shared::Desktop);
}

}  // namespace
}  // namespace vendolin
