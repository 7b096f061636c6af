// Files that windows of several processes change: the shared-file locks of the turns folder,
// held across processes, waited for a bounded time; saves of one file by two processes at once;
// settings.ini changed by two processes at once.
#include "platform/sharedfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

#include "common/settings.h"
#include "common/textrecord.h"
#include "platform/services.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/spoiltturns.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::LockHolder;
using test::TempDir;

// A process of the program's, started on a peer's work; it begins once told to.
class Peer {
 public:
  // Run as that user (a test as root).
  void runAs(uid_t uid) { test::runAs(process_, uid); }
  bool start(const QStringList& arguments) {
    process_.start(QStringLiteral(VENDOLIN_SHAREDFILE_PEER), arguments);
    if (!process_.waitForStarted()) return false;
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(30000)) return false;
    return process_.readLine() == "ready\n";
  }
  void go() {
    process_.write("\n");
    process_.waitForBytesWritten();
    process_.closeWriteChannel();
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  // How many of its steps failed; -1 when it did not end well.
  int failed() {
    if (running() && !process_.waitForFinished(120000)) return -1;
    if (process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.readAll().trimmed().toInt();
  }

 private:
  QProcess process_;
};

// Two peers started on their work, then told to begin together.
bool startTogether(Peer& a, const QStringList& first, Peer& b, const QStringList& second) {
  if (!a.start(first) || !b.start(second)) return false;
  a.go();
  b.go();
  return true;
}

class SharedFileLocksTest : public ::testing::Test {
 protected:
  TempDir root;
  const QString folder = turnsFolderOf(root.path());
  const QString file = root.file(QStringLiteral("drive_c/vendolin/vendolin_prevsignal.txt"));
  const QString lockFile = QDir(folder).filePath(SharedFileLocks::lockName(file));
};

// One holder at a time: a lock the process holds is another process's only once given back;
// a change that finds it held waits for it, and takes it as soon as it is given back.
TEST_F(SharedFileLocksTest, AChangeWaitsForTheHolderAndTakesTheLockWhenGivenBack) {
  SharedFileLocks mine(root.path());
  {
    const SharedFileLocks::Hold hold = mine.hold(file);
    ASSERT_TRUE(hold);
    EXPECT_TRUE(LockHolder::held(lockFile));
    // Another file has a lock of its own.
    const SharedFileLocks::Hold other = mine.hold(file + QStringLiteral(".other"));
    EXPECT_TRUE(other);
  }
  EXPECT_FALSE(LockHolder::held(lockFile));

  // Held by another process for 300 ms: the change waits that long, not the whole bound.
  LockHolder holder;
  ASSERT_TRUE(holder.holdFile(lockFile, 0.3));
  QElapsedTimer waited;
  waited.start();
  EXPECT_TRUE(mine.hold(file));
  EXPECT_LT(waited.elapsed(), 1900);
}

// A second hold of a lock this process holds (a fault of the caller's) is refused at once, in
// every build, as a change that did not go; the first hold keeps the lock.
TEST_F(SharedFileLocksTest, ASecondHoldInOneProcessIsRefusedAtOnce) {
  SharedFileLocks locks(root.path());
  const SharedFileLocks::Hold first = locks.hold(file);
  ASSERT_TRUE(first);
  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(locks.hold(file));
  bool ran = false;
  EXPECT_EQ(changeSharedFile(locks, file, [&ran] { return ran = true; }), SharedChange::Busy);
  EXPECT_FALSE(ran);
  EXPECT_LT(waited.elapsed(), 500);
  EXPECT_TRUE(LockHolder::held(lockFile));
}

// A holder that stops holding it (a process stopped for good): the change waits for the first
// bound, then fails; the next changes wait only the short bound, until the lock is taken
// again; once the holder has ended (the system gives its lock back) it is taken at once.
TEST_F(SharedFileLocksTest, ALockHeldTooLongFailsTheChangeAndIsThenWaitedForBriefly) {
  SharedFileLocks locks(root.path(), {600, 60});
  LockHolder holder;
  ASSERT_TRUE(holder.hold(locks, file));

  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(locks.hold(file));
  EXPECT_GE(waited.elapsed(), 600);
  waited.restart();
  EXPECT_FALSE(locks.hold(file));
  EXPECT_GE(waited.elapsed(), 60);
  EXPECT_LT(waited.elapsed(), 550);
  bool ran = false;
  EXPECT_EQ(changeSharedFile(locks, file, [&] { return ran = true; }), SharedChange::Busy);
  EXPECT_FALSE(ran);

  holder.end();
  EXPECT_TRUE(locks.hold(file));
  EXPECT_EQ(changeSharedFile(locks, file, [] { return false; }), SharedChange::Failed);
  EXPECT_EQ(changeSharedFile(locks, file, [] { return true; }), SharedChange::Done);
  // Taken again, the lock is waited for as at first.
  ASSERT_TRUE(holder.hold(locks, file));
  waited.restart();
  EXPECT_FALSE(locks.hold(file));
  EXPECT_GE(waited.elapsed(), 600);
}

// A data root that cannot be opened (nor locked): each change goes as if its process were
// alone, and that no lock can be had is told once.
TEST(SharedFileLocksWithoutAFolder, EveryChangeGoesAtOnce) {
  QStringList told;
  const int owner = 0;
  setLockPlaceTeller(&owner, [&told](const QString& text) { told.append(text); });
  SharedFileLocks locks(QStringLiteral("/proc/vendolin-turns"));
  const SharedFileLocks::Hold first = locks.hold(QStringLiteral("/proc/x"));
  EXPECT_TRUE(first);
  setLockPlaceTeller(&owner, {});
  EXPECT_EQ(told, QStringList({QStringLiteral(
                      "I turni delle finestre (il desktop, i file condivisi) non si possono "
                      "tenere dove devono: la cartella dei dati /proc/vendolin-turns non si apre "
                      "(non esiste); nessun turno si può tenere: gli ordini delle finestre e le "
                      "loro modifiche dei file condivisi possono sovrapporsi.")}));
  EXPECT_EQ(changeSharedFile(locks, QStringLiteral("/proc/y"), [] { return true; }),
            SharedChange::Done);
}

// Each file's lock file lies in the turns folder, named after the file and its whole path.
TEST(SharedFileLockNameTest, OneNameAFileInTheFolder) {
  const QString a = SharedFileLocks::lockName(QStringLiteral("/root/a/drive_c/vendolin/C_01.txt"));
  EXPECT_EQ(a, SharedFileLocks::lockName(QStringLiteral("/root/a/drive_c/vendolin/./C_01.txt")));
  EXPECT_NE(a,
            SharedFileLocks::lockName(QStringLiteral("/root/a/drive_c/vendolin/vuq04/C_01.txt")));
  EXPECT_TRUE(a.startsWith(QStringLiteral("file-C_01.txt-")));
  EXPECT_TRUE(a.endsWith(QStringLiteral(".lock")));
  const QString odd = SharedFileLocks::lockName(QStringLiteral("/x/../ é ..\n"));
  EXPECT_FALSE(odd.contains(u'/'));
  EXPECT_FALSE(odd.contains(u'\n'));
  EXPECT_FALSE(odd.contains(u' '));
}

TEST(SharedFileTextsTest, TheUserReadsWhyTheFileWasNotChangedAndWhoHoldsIt) {
  const QString file = QStringLiteral("c:\\x.txt (/r/x.txt)");
  EXPECT_EQ(sharedChangeFailureText(SharedChange::Failed, file, {}),
            QStringLiteral("impossibile scrivere il file c:\\x.txt (/r/x.txt)"));
  EXPECT_EQ(sharedChangeFailureText(SharedChange::Busy, file,
                                    QStringLiteral("il programma \"flock\" (processo 99)")),
            QStringLiteral("il file c:\\x.txt (/r/x.txt) è in uso da troppo tempo: lo tiene il "
                           "programma \"flock\" (processo 99)"));
  EXPECT_EQ(sharedChangeFailureText(SharedChange::Busy, file, {}),
            QStringLiteral("il file c:\\x.txt (/r/x.txt) è in uso da troppo tempo: lo tiene un "
                           "altro processo (non si sa quale)"));
}

// A lock held too long names its holder as the desktop's turns do: another program by its
// name, a window of the program by its kind and process.
TEST_F(SharedFileLocksTest, ALockHeldTooLongNamesItsHolder) {
  SharedFileLocks locks(root.path(), {300, 50});
  {
    LockHolder outside;
    ASSERT_TRUE(outside.hold(locks, file));
    const SharedFileLocks::Hold hold = locks.hold(file);
    EXPECT_FALSE(hold);
    EXPECT_TRUE(hold.holder().startsWith(QStringLiteral("il programma \"flock\" (processo ")))
        << hold.holder().toStdString();
  }
  SharedFileLocks window(root.path());
  window.setOwnName(QStringLiteral("Form1"));
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  std::thread other([&] {
    const SharedFileLocks::Hold hold = window.hold(file);
    held = static_cast<bool>(hold);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 5000));
  // Another thread of this process is waited for as another process would be.
  const SharedFileLocks::Hold hold = locks.hold(file);
  done = true;
  other.join();
  EXPECT_FALSE(hold);
  EXPECT_EQ(hold.holder(),
            QStringLiteral("la finestra Form1 del programma (processo %1)").arg(::getpid()));
}

// A busy shared file found by windows of two processes (each its own services) is told in one
// notice for the program and on each window's list, once until the file is free there; the
// notice goes once the file is free where it was shown.
TEST(SharedFileBusyNoticeTest, OneNoticeForTheProgramGoneOnceTheFileIsFree) {
  TempDir root;
  test::FakeServices form1(root.path());
  test::FakeServices msserver(root.path());
  const QString file = QStringLiteral("c:\\vendolin\\vendolin_prevsignal.txt");
  const QString kind = QStringLiteral("file in uso: ") + file;
  QStringList form1Lines;
  QStringList msserverLines;
  const auto to = [](QStringList& lines) {
    return [&lines](const QString& line) { lines.append(line); };
  };
  EXPECT_TRUE(form1.services->tellSharedFileBusy(file, QStringLiteral("in attesa"), to(form1Lines)));
  EXPECT_FALSE(form1.services->tellSharedFileBusy(file, QStringLiteral("in attesa"), to(form1Lines)));
  EXPECT_TRUE(
      msserver.services->tellSharedFileBusy(file, QStringLiteral("in attesa"), to(msserverLines)));
  EXPECT_EQ(form1.dialogs->notices(), QStringList{QStringLiteral("in attesa")});
  EXPECT_TRUE(msserver.dialogs->notices().isEmpty());
  EXPECT_EQ(form1Lines.size(), 1);
  EXPECT_EQ(msserverLines.size(), 1);
  EXPECT_TRUE(msserverLines[0].endsWith(QStringLiteral("in attesa")));

  form1.services->sharedFileFree(file);
  msserver.services->sharedFileFree(file);
  EXPECT_FALSE(form1.dialogs->noticeOpen(kind));
  // Held again later: told again.
  EXPECT_TRUE(msserver.services->tellSharedFileBusy(file, QStringLiteral("di nuovo"), {}));
  EXPECT_EQ(msserver.dialogs->notices(), QStringList{QStringLiteral("di nuovo")});
}

class SpoiltTurnsTest : public ::testing::TestWithParam<test::SpoiltCase> {
 protected:
  TempDir dir;
  const QString root = dir.path() + QStringLiteral("/root");
  const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
  const QString file = root + QStringLiteral("/drive_c/vendolin/vendolin_prevsignal.txt");
  QString lockName = SharedFileLocks::lockName(file);
  // Spoils the turns for the lock `name`; false when the test is skipped.
  bool spoil(const QString& name) {
    QString skip;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !QDir().mkpath(elsewhere)) return false;
    if (test::spoilTurns(root, GetParam().how, name, elsewhere, &skip)) return true;
    if (skip.isEmpty()) ADD_FAILURE() << "the turns could not be spoilt";
    return false;
  }
  // Nothing was made through a link, outside the data root.
  void expectNothingElsewhere() {
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  }
};

