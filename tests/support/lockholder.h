#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

#include "platform/sharedfiles.h"

namespace vendolin::test {

// Another process holding the lock of a file that windows of several processes change, as a
// window's process stopped while changing it would: flock(1) on the file's lock file in the
// turns folder, until killed (the system then gives the lock back).
class LockHolder {
 public:
  ~LockHolder() { end(); }

  // Holds the lock of `localPath` among `locks`; true once it is held (or, for `seconds`, then
  // given back).
  bool hold(const SharedFileLocks& locks, const QString& localPath, double seconds = 60) {
    return holdFile(QDir(locks.folder()).filePath(SharedFileLocks::lockName(localPath)),
                    seconds);
  }
  bool holdFile(const QString& lockFile, double seconds = 60) {
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    lockFile_ = lockFile;
    process_.start(QStringLiteral("flock"),
                   {QStringLiteral("--exclusive"), QStringLiteral("--close"), lockFile,
                    QStringLiteral("sleep"), QString::number(seconds)});
    return process_.waitForStarted() && QTest::qWaitFor([&] { return held(lockFile); }, 5000);
  }
  // Kills the holder, and returns once the lock is free: flock(1) forks its command after
  // taking the lock, and the child may not yet have closed its copy of the descriptor.
  void end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
    (void)QTest::qWaitFor([&] { return !held(lockFile_); }, 5000);
  }

  // The holder as a waiter names it: flock(1) holds the lock itself (its command runs
  // without it).
  QString holderText() const {
    return QStringLiteral("il programma \"flock\" (processo %1)").arg(process_.processId());
  }

  // Whether a lock file is held now, as another process finds it (flock(1) trying it once).
  static bool held(const QString& lockFile) {
    QProcess probe;
    probe.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"),
                                          QStringLiteral("--nonblock"), lockFile,
                                          QStringLiteral("true")});
    return probe.waitForFinished() && probe.exitCode() != 0;
  }

 private:
  QProcess process_;
  QString lockFile_;
};

}  // namespace vendolin::test
