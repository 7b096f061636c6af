// Turns on what the program's processes share: locks on files of the data root, given back by
// the holder or by the system when the holder ends.
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/turns.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

class TurnsTest : public ::testing::Test {
 protected:
  test::TempDir root;
  // Two processes' turns on one data root (each opens the files itself, as a process does); the
  // second looks only once a minute besides its watch, so what it hears it hears from the watch.
  FileTurns first{FileTurns::folderOf(root.path())};
  FileTurns second{FileTurns::folderOf(root.path()), 60 * 1000};
};

TEST_F(TurnsTest, OneHolderAtATimeAndTheWaiterHearsWhenItIsGivenBack) {
  ASSERT_TRUE(first.tryTake(Shared::Desktop));
  EXPECT_TRUE(first.held(Shared::Desktop));
  EXPECT_FALSE(second.tryTake(Shared::Desktop));
  // The other thing is a turn of its own.
  EXPECT_TRUE(second.tryTake(Shared::SmsGateway));
  second.give(Shared::SmsGateway);

  bool granted = false;
  second.wait(Shared::Desktop, [&] { granted = true; });
  QTest::qWait(300);  // the waiter's events go on meanwhile
  EXPECT_FALSE(granted);
  first.give(Shared::Desktop);
  EXPECT_FALSE(first.held(Shared::Desktop));
  ASSERT_TRUE(QTest::qWaitFor([&] { return granted; }, 5000));
  EXPECT_TRUE(second.held(Shared::Desktop));
  EXPECT_FALSE(first.tryTake(Shared::Desktop));
  second.give(Shared::Desktop);
  EXPECT_TRUE(first.tryTake(Shared::Desktop));
  first.give(Shared::Desktop);
}

// Another program that holds the lock (flock(1), as a process of ours would) and is killed:
// the system gives the lock back, and the waiter takes its turn.
TEST_F(TurnsTest, AHolderThatDiesGivesItsTurnBack) {
  ASSERT_TRUE(first.tryTake(Shared::SmsGateway));  // makes the folder and the file
  first.give(Shared::SmsGateway);
  QProcess holder;
  holder.start(QStringLiteral("flock"),
               {QStringLiteral("--exclusive"), QStringLiteral("--close"),
                FileTurns::folderOf(root.path()) + QStringLiteral("/sms.lock"),
                QStringLiteral("sleep"), QStringLiteral("60")});
  ASSERT_TRUE(holder.waitForStarted());
  const auto heldElsewhere = [&] {
    if (!second.tryTake(Shared::SmsGateway)) return true;
    second.give(Shared::SmsGateway);
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(heldElsewhere, 5000));
  bool granted = false;
  second.wait(Shared::SmsGateway, [&] { granted = true; });
  QTest::qWait(200);
  EXPECT_FALSE(granted);
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished());
  EXPECT_TRUE(QTest::qWaitFor([&] { return granted; }, 5000));
  second.give(Shared::SmsGateway);
}

TEST_F(TurnsTest, AWaitGivenUpIsNeverGranted) {
  ASSERT_TRUE(first.tryTake(Shared::Desktop));
  bool granted = false;
  second.wait(Shared::Desktop, [&] { granted = true; });
  second.cancelWait(Shared::Desktop);
  first.give(Shared::Desktop);
  QTest::qWait(500);
  EXPECT_FALSE(granted);
  EXPECT_FALSE(second.held(Shared::Desktop));
  EXPECT_TRUE(second.tryTake(Shared::Desktop));
  second.give(Shared::Desktop);
}

// A data root that cannot hold the lock files: the process works as if alone.
TEST(TurnsWithoutAFolder, EveryTurnIsTakenAtOnce) {
  FileTurns turns(QStringLiteral("/proc/vendolin-turns"));
  EXPECT_TRUE(turns.tryTake(Shared::Desktop));
  turns.give(Shared::Desktop);
  EXPECT_TRUE(turns.tryTake(Shared::Desktop));
  turns.give(Shared::Desktop);
}

}  // namespace
}  // namespace vendolin