// Wherever the locks cannot be kept in ".turns", they are kept elsewhere in the data root (a
// folder of their own, or the data root folder itself), told once with the reason; they still
// exclude one another, and nothing is made outside the data root.
TEST_P(SpoiltTurnsTest, ALockIsKeptElsewhereInTheDataRootAndTold) {
  const test::SpoiltCase& c = GetParam();
  if (c.how == test::Spoilt::TurnsUnwritable && ::geteuid() == 0)
    GTEST_SKIP() << "root writes in any folder: the two processes' test runs as another user";
  if (!spoil(QStringLiteral("desktop.lock"))) GTEST_SKIP();
  QStringList told;
  const int owner = 0;
  setLockPlaceTeller(&owner, [&told](const QString& text) { told.append(text); });

  TurnLock mine(root, QStringLiteral("desktop.lock"));
  ASSERT_EQ(mine.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(mine.place(), c.place);
  {
    // Another process (flock(1) on the same place) finds it held.
    const QString held =
        c.place == LockPlace::Root ? root : mine.folder() + QStringLiteral("/desktop.lock");
    EXPECT_TRUE(LockHolder::held(held)) << held.toStdString();
  }
  mine.give();
  if (c.place == LockPlace::Turns) {
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
  } else {
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.why))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(c.place == LockPlace::Root
                                     ? root + QStringLiteral(" stessa")
                                     : root + QStringLiteral("/.turns-fallback")))
        << told[0].toStdString();
  }
  // Taken again, it is not told again.
  ASSERT_EQ(mine.tryTake(), TurnLock::Take::Taken);
  mine.give();
  EXPECT_LE(told.size(), 1);
  setLockPlaceTeller(&owner, {});
  expectNothingElsewhere();
}

