// Turns on what the program's processes share: locks on files of the data root, given back by
// the holder or by the system when the holder ends.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/lockholder.h"
#include "platform/turns.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

class TurnsTest : public ::testing::Test {
 protected:
  test::TempDir root;
  // Two processes' turns on one data root (each opens the files itself, as a process does); the
  // second looks only once a minute besides its watch, so what it hears it hears from the watch.
  FileTurns first{root.path()};
  FileTurns second{root.path(), 60 * 1000};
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
  holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--close"),
                                         turnsFolderOf(root.path()) + QStringLiteral("/sms.lock"),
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

// Turns given in the order they were asked for: a holder that gives the turn back and asks
// again at once goes after the process that was waiting, which takes it; a waiter that leaves
// the queue (or ends: the system gives its ticket back) is no longer waited for.
TEST_F(TurnsTest, TheWaitersTakeTheTurnInTheOrderTheyAskedForIt) {
  FileTurns third{root.path(), 60 * 1000};
  QStringList order;
  ASSERT_TRUE(first.tryTake(Shared::Desktop));
  second.wait(Shared::Desktop, [&] { order.append(QStringLiteral("second")); });
  {
    FileTurns leaving{root.path()};
    leaving.wait(Shared::Desktop, [&] { order.append(QStringLiteral("leaving")); });
    third.wait(Shared::Desktop, [&] { order.append(QStringLiteral("third")); });
  }  // gone with its ticket
  QTest::qWait(100);
  first.give(Shared::Desktop);
  // Free now, but the second has waited for it: the first queues behind the third.
  EXPECT_FALSE(first.tryTake(Shared::Desktop));
  first.wait(Shared::Desktop, [&] { order.append(QStringLiteral("first")); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 1; }, 5000));
  second.give(Shared::Desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
  third.give(Shared::Desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
  EXPECT_EQ(order, QStringList({"second", "third", "first"}));
  first.give(Shared::Desktop);
  EXPECT_TRUE(second.tryTake(Shared::Desktop));  // nobody waits
  second.give(Shared::Desktop);
}

// A waiter ahead that leaves a free turn standing (its process stopped: a ticket held by a file
// of the test's, never taking its turn) is passed after a second, not waited for for ever.
TEST_F(TurnsTest, AWaiterAheadThatDoesNotTakeAFreeTurnIsPassed) {
  ASSERT_TRUE(first.tryTake(Shared::Desktop));  // makes the folder
  first.give(Shared::Desktop);
  const int stopped = ::open(
      QFile::encodeName(turnsFolderOf(root.path()) + QStringLiteral("/desktop.queue")).constData(),
      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(stopped, 0);
  struct flock ticket {};
  ticket.l_type = F_WRLCK;
  ticket.l_whence = SEEK_SET;
  ticket.l_start = 1;
  ticket.l_len = 1;
  ASSERT_EQ(::fcntl(stopped, F_OFD_SETLK, &ticket), 0);
  EXPECT_FALSE(second.tryTake(Shared::Desktop));  // it queues behind

  FileTurns looking{root.path()};  // looks every 200 ms
  QElapsedTimer waited;
  waited.start();
  bool granted = false;
  looking.wait(Shared::Desktop, [&] { granted = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return granted; }, 5000));
  EXPECT_GE(waited.elapsed(), FileTurns::kPassStuckWaiterMs);
  looking.give(Shared::Desktop);
  ::close(stopped);
}

// What holds a turn is named: a window's process of the program by its windows' kinds (the
// note it writes as it takes the turn), another program by its name. A wait that lasts is told
// once with it, and goes on.
TEST_F(TurnsTest, AWaitThatLastsIsToldWithWhatHoldsTheTurn) {
  first.setOwnName(QStringLiteral("TSClient"));
  ASSERT_TRUE(first.tryTake(Shared::Desktop));
  const QString pid = QString::number(::getpid());
  EXPECT_EQ(second.holder(Shared::Desktop),
            QStringLiteral("la finestra TSClient del programma (processo %1)").arg(pid));
  QStringList told;
  second.setLongWaitTeller(300, [&](Shared what, const QString& holder) {
    EXPECT_EQ(what, Shared::Desktop);
    told.append(holder);
  });
  bool granted = false;
  second.wait(Shared::Desktop, [&] { granted = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000));
  QTest::qWait(500);
  EXPECT_EQ(
      told,
      QStringList({QStringLiteral("la finestra TSClient del programma (processo %1)").arg(pid)}));
  EXPECT_FALSE(granted);
  first.give(Shared::Desktop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return granted; }, 5000));
  second.give(Shared::Desktop);
  EXPECT_EQ(second.holder(Shared::Desktop), QString());

  test::LockHolder other;
  ASSERT_TRUE(other.holdFile(turnsFolderOf(root.path()) + QStringLiteral("/desktop.lock")));
  EXPECT_TRUE(second.holder(Shared::Desktop).startsWith(QStringLiteral("il programma \"")))
      << second.holder(Shared::Desktop).toStdString();
}

