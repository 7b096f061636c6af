// The folder of the signal files: which files are present and in what order, a read, the
// delete after a dispatch and what happens when it fails, "START"'s discarding, and the watch.
#include "sources/signalfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

class SignalFolderTest : public ::testing::Test {
 protected:
  SignalFolderTest() { folder.setLocalFolder(dir.path()); }

  QString write(const QString& name, const QByteArray& bytes) { return dir.write(name, bytes); }
  QStringList names(const QList<SignalFile>& files) const {
    QStringList out;
    for (const SignalFile& f : files) out.append(QFileInfo(f.localPath).fileName());
    return out;
  }
  // Files cannot be deleted, whatever the folder's permissions (the suite runs as root too).
  void failDeletes() {
    folder.setRemover([this](const QString& path) -> std::optional<QString> {
      refused.append(QFileInfo(path).fileName());
      return QStringLiteral("file in uso");
    });
  }

  test::TempDir dir;
  SignalFolder folder;
  QStringList refused;
};

TEST_F(SignalFolderTest, PresentFilesLowestNumberFirst) {
  write(QStringLiteral("ts2.txt"), "SS\r\n");
  write(QStringLiteral("TS10.TXT"), "SB\r\n");
  write(QStringLiteral("ts1.txt"), "SB\r\n");
  write(QStringLiteral("ts07.txt"), "SB\r\n");   // no signal file: leading zero
  write(QStringLiteral("ts51.txt"), "SB\r\n");   // beyond 50
  write(QStringLiteral("other.txt"), "SB\r\n");  // another file
  QDir(dir.path()).mkdir(QStringLiteral("ts3.txt"));
  ASSERT_EQ(::mkfifo(qPrintable(dir.file(QStringLiteral("ts4.txt"))), 0600), 0);
  const QList<SignalFile> files = folder.present();
  EXPECT_EQ(names(files), (QStringList{"ts1.txt", "ts2.txt", "TS10.TXT"}));
  EXPECT_EQ(files[2].number, 10);
  EXPECT_EQ(files[2].localPath, dir.file(QStringLiteral("TS10.TXT")));
}

// A file read, dispatched and deleted is gone; a file with fewer than two characters is
// being written: no text, nothing to tell, and it stays for the next tick.
TEST_F(SignalFolderTest, ReadThenDeleted) {
  write(QStringLiteral("ts1.txt"), "SBLong on Stop 21345\r\n");
  write(QStringLiteral("ts2.txt"), "");
  const QList<SignalFile> files = folder.present();
  ASSERT_EQ(files.size(), 2);
  const SignalFolder::Reading one = folder.read(files[0]);
  ASSERT_TRUE(one.text);
  EXPECT_EQ(one.text->segnale, QStringLiteral("SB"));
  EXPECT_EQ(one.text->segnalealtro, QStringLiteral("Long on Stop 21345"));
  EXPECT_EQ(folder.removeDispatched(files[0], one), QString());
  EXPECT_FALSE(QFile::exists(files[0].localPath));

  const SignalFolder::Reading empty = folder.read(files[1]);
  EXPECT_FALSE(empty.text);
  EXPECT_TRUE(empty.problem.isEmpty());
  EXPECT_EQ(names(folder.present()), QStringList{"ts2.txt"});
}

// A file that cannot be read is not read: no text (never another file's), told once with its
// path and the reason.
TEST_F(SignalFolderTest, AFileThatCannotBeReadIsToldOnce) {
  // A link is never followed (this one to the process's own memory, which opens for anyone
  // but fails a read at its start).
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), dir.file(QStringLiteral("ts4.txt"))));
  const QList<SignalFile> files = folder.present();
  ASSERT_EQ(files.size(), 1);
  const SignalFolder::Reading first = folder.read(files[0]);
  EXPECT_FALSE(first.text);
  EXPECT_TRUE(first.problem.startsWith(
      QStringLiteral("Attenzione: impossibile leggere il file dei segnali ") + files[0].localPath))
      << first.problem.toStdString();
  const SignalFolder::Reading again = folder.read(files[0]);
  EXPECT_FALSE(again.text);
  EXPECT_TRUE(again.problem.isEmpty());
}

// A dispatched file that cannot be deleted is told once and not read again while it stays as
// it is; once it changes it is a new signal.
TEST_F(SignalFolderTest, AFileThatCannotBeDeletedIsNotReadAgainUntilItChanges) {
  failDeletes();
  const QString path = write(QStringLiteral("ts3.txt"), "SB\r\n");
  const SignalFile file = folder.present().value(0);
  const SignalFolder::Reading first = folder.read(file);
  ASSERT_TRUE(first.text);
  const QString told = folder.removeDispatched(file, first);
  EXPECT_EQ(told, signalFileNotDeletedText(path, QStringLiteral("file in uso")));
  EXPECT_TRUE(told.contains(QStringLiteral("non si può cancellare (file in uso)")));
  for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(folder.read(file).text) << tick;

  // The writer appends the next signal: the file changed.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("SS\r\n");
  f.close();
  const SignalFolder::Reading changed = folder.read(file);
  ASSERT_TRUE(changed.text);
  EXPECT_EQ(changed.text->segnale, QStringLiteral("SB"));
  // Still not deleted, for the same reason: not told again.
  EXPECT_EQ(folder.removeDispatched(file, changed), QString());
  EXPECT_FALSE(folder.read(file).text);

  // Gone and written anew: a new file, told again when it stays.
  QFile::remove(path);
  folder.forgetGone(folder.present());
  write(QStringLiteral("ts3.txt"), "SB\r\n");
  const SignalFolder::Reading anew = folder.read(file);
  ASSERT_TRUE(anew.text);
  EXPECT_EQ(folder.removeDispatched(file, anew), told);
}

