// Files that windows of several processes change: the shared-file locks of the turns folder,
// held across processes, waited for a bounded time; saves of one file by two processes at once;
// settings.ini changed by two processes at once.
#include "common/sharedfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "common/settings.h"
#include "common/textrecord.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::LockHolder;
using test::TempDir;

// A process of the program's, started on a peer's work; it begins once told to.
class Peer {
 public:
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
  SharedFileLocks mine(folder);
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

// A holder that stops holding it (a process stopped for good): the change waits for the first
// bound, then fails; the next changes wait only the short bound, until the lock is taken
// again; once the holder has ended (the system gives its lock back) it is taken at once.
TEST_F(SharedFileLocksTest, ALockHeldTooLongFailsTheChangeAndIsThenWaitedForBriefly) {
  SharedFileLocks locks(folder, {600, 60});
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

// A data root that cannot hold the lock files: each change goes as if its process were alone.
TEST(SharedFileLocksWithoutAFolder, EveryChangeGoesAtOnce) {
  SharedFileLocks locks(QStringLiteral("/proc/vendolin-turns"));
  const SharedFileLocks::Hold first = locks.hold(QStringLiteral("/proc/x"));
  EXPECT_TRUE(first);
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

TEST(SharedFileTextsTest, TheUserReadsWhyTheFileWasNotChanged) {
  EXPECT_EQ(sharedChangeFailureText(SharedChange::Failed, QStringLiteral("c:\\x.txt (/r/x.txt)")),
            QStringLiteral("impossibile scrivere il file c:\\x.txt (/r/x.txt)"));
  EXPECT_EQ(sharedChangeFailureText(SharedChange::Busy, QStringLiteral("c:\\x.txt (/r/x.txt)")),
            QStringLiteral("il file c:\\x.txt (/r/x.txt) è in uso da un'altra finestra del "
                           "programma, che lo tiene da troppo tempo"));
}

// Two processes adding one to a number in one file, each under the file's lock: no change is
// lost.
TEST_F(SharedFileLocksTest, TwoProcessesChangingOneFileLoseNoChange) {
  Peer a;
  Peer b;
  const QStringList args{QStringLiteral("count"), file, folder, QStringLiteral("500")};
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  ASSERT_TRUE(startTogether(a, args, b, args));
  EXPECT_EQ(a.failed(), 0);
  EXPECT_EQ(b.failed(), 0);
  EXPECT_EQ(readFirstField(file), QStringLiteral("1000"));
}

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