// Two processes adding one to a number in one file, each under the file's lock, whatever the
// turns folder holds: no change is lost. Where ".turns" cannot be written in, the peers run as
// a user other than root (a test as root writes anywhere).
TEST_P(SpoiltTurnsTest, TwoProcessesChangingOneFileLoseNoChange) {
  const test::SpoiltCase& c = GetParam();
  if (!spoil(lockName)) GTEST_SKIP();
  Peer a;
  Peer b;
  if (c.how == test::Spoilt::TurnsUnwritable && ::geteuid() == 0) {
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(test::giveTree(root, test::kNobody));
    a.runAs(test::kNobody);
    b.runAs(test::kNobody);
  }
  const QStringList args{QStringLiteral("count"), file, root, QStringLiteral("300")};
  ASSERT_TRUE(startTogether(a, args, b, args));
  EXPECT_EQ(a.failed(), 0);
  EXPECT_EQ(b.failed(), 0);
  EXPECT_EQ(readFirstField(file), QStringLiteral("600"));
  EXPECT_EQ(QFile::exists(root + QStringLiteral("/.turns-fallback/") + lockName),
            c.place == LockPlace::Fallback);
  expectNothingElsewhere();
}

INSTANTIATE_TEST_SUITE_P(Turns, SpoiltTurnsTest, ::testing::ValuesIn(test::spoiltCases()),
                         test::ByName());

