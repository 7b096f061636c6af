#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

#include "common/sharedfiles.h"

namespace vendolin::test {

// Another process holding the lock of a file that windows of several processes change, as a
// window's process stopped while changing it would: a lock (flock(1)) on the file's lock file in
// the turns folder, until killed (the system then gives the lock back).
class LockHolder {
 public:
  ~LockHolder() { end(); }

  // Holds the lock of `localPath` among `locks`; true once it is held (or, for `seconds`, then
  // given back).
  bool hold(const SharedFileLocks& locks, const QString& localPath, double seconds = 60) {
    return holdFile(QDir(locks.folder()).filePath(SharedFileLocks::lockName(localPath)), seconds);
  }
  bool holdFile(const QString& lockFile, double seconds = 60) {
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    // The lock is taken on a descriptor of the process that is killed, and of no other:
    // flock(1) running a command forks after taking it, and a child that has not yet closed
    // its copy when flock is killed would hold the lock on for a moment.
    process_.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("[ -e \"$1\" ] || : >>\"$1\" || exit 1; exec 9<\"$1\" || exit 1; "
                        "flock --exclusive 9 || exit 1; exec sleep \"$2\""),
         QStringLiteral("sh"), lockFile, QString::number(seconds)});
    return process_.waitForStarted() && QTest::qWaitFor([&] { return held(lockFile); }, 5000);
  }
  void end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
  }

  // Whether a lock file is held now, as another process finds it (flock(1) trying it once).
  static bool held(const QString& lockFile) {
    QProcess probe;
    probe.start(QStringLiteral("flock"),
                {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), lockFile,
                 QStringLiteral("true")});
    return probe.waitForFinished() && probe.exitCode() != 0;
  }

 private:
  QProcess process_;
};

}  // namespace vendolin::test
