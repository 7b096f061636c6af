// The desktop's turn between the processes of one data root, with real processes: the order in
// which waiting processes take it, an order that waits long for a holder that does not give it
// back, and what the processes of one data root tell once for the whole program.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sharedfiles.h"
#include "drivers/driverqueue.h"
#include "platform/turns.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

// A window's process of the program (deskturn_peer), with its own home.
class Peer {
 public:
  explicit Peer(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    process.setProcessEnvironment(env);
  }
  ~Peer() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished();
  }
  bool start(const QStringList& arguments) {
    process.start(QStringLiteral(VENDOLIN_DESKTURN_PEER), arguments);
    return process.waitForStarted();
  }
  // Its report once it has ended well; none otherwise.
  std::optional<QString> finish() {
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
      ADD_FAILURE() << "the peer ended with " << process.exitCode() << ": "
                    << process.readAllStandardError().toStdString();
      return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }
  QProcess process;
};

QStringList linesOf(const QString& text, const QString& start) {
  QStringList out;
  for (const QString& line : text.split(u'\n'))
    if (line.startsWith(start)) out.append(line.mid(start.size()));
  return out;
}

bool touch(const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }

// A window's process of the program on the fake services of the data root `root`: the
// platform's window "ES(1)" on its desktop, its board, and orders raising that window through
// the process's driver queue, as a window asks for them.
class OrderingWindow {
 public:
  explicit OrderingWindow(const QString& root) : fake(root) {
    fake.desktop->addWindow(QStringLiteral("ES(1)"), {0, 0});
    fake.services->addSettingsBoard(&window_, [this](const QString& l) { board.append(l); });
  }
  // Asks for an order: true when it waits (its outcome comes later), false when it ran at once.
  bool ask() {
    OrderInputs in;
    in.simbolotoll = QStringLiteral("ES(1)");
    return !DriverQueue::of(*fake.services)
                .run(
                    in,
                    [](DriverContext& ctx) {
                      ctx.raise(ctx.findWindow(ctx.inputs().simbolotoll));
                      return true;
                    },
                    [this](const DriverOutcome& o) { outcome = o; });
  }
  bool done() const { return outcome && outcome->done; }

  test::FakeServices fake;
  QStringList board;
  std::optional<DriverOutcome> outcome;  // once the order has been told

 private:
  QObject window_;
};