// A file its writer deletes while the tick handles it, before it is opened or before it is
// deleted, is simply gone: nothing is told, tick after tick.
TEST_F(SignalFolderTest, AFileItsWriterDeletesMeanwhileIsGoneWithoutAWord) {
  const QString path = dir.file(QStringLiteral("ts6.txt"));
  folder.setRemover([](const QString& localPath) -> std::optional<QString> {
    QFile::remove(localPath);  // the writer, first
    return QStringLiteral("non esiste");
  });
  for (int tick = 0; tick < 4; ++tick) {
    SCOPED_TRACE(tick);
    write(QStringLiteral("ts6.txt"), "SB\r\n");
    const QList<SignalFile> files = folder.present();
    ASSERT_EQ(files.size(), 1);
    if (tick % 2 == 0) {
      QFile::remove(path);  // before the read
      const SignalFolder::Reading gone = folder.read(files[0]);
      EXPECT_FALSE(gone.text);
      EXPECT_EQ(gone.problem, QString());
    } else {
      const SignalFolder::Reading read = folder.read(files[0]);
      ASSERT_TRUE(read.text);
      EXPECT_EQ(folder.removeDispatched(files[0], read), QString());
      EXPECT_FALSE(folder.read(files[0]).text);
    }
    EXPECT_FALSE(QFile::exists(path));
  }
}

// A file's first problem is told, and no other of that file until it is deleted or gone: one
// that could not be read and then cannot be deleted is told once.
TEST_F(SignalFolderTest, AFileIsToldOneProblemUntilItClears) {
  const QString path = dir.file(QStringLiteral("ts8.txt"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
  const SignalFile file = folder.present().value(0);
  EXPECT_TRUE(folder.read(file).problem.startsWith(
      QStringLiteral("Attenzione: impossibile leggere il file dei segnali ")));
  // Put in place of the link by its writer: read, but it cannot be deleted.
  const QString written = write(QStringLiteral("ts8.new"), "SS\r\n");
  ASSERT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()),
            0);
  failDeletes();
  const SignalFolder::Reading read = folder.read(file);
  ASSERT_TRUE(read.text);
  EXPECT_EQ(read.problem, QString());
  EXPECT_EQ(folder.removeDispatched(file, read), QString());

  // Gone, then there again and still not deletable: told anew.
  QFile::remove(path);
  folder.forgetGone(folder.present());
  write(QStringLiteral("ts8.txt"), "SS\r\n");
  const SignalFolder::Reading anew = folder.read(file);
  ASSERT_TRUE(anew.text);
  EXPECT_EQ(folder.removeDispatched(file, anew),
            signalFileNotDeletedText(path, QStringLiteral("file in uso")));
}

// "START" deletes every signal file unread; one it cannot delete is not dispatched while it
// stays as it is, and is told.
TEST_F(SignalFolderTest, DiscardAllDeletesUnreadOrSetsAside) {
  for (int n = 1; n <= kSignalFiles; ++n) write(signalFileName(n), "SB\r\n");
  write(QStringLiteral("ts07.txt"), "SB\r\n");
  EXPECT_EQ(folder.discardAll(), QStringList());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ts07.txt"});

  failDeletes();
  const QString path = write(QStringLiteral("ts5.txt"), "DS\r\n");
  EXPECT_EQ(folder.discardAll(),
            QStringList{signalFileNotDiscardedText(path, QStringLiteral("file in uso"))});
  EXPECT_EQ(refused, QStringList{"ts5.txt"});
  EXPECT_FALSE(folder.read(folder.present().value(0)).text);
}

// The watch reports a new file, and a change of a file already there (made empty first, and
// written afterwards); after the watch is off, nothing.
TEST_F(SignalFolderTest, TheWatchReportsNewAndChangedFiles) {
  QSignalSpy changed(&folder, &SignalFolder::changed);
  folder.watch(true);
  EXPECT_TRUE(folder.isWatching());
  const QString path = write(QStringLiteral("ts1.txt"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));
  folder.watchFiles(folder.present());
  QTest::qWait(50);
  changed.clear();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
  f.write("SB\r\n");
  f.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));

  folder.watch(false);
  EXPECT_FALSE(folder.isWatching());
  changed.clear();
  write(QStringLiteral("ts2.txt"), "SS\r\n");
  QTest::qWait(100);
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace vendolin::sources