// Three processes changing one file back to back, 300 changes each: they take its lock in the
// order they asked for it, so a holder that asks again at once goes behind the others and no
// change finds the lock busy; none is lost.
TEST(FairSharedFileLocksTest, ThreeProcessesChangingOneFileBackToBackFindItBusyNever) {
  TempDir root;
  const QString file = root.file(QStringLiteral("drive_c/vendolin/vuq01/C_01.txt"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  Peer peers[3];
  const QStringList args{QStringLiteral("count"), file, root.path(), QStringLiteral("300")};
  for (Peer& p : peers) ASSERT_TRUE(p.start(args));
  for (Peer& p : peers) p.go();
  for (Peer& p : peers) EXPECT_EQ(p.failed(), 0);
  EXPECT_EQ(readFirstField(file), QStringLiteral("900"));
}

// The data root folder itself as the lock (neither turns folder can hold it): one lock for the
// whole process, which any of its locks takes and the last gives back; another process waits.
TEST(RootLockTest, TheDataRootFolderIsOneLockForTheWholeProcess) {
  TempDir root;
  QString skip;
  ASSERT_TRUE(test::spoilTurns(root.path(), test::Spoilt::BothFolders, {}, {}, &skip));
  TurnLock desktop(root.path(), QStringLiteral("desktop.lock"));
  TurnLock file(root.path(), QStringLiteral("file-x.lock"));
  ASSERT_EQ(desktop.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(desktop.place(), LockPlace::Root);
  EXPECT_EQ(file.tryTake(), TurnLock::Take::Taken);
  desktop.give();
  EXPECT_TRUE(LockHolder::held(root.path()));
  file.give();
  EXPECT_FALSE(LockHolder::held(root.path()));
  LockHolder other;
  ASSERT_TRUE(other.holdFile(root.path()));
  EXPECT_EQ(desktop.tryTake(), TurnLock::Take::Held);
  other.end();
  EXPECT_EQ(desktop.tryTake(), TurnLock::Take::Taken);
}

// A lock takes the file of its name as it is when taken: one removed while the lock waited is
// made anew (two processes never hold two files of one name), and a lock kept in the fallback
// goes back to ".turns" once that can hold it again.
TEST(TurnLockTest, TakesTheFileOfItsNameWhereItShouldBe) {
  TempDir root;
  const QString lockFile = turnsFolderOf(root.path()) + QStringLiteral("/desktop.lock");
  TurnLock lock(root.path(), QStringLiteral("desktop.lock"));
  {
    LockHolder other;
    ASSERT_TRUE(other.holdFile(lockFile));
    EXPECT_EQ(lock.tryTake(), TurnLock::Take::Held);  // its file kept open meanwhile
    ASSERT_TRUE(QFile::remove(lockFile));
  }
  ASSERT_EQ(lock.tryTake(), TurnLock::Take::Taken);
  EXPECT_TRUE(LockHolder::held(lockFile));
  lock.give();

  ASSERT_TRUE(QDir(turnsFolderOf(root.path())).removeRecursively());
  root.write(QStringLiteral(".turns"), "notes\n");
  ASSERT_EQ(lock.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(lock.place(), LockPlace::Fallback);
  lock.give();
  ASSERT_TRUE(QFile::remove(turnsFolderOf(root.path())));
  ASSERT_EQ(lock.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(lock.place(), LockPlace::Turns);
  EXPECT_TRUE(LockHolder::held(lockFile));
  lock.give();
}

// Every process takes a lock in the same place. ".turns" opened to others while the lock is
// held there: another takes it as held (rather than in ".turns-fallback" beside the holder)
// until it is given back, and then keeps it in the fallback; ".turns" the user's alone again,
// the lock goes back there only once the fallback's holder has given it back. (Each TurnLock
// opens files of its own, as another process would.)
TEST(TurnLockTest, EveryHolderTakesALockInOnePlaceWhileTheTurnsMove) {
  TempDir root;
  const QByteArray turns = QFile::encodeName(turnsFolderOf(root.path()));
  TurnLock a(root.path(), QStringLiteral("desktop.lock"));
  TurnLock b(root.path(), QStringLiteral("desktop.lock"));
  ASSERT_EQ(a.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(a.place(), LockPlace::Turns);
  ASSERT_EQ(::chmod(turns.constData(), 0777), 0);
  EXPECT_EQ(b.tryTake(), TurnLock::Take::Held);
  EXPECT_EQ(b.place(), LockPlace::Fallback);  // where it would be, were the lock free
  a.give();
  ASSERT_EQ(b.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(b.place(), LockPlace::Fallback);
  EXPECT_EQ(a.tryTake(), TurnLock::Take::Held);

  ASSERT_EQ(::chmod(turns.constData(), 0700), 0);
  EXPECT_EQ(a.tryTake(), TurnLock::Take::Held);
  EXPECT_EQ(a.place(), LockPlace::Turns);
  b.give();
  ASSERT_EQ(a.tryTake(), TurnLock::Take::Taken);
  EXPECT_EQ(a.place(), LockPlace::Turns);
  EXPECT_EQ(b.tryTake(), TurnLock::Take::Held);
  a.give();
}

// A problem found by several processes at once is shown by one: the first to mark it while no
// other has it standing. Each holds it standing until it clears there; once it has cleared
// everywhere, the next finding shows it again. So too where the locks are on the data root
// folder itself.
struct PlaceCase {
  const char* name;
  bool onRoot;  // the locks on the data root folder (neither turns folder can hold them)
};

class StandingMarksTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(StandingMarksTest, OneProcessOfTheDataRootShowsAProblem) {
  TempDir root;
  QString skip;
  if (GetParam().onRoot) {
    ASSERT_TRUE(test::spoilTurns(root.path(), test::Spoilt::BothFolders, {}, {}, &skip));
  }
  StandingMarks a(root.path());  // each its own open file, as a process's
  StandingMarks b(root.path());
  StandingMarks c(root.path());
  EXPECT_TRUE(a.mark(QStringLiteral("settings|x")));
  EXPECT_FALSE(a.mark(QStringLiteral("settings|x")));  // marked here already
  EXPECT_FALSE(b.mark(QStringLiteral("settings|x")));
  EXPECT_TRUE(b.mark(QStringLiteral("settings|y")));  // another problem
  a.unmark(QStringLiteral("settings|x"));
  EXPECT_FALSE(c.mark(QStringLiteral("settings|x")));  // b has it standing still
  b.unmark(QStringLiteral("settings|x"));
  c.unmark(QStringLiteral("settings|x"));
  EXPECT_TRUE(a.mark(QStringLiteral("settings|x")));
}

INSTANTIATE_TEST_SUITE_P(Places, StandingMarksTest,
                         ::testing::Values(PlaceCase{"InTheTurns", false},
                                           PlaceCase{"OnTheDataRootFolder", true}),
                         test::ByName());

// Two processes saving one file 2,000 times each: no save fails (neither removes the other's
// temporary file while it is being written), and the file is always whole, one save's or the
// other's; no temporary file is left.
TEST(SharedSavesTest, TwoProcessesSavingOneFileNeverBreakEachOther) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_tol.txt"));
  QByteArray wholeA;
  QByteArray wholeB;
  for (int i = 0; i < 200; ++i) {
    wholeA += "\"AAAAAAAA\"\r\n";
    wholeB += "\"BBBBBBBB\"\r\n";
  }
  Peer a;
  Peer b;
  ASSERT_TRUE(startTogether(
      a, {QStringLiteral("save"), path, QStringLiteral("AAAAAAAA"), QStringLiteral("2000")}, b,
      {QStringLiteral("save"), path, QStringLiteral("BBBBBBBB"), QStringLiteral("2000")}));
  int reads = 0;
  int broken = 0;
  while (a.running() || b.running()) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = f.readAll();
      ++reads;
      if (bytes != wholeA && bytes != wholeB) ++broken;
    }
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(a.failed(), 0);
  EXPECT_EQ(b.failed(), 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("vendolin_tol.txt")});
}

// Two processes adding 100 keys each to a settings.ini the user wrote, one key at a time: every
// key of both is kept with its value, and every byte of the file stays as it was, the keys'
// lines and their groups added after it.
TEST(SharedSettingsTest, TwoProcessesSettingDifferentKeysKeepBoth) {
  TempDir root;
  const QString path = root.file(QStringLiteral("settings.ini"));
  const QByteArray written =
      "; written by hand\r\n[vendor]\r\nweb_address = \"http://example.com\"  \r\n\r\n"
      "# the end\r\n";
  root.write(QStringLiteral("settings.ini"), written);
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
  Peer a;
  Peer b;
  ASSERT_TRUE(startTogether(
      a, {QStringLiteral("setting"), path, QStringLiteral("peera"), QStringLiteral("100")}, b,
      {QStringLiteral("setting"), path, QStringLiteral("peerb"), QStringLiteral("100")}));
  EXPECT_EQ(a.failed(), 0);
  EXPECT_EQ(b.failed(), 0);

  const QByteArray after = TempDir::read(path);
  EXPECT_TRUE(after.startsWith(written)) << after.toStdString();
  const std::optional<SettingsText> text = SettingsText::parse(after);
  ASSERT_TRUE(text);
  int lost = 0;
  for (const char* group : {"peera", "peerb"})
    for (int i = 1; i <= 100; ++i)
      if (text->value(QStringLiteral("%1/k%2").arg(QLatin1String(group)).arg(i)) !=
          QStringLiteral("%1%2").arg(QLatin1String(group)).arg(i))
        ++lost;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(text->value(QString::fromLatin1(setting::kVendorWebAddress)),
            QStringLiteral("http://example.com"));
  // Nothing but the two groups, their keys and the blank lines before the groups is added.
  const QList<QByteArray> added = after.mid(written.size()).split('\n');
  EXPECT_LE(added.size(), 2 + 200 + 2 + 1);
  EXPECT_EQ(TempDir::mode(path), 0600);
}

}  // namespace
}  // namespace vendolin