// Two processes: one with three orders queued (asked while its first runs), the other asking
// after that first: the other's order goes second, before the first process's next two.
TEST(ProcessTurnsTest, TheDesktopGoesToTheProcessesInTheOrderTheyAskedForIt) {
  test::TempDir root;
  test::TempDir home;
  const QString log = home.file(QStringLiteral("log"));
  Peer a(home.path());
  Peer b(home.path());
  ASSERT_TRUE(a.start({QStringLiteral("runs"), root.path(), QStringLiteral("A"),
                       QStringLiteral("3"), log, home.file(QStringLiteral("goA"))}));
  ASSERT_TRUE(b.start({QStringLiteral("runs"), root.path(), QStringLiteral("B"),
                       QStringLiteral("1"), log, home.file(QStringLiteral("goB"))}));
  ASSERT_TRUE(touch(home.file(QStringLiteral("goA"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 20000));
  ASSERT_TRUE(touch(home.file(QStringLiteral("goB"))));
  EXPECT_TRUE(a.finish());
  EXPECT_TRUE(b.finish());
  EXPECT_EQ(test::TempDir::read(log), QByteArray("A 1\nB 1\nA 2\nA 3\n"));
}

// One order for the desktop through `turns`, as the driver queue asks: how long it waited for
// its turn, or -1 when it never came.
qint64 orderTime(FileTurns& turns) {
  QElapsedTimer waited;
  waited.start();
  bool granted = turns.tryTake(Shared::Desktop);
  if (!granted) turns.wait(Shared::Desktop, [&granted] { granted = true; });
  if (!QTest::qWaitFor([&granted] { return granted; }, 5000)) {
    turns.cancelWait(Shared::Desktop);
    return -1;
  }
  const qint64 ms = waited.elapsed();
  turns.give(Shared::Desktop);
  return ms;
}

// A process waiting for the desktop that is stopped (SIGSTOP) keeps its ticket in the queue:
// the first order after it waits a second for it and passes it; every later order, of this
// process or another, goes at once; and the stopped process, once it goes on, still has its
// turn.
TEST(ProcessTurnsTest, AStoppedWaiterCostsOnlyTheFirstOrderAfterIt) {
  test::TempDir root;
  test::TempDir home;
  const QString log = home.file(QStringLiteral("log"));
  FileTurns mine(root.path());
  ASSERT_TRUE(mine.tryTake(Shared::Desktop));
  ASSERT_TRUE(touch(home.file(QStringLiteral("go"))));
  Peer stopped(home.path());
  ASSERT_TRUE(stopped.start({QStringLiteral("runs"), root.path(), QStringLiteral("S"),
                             QStringLiteral("1"), log, home.file(QStringLiteral("go"))}));
  const QByteArray queueFile = QFile::encodeName(
      turnsFolderOf(root.path()) + QStringLiteral("/desktop.queue"));
  const auto ticketHeld = [&queueFile] {
    const int queue = ::open(queueFile.constData(), O_RDONLY | O_CLOEXEC);
    if (queue < 0) return false;
    const bool held = byteLockedElsewhere(queue, 1, 0) >= 0;
    ::close(queue);
    return held;
  };
  ASSERT_TRUE(QTest::qWaitFor(ticketHeld, 20000));
  const pid_t pid = static_cast<pid_t>(stopped.process.processId());
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  mine.give(Shared::Desktop);

  EXPECT_GE(orderTime(mine), FileTurns::kPassStuckWaiterMs);
  // Well below the second a waiter ahead is given.
  constexpr qint64 kAtOnceMs = 700;
  for (int i = 0; i < 3; ++i) {
    const qint64 ms = orderTime(mine);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, kAtOnceMs) << "order " << i + 2;
  }
  {
    FileTurns another(root.path());
    const qint64 ms = orderTime(another);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, kAtOnceMs);
  }
  EXPECT_FALSE(QFile::exists(log));

  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  EXPECT_TRUE(stopped.finish());
  EXPECT_EQ(test::TempDir::read(log), QByteArray("S 1\n"));
  const qint64 ms = orderTime(mine);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, kAtOnceMs);
}

struct StoppedHolderCase {
  const char* name;
  bool window;         // a window's process of the program, else another program (flock)
  const char* holder;  // how the board names it, before its process number
};

class StoppedHolderTest : public ::testing::TestWithParam<StoppedHolderCase> {};

// A process that holds the desktop and is stopped (SIGSTOP): an order waiting for it is told
// on its window's board within 5 s, naming the holder, and goes once the holder has gone.
TEST_P(StoppedHolderTest, AnOrderWaitingLongIsToldWithTheHolderAndGoesWhenItIsFree) {
  const StoppedHolderCase& c = GetParam();
  test::TempDir root;
  test::TempDir home;
  Peer holder(home.path());
  if (c.window) {
    ASSERT_TRUE(holder.start({QStringLiteral("hold"), root.path(), QStringLiteral("TSClient")}));
    ASSERT_TRUE(holder.process.waitForReadyRead(20000));
    ASSERT_EQ(holder.process.readLine(), QByteArray("held\n"));
  } else {
    ASSERT_TRUE(QDir().mkpath(turnsFolderOf(root.path())));
    holder.process.start(QStringLiteral("flock"),
                         {QStringLiteral("--exclusive"), QStringLiteral("--close"),
                          turnsFolderOf(root.path()) + QStringLiteral("/desktop.lock"),
                          QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(holder.process.waitForStarted());
    QTest::qWait(300);
  }
  const qint64 pid = holder.process.processId();
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);

  OrderingWindow w(root.path());
  const QStringList& board = w.board;
  QElapsedTimer waited;
  waited.start();
  EXPECT_TRUE(w.ask());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !board.isEmpty(); }, 5000));
  EXPECT_LT(waited.elapsed(), 5000);
  ASSERT_EQ(board.size(), 1);
  EXPECT_TRUE(board[0].endsWith(
      QStringLiteral("  Ordine in attesa del desktop da 3 secondi; lo tiene %1 (processo %2): "
                     "partirà appena sarà libero.")
          .arg(QString::fromUtf8(c.holder))
          .arg(pid)))
      << board[0].toStdString();
  QTest::qWait(500);
  EXPECT_FALSE(w.outcome);
  EXPECT_TRUE(w.fake.desktop->inputTrace().isEmpty());

  holder.process.kill();  // a stopped process ends too, and the system gives its lock back
  ASSERT_TRUE(holder.process.waitForFinished());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.done(); }, 5000));
  EXPECT_EQ(w.fake.desktop->inputTrace(), QStringList({"raise 1"}));
  EXPECT_EQ(board.size(), 1);  // told once
}