// A turn kept out of its place is told by the services with the reason, on every window's board
// and in a notice, once, from the event loop.
TEST(TurnsOutOfPlace, AreToldOnTheBoardsAndInANotice) {
  test::TempDir root;
  root.write(QStringLiteral(".turns"), "notes\n");
  test::FakeServices fake(root.path());
  QObject window;
  QStringList board;
  fake.services->addSettingsBoard(&window, [&board](const QString& l) { board.append(l); });
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(fake.services->turns->tryTake(Shared::Desktop));
    fake.services->turns->give(Shared::Desktop);
  }
  EXPECT_TRUE(board.isEmpty());  // not in the middle of the take
  ASSERT_TRUE(QTest::qWaitFor([&] { return !board.isEmpty(); }, 2000));
  QTest::qWait(100);
  const QString text = QStringLiteral(
                           "I turni delle finestre (il desktop, i file condivisi) non si possono "
                           "tenere dove devono: "
                           "la cartella %1/.turns non è una cartella; sono tenuti nella cartella "
                           "%1/.turns-fallback.")
                           .arg(root.path());
  EXPECT_EQ(board, QStringList({QStringLiteral("10.00.00  ") + text}));
  EXPECT_EQ(fake.dialogs->notices(), QStringList({text}));
}

// A data root that cannot be opened, nor locked: the process works as if alone.
TEST(TurnsWithoutAFolder, EveryTurnIsTakenAtOnce) {
  FileTurns turns(QStringLiteral("/proc/vendolin-turns"));
  EXPECT_TRUE(turns.tryTake(Shared::Desktop));
  turns.give(Shared::Desktop);
  EXPECT_TRUE(turns.tryTake(Shared::Desktop));
  turns.give(Shared::Desktop);
}

// The system's list of locks names the holder of a flock, not a waiter for it, by device and
// inode; a file system showing stat another device is matched by the inode alone.
TEST(LockHolderTest, TheHolderIsFoundInTheSystemsListOfLocks) {
  const QByteArray locks =
      "1: POSIX  ADVISORY  WRITE 300 08:01:77 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 1234 08:01:77 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 999 08:01:77 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 55 00:2a:77 0 EOF\n"
      "4: OFDLCK ADVISORY  WRITE -1 08:01:88 0 0\n"
      "5: FLOCK  ADVISORY  WRITE 66 fd:03:1000 0 EOF\n";
  EXPECT_EQ(flockHolderPid(locks, makedev(8, 1), 77), 1234);
  EXPECT_EQ(flockHolderPid(locks, makedev(0, 0x2a), 77), 55);
  EXPECT_EQ(flockHolderPid(locks, makedev(8, 1), 88), 0);      // a byte-range lock
  EXPECT_EQ(flockHolderPid(locks, makedev(0, 40), 1000), 66);  // by the inode alone
  EXPECT_EQ(flockHolderPid(locks, makedev(9, 9), 77), 0);      // two holders of that inode
  EXPECT_EQ(flockHolderPid("", makedev(8, 1), 77), 0);
}

struct HolderTextCase {
  const char* name;
  LockHolderFacts facts;
  const char* text;
};

class LockHolderTextTest : public ::testing::TestWithParam<HolderTextCase> {};

TEST_P(LockHolderTextTest, NamesTheHolderAsTheUserReadsIt) {
  EXPECT_EQ(lockHolderText(GetParam().facts), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, LockHolderTextTest,
    ::testing::Values(
        HolderTextCase{"Window",
                       {12, "TSClient", true, "vendolin"},
                       "la finestra TSClient del programma (processo 12)"},
        HolderTextCase{"Windows",
                       {12, "Form1, MSServer", true, "vendolin"},
                       "le finestre Form1, MSServer del programma (processo 12)"},
        HolderTextCase{"ProgramWithoutNote",
                       {12, "", true, "vendolin"},
                       "una finestra del programma (processo 12)"},
        HolderTextCase{
            "OtherProgram", {99, "", false, "flock"}, "il programma \"flock\" (processo 99)"},
        HolderTextCase{"Unnamed", {99, "", false, ""}, "un altro programma (processo 99)"},
        HolderTextCase{"Unknown", {0, "", false, ""}, "un altro programma (non si sa quale)"}),
    test::ByName());

// A holder's note read back: its process and windows; anything else is no note.
TEST(LockHolderTest, ANoteIsReadBackOnlyWhole) {
  const std::optional<TurnNote> note =
      readTurnNote(turnNoteBytes({4321, QStringLiteral("Web_keria")}));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->pid, 4321);
  EXPECT_EQ(note->windows, QStringLiteral("Web_keria"));
  EXPECT_EQ(readTurnNote("4321\nTS\x01"
                         "Client\x1b[2J\n")
                ->windows,
            QStringLiteral("TSClient[2J"));
  for (const QByteArray& bytes : {QByteArray(), QByteArray("4321"), QByteArray("4321\nTSClient"),
                                  QByteArray("-5\nA\n"), QByteArray("x\nA\n")})
    EXPECT_FALSE(readTurnNote(bytes)) << bytes.toStdString();
}

}  // namespace
}  // namespace vendolin
