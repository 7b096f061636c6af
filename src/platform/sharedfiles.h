#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

#include "common/filelock.h"
#include "platform/turnlocks.h"

namespace vendolin {

// Files that windows of several processes change (the MetaStock position words, a room's
// current line, the alerts database's path, settings.ini, ...) are read, changed and written
// by one process at a time: each such file has a lock of its own among the turns (a TurnLock
// named after the file, platform/turnlocks.h), held for the change alone (read, decide, write),
// never across a box, a pause or an order. A change that finds the lock held by another
// process waits for it where it stands, since a change lasts milliseconds, but for
// `SharedFileWaits::firstMs` at the most: a lock held longer is taken as held by a process that
// stopped, the change fails (its caller tells the user, `sharedFileBusyText`, and loses
// nothing: the word, line or value is not written and the step can be tried again), and until
// that lock is taken again a change waits only `SharedFileWaits::stuckMs` for it, so that a
// window is not held again and again.
struct SharedFileWaits {
  int firstMs = 2000;  // for a lock taken so far when asked for
  int stuckMs = 100;   // for a lock whose last wait ran out
};

class SharedFileLocks {
 public:
  using Waits = SharedFileWaits;

  // The locks of the data root `dataRoot`, kept where its turns are (LockPlace).
  explicit SharedFileLocks(QString dataRoot, Waits waits = {});
  SharedFileLocks(const SharedFileLocks&) = delete;
  SharedFileLocks& operator=(const SharedFileLocks&) = delete;

  // A lock held; given back when it goes (or with release()).
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Whether the change may go: the lock is this process's (or the folder holds no locks and
    // the process works as if alone).
    explicit operator bool() const { return taken_; }
    void release();

   private:
    friend class SharedFileLocks;
    std::unique_ptr<TurnLock> lock_;
    bool taken_ = false;
    QString name_;  // while held, in the process's list of locks held
  };

  // The lock of the file at `localPath`, waited for as said above. The same file as another
  // process names it: its absolute path as the drive mapping gives it. A lock this process
  // holds already is a fault of the caller's: it is refused at once, in every build, as a
  // failure the caller tells (changeSharedFile: Busy), never waited for.
  [[nodiscard]] Hold hold(const QString& localPath);
  // The same as a common FileLocker gives it (settings.ini's writes): the hold, or none.
  std::shared_ptr<void> lockFor(const QString& localPath);
  // A FileLocker taking these locks, for as long as they live.
  FileLocker locker() {
    return [this](const QString& localPath) { return lockFor(localPath); };
  }

  const QString& dataRoot() const { return root_; }
  // The turns folder of the data root (".turns"), where the locks are kept as a rule.
  QString folder() const { return turnsFolderOf(root_); }
  const Waits& waits() const { return waits_; }
  // Tests wait less.
  void setWaits(const Waits& waits) { waits_ = waits; }

  // The name of the lock file of a file: its own name (what helps a person reading the folder)
  // and a digest of its whole path.
  static QString lockName(const QString& localPath);

 private:
  QString root_;
  Waits waits_;
  QSet<QString> stuck_;  // locks whose last wait ran out
};

// What a change of a shared file did: went, failed (the file could not be read or written),
// or was not tried (another process held the file's lock too long).
enum class SharedChange { Done, Failed, Busy };
// Runs `change` (the whole read, decision and write of the file at `localPath`, which returns
// whether it went) holding the file's lock.
SharedChange changeSharedFile(SharedFileLocks& locks, const QString& localPath,
                              const std::function<bool()>& change);

// Why a change of `shownFile` that did not go did not, for a message after what was not done:
// "impossibile scrivere il file ..." or, when it was not tried, sharedFileBusyText.
QString sharedChangeFailureText(SharedChange outcome, const QString& shownFile);

}  // namespace vendolin