INSTANTIATE_TEST_SUITE_P(Holders, StoppedHolderTest,
                         ::testing::Values(StoppedHolderCase{"WindowOfTheProgram", true,
                                                             "la finestra TSClient del programma"},
                                           StoppedHolderCase{"OtherProgram", false,
                                                             "il programma \"flock\""}),
                         test::ByName());

// ".turns" opened to others while another process holds the desktop there: this process's
// order takes the desktop neither in ".turns-fallback" nor anywhere else while the holder holds
// it, and goes once the holder has gone (the lock then kept in the fallback, as told).
TEST(ProcessTurnsTest, AnOrderWaitsForTheHolderWhenTheTurnsFolderIsOpenedToOthersMeanwhile) {
  test::TempDir root;
  test::TempDir home;
  Peer holder(home.path());
  ASSERT_TRUE(holder.start({QStringLiteral("hold"), root.path(), QStringLiteral("TSClient")}));
  ASSERT_TRUE(holder.process.waitForReadyRead(20000));
  ASSERT_EQ(holder.process.readLine(), QByteArray("held\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(turnsFolderOf(root.path())).constData(), 0777), 0);

  OrderingWindow w(root.path());
  const QStringList& board = w.board;
  EXPECT_TRUE(w.ask());
  QTest::qWait(1500);
  EXPECT_FALSE(w.outcome);
  EXPECT_TRUE(w.fake.desktop->inputTrace().isEmpty());

  holder.process.kill();
  ASSERT_TRUE(holder.process.waitForFinished());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.done(); }, 5000));
  EXPECT_EQ(w.fake.desktop->inputTrace(), QStringList({"raise 1"}));
  EXPECT_TRUE(board.join(u'\n').contains(QStringLiteral("sono tenuti nella cartella")))
      << board.join(u'\n').toStdString();
}

// An order of a process whose windows have all closed, waiting for another program that holds
// the desktop, is never left to run unseen: it is told in a notice that names it and the
// holder, says how long it may still wait, and offers to drop it. Dropped, or given up once that
// time has passed (told so), it never runs, and the process holds it no more.
struct UnseenWaitCase {
  const char* name;
  bool dropped;  // the user presses the notice's button
};

class UnseenWaitTest : public ::testing::TestWithParam<UnseenWaitCase> {};

