#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "drivers/driverqueue.h"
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
      queue.run(asked, FailedStep::Skip, typeQuantity, [&](const DriverOutcome& o) {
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
      order("ES(1)", 2), FailedStep::Skip,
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
    asked += queue.run(order("NQ(1)", 5), FailedStep::Skip, typeQuantity, note) ? 0 : 1;
    asked += queue.run(order("YM(1)", 7), FailedStep::Skip, typeQuantity, note) ? 0 : 1;
    EXPECT_EQ(queue.waiting(), 2);
  });
  const std::optional<DriverOutcome> first =
      queue.run(order("ES(1)", 3), FailedStep::Skip, typeQuantity, note);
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
  EXPECT_FALSE(queue.run({}, FailedStep::Skip, [](DriverContext&) { return false; })->done);
  // A failing step under Skip lets the run go on, but it did not do all it was asked.
  bool reachedEnd = false;
  const DriverOutcome o = *queue.run({}, FailedStep::Skip, [&](DriverContext& c) {
    c.minimize(kNoWindow);
    reachedEnd = true;
    return true;
  });
  EXPECT_TRUE(reachedEnd);
  EXPECT_FALSE(o.done);
  EXPECT_EQ(o.failures, QStringList({"minimize"}));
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
    const std::optional<DriverOutcome> o =
        queue.run(order("NQ(1)", 4), FailedStep::Skip, typeQuantity);
    signalRan = o && o->done;
    ranWhileBoxOpen = fake.dialogs->openBoxes();
    fake.dialogs->answerOpenBox();
  });
  const std::optional<DriverOutcome> press =
      queue.run(order("ES(1)", 2), FailedStep::Skip, typeQuantity);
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
  EXPECT_FALSE(queue.run(order("ES(1)", 1), FailedStep::Skip, typeQuantity, note));
  EXPECT_FALSE(queue.run(order("NQ(1)", 2), FailedStep::Skip, typeQuantity, note));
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
  EXPECT_FALSE(queue.run(order("ES(1)", 3), FailedStep::Skip, typeQuantity, note));
  EXPECT_FALSE(queue.run(order("NQ(1)", 4), FailedStep::Skip, typeQuantity, note));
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

}  // namespace
}  // namespace vendolin