TEST_P(UnseenWaitTest, AnOrderOfAClosedWindowWaitingForTheDesktopIsToldAndGivenUp) {
  const UnseenWaitCase& c = GetParam();
  test::TempDir root;
  test::LockHolder holder;
  ASSERT_TRUE(holder.holdFile(turnsFolderOf(root.path()) + QStringLiteral("/desktop.lock")));
  OrderingWindow w(root.path());
  test::ScriptedDialogs& dialogs = *w.fake.dialogs;
  dialogs.setWindowOnScreen(false);
  DriverQueue::of(*w.fake.services).setUnseenWaitLimitMs(2000);
  const QString kind = QStringLiteral("ordini in attesa");
  ASSERT_TRUE(w.ask());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.noticeOpen(kind); }, 6000));
  const QString told = dialogs.notices().last();
  EXPECT_TRUE(told.startsWith(QStringLiteral(
      "Nessuna finestra aperta: l'ordine per \"ES(1)\" aspetta il desktop da ")))
      << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("; lo tiene il programma \"flock\" (processo ")))
      << told.toStdString();
  EXPECT_TRUE(told.endsWith(QStringLiteral(
      "Partirà appena il desktop sarà libero; se non lo sarà entro 2 secondi, sarà annullato.")))
      << told.toStdString();
  EXPECT_EQ(dialogs.offered(kind), QStringLiteral("Annulla l'ordine"));
  EXPECT_FALSE(w.outcome);

  if (c.dropped) {
    ASSERT_TRUE(dialogs.actOnOffer(kind));
    ASSERT_TRUE(w.outcome);
    EXPECT_EQ(w.outcome->reasons,
              QStringList({QStringLiteral("annullato dall'utente mentre aspettava il desktop")}));
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.outcome.has_value(); }, 5000));
    EXPECT_TRUE(dialogs.notices().last().startsWith(QStringLiteral(
        "Annullato, non eseguito: l'ordine per \"ES(1)\" ha aspettato il desktop per 2 secondi "
        "senza averlo; lo tiene il programma \"flock\" (processo ")))
        << dialogs.notices().last().toStdString();
    EXPECT_EQ(w.outcome->reasons,
              QStringList({QStringLiteral("annullato: ha aspettato il desktop per 2 secondi "
                                          "senza averlo")}));
  }
  EXPECT_FALSE(w.outcome->done);
  EXPECT_EQ(w.fake.services->handOvers.pending(), 0);
  holder.end();
  QTest::qWait(800);
  EXPECT_TRUE(w.fake.desktop->inputTrace().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, UnseenWaitTest,
                         ::testing::Values(UnseenWaitCase{"DroppedByTheUser", true},
                                           UnseenWaitCase{"GivenUpAtItsTime", false}),
                         test::ByName());

// A problem of settings.ini that two window processes find at the same moment: each window's
// board gets its line, and one notice shows it for the whole program; also where the locks are
// on the data root folder itself (neither turns folder can hold them), which is told once too.
struct PlaceCase {
  const char* name;
  bool onRoot;  // the locks on the data root folder (neither turns folder can hold them)
};

class OneNoticeTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(OneNoticeTest, OneSettingsProblemGivesOneNoticeForTheWholeProgram) {
  test::TempDir root;
  test::TempDir home;
  const bool onRoot = GetParam().onRoot;
  if (onRoot) {
    root.write(QStringLiteral(".turns"), "x");
    root.write(QStringLiteral(".turns-fallback"), "x");
  }
  root.write(QStringLiteral("settings.ini"), "[provider]\nhots=http://x\n");
  Peer a(home.path());
  Peer b(home.path());
  const QStringList args{QStringLiteral("settings"), root.path(), home.file(QStringLiteral("go"))};
  ASSERT_TRUE(a.start(args));
  ASSERT_TRUE(b.start(args));
  // Both wait for the word (each has left its mark of the round beside it).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QDir(home.path()).entryList({QStringLiteral("go.peer.*")}).size() == 2; },
      20000));
  ASSERT_TRUE(touch(home.file(QStringLiteral("go"))));
  const QString first = a.finish().value_or(QString());
  const QString second = b.finish().value_or(QString());
  const QString settingsProblem = QStringLiteral("chiave sconosciuta \"provider/hots\"");
  const QString lockProblem = QStringLiteral("sono tenuti sulla cartella dei dati");
  for (const QString& report : {first, second}) {
    const QStringList lines = linesOf(report, QStringLiteral("board: "));
    EXPECT_EQ(lines.filter(settingsProblem).size(), 1) << report.toStdString();
    EXPECT_EQ(lines.filter(lockProblem).size(), onRoot ? 1 : 0) << report.toStdString();
  }
  const QStringList notices =
      linesOf(first, QStringLiteral("notice: ")) + linesOf(second, QStringLiteral("notice: "));
  EXPECT_EQ(notices.filter(settingsProblem).size(), 1) << (first + second).toStdString();
  EXPECT_EQ(notices.filter(lockProblem).size(), onRoot ? 1 : 0) << (first + second).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, OneNoticeTest,
                         ::testing::Values(PlaceCase{"LocksInTheTurns", false},
                                           PlaceCase{"LocksOnTheDataRootFolder", true}),
                         test::ByName());

}  // namespace
}  // namespace vendolin
