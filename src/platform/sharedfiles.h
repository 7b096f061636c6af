#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "common/filelock.h"
#include "platform/changestamp.h"
#include "platform/turnlocks.h"
#include "platform/turnqueue.h"

namespace vendolin {

// Files that windows of several processes change (the MetaStock position words, a room's
// current line, the alerts database's path, settings.ini, ...) are read, changed and written
// by one process at a time: each such file has a lock of its own among the turns (a TurnLock
// named after the file, platform/turnlocks.h), held for the change alone (read, decide, write),
// never across a box, a pause or an order.
//
// The processes take a file's lock in the order they asked for it, as the desktop's turns do
// (TurnQueue: a ticket on the lock's queue file, `<lock>.queue`): a process that finds the lock
// held, or waited for, queues, and a holder that asks again at once goes behind those that were
// waiting. A waiter hears that the lock was given back from a watch on the lock's folder (the
// holder closes its file as it gives it back, and so does the system when the holder ends),
// and waits where it stands, since a change lasts milliseconds. It waits
// `SharedFileWaits::firstMs` at the most for a holder: a lock that stays with one holder longer
// (the waiters ahead taking their turns meanwhile count as progress) is taken as held by a
// process that stopped, or by another program; the change fails, and its caller tells the user
// who holds it (`Hold::holder`, `sharedFileBusyText`) and loses nothing (a word or value is not
// written and the step can be tried again; a room's current line is kept and written once the
// file is free, serving/currentlines.h). Until that lock is taken again a change waits only
// `SharedFileWaits::stuckMs` for it, so that a window is not held again and again. A waiter
// ahead that stands still (stopped while it waited) is passed after
// `TurnQueue::kPassStuckWaiterMs`.
//
// A holder writes its note in the lock file (its process and its windows' kinds,
// `setOwnName`), so a waiter names it as the desktop's turns do.
struct SharedFileWaits {
  int firstMs = 2000;  // for a lock taken so far when asked for
  int stuckMs = 100;   // for a lock whose last wait ran out
};

class SharedFileLocks {
 public:
  using Waits = SharedFileWaits;

  // The locks of the data root `dataRoot`, kept where its turns are (LockPlace).
  explicit SharedFileLocks(QString dataRoot, Waits waits = {});
  ~SharedFileLocks();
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
    // A lock not taken: what held it too long, as the user reads it ("la finestra Form1 del
    // programma (processo 1234)", "il programma \"flock\" (processo 99)"); empty otherwise.
    const QString& holder() const { return holder_; }

    // Under the hold, for a file whose latest change wins (a room's current line): whether the
    // change asked for at `stamp` is later than the last one marked on this file, in any
    // process; it is marked then, and the caller writes it. An earlier one is not written: the
    // file holds a later change already. Where the mark cannot be kept beside the lock (no
    // folder of the turns holds it), every change counts as the latest.
    bool markLatest(const ChangeStamp& stamp);

   private:
    friend class SharedFileLocks;
    std::unique_ptr<TurnLock> lock_;
    bool taken_ = false;
    bool ranOut_ = false;  // not taken: its holder held it past the wait's limit
    QString root_;
    QString name_;  // while held, in the process's list of locks held
    QString holder_;
  };

  // The lock of the file at `localPath`, waited for as said above. The same file as another
  // process names it: its absolute path as the drive mapping gives it. A lock that the calling
  // thread holds already is a fault of the caller's: it is refused at once, in every build, as
  // a failure the caller tells (changeSharedFile: Busy), never waited for. Another thread of
  // the process that holds it is waited for as another process would be.
  [[nodiscard]] Hold hold(const QString& localPath);
  // The same, waiting at most `limitMs` for a holder whatever the last wait did (a wait of
  // its own, on a thread of its own, that tries again and again), and giving up at once, with
  // nothing taken, when the descriptor `stop` becomes readable (-1: none).
  [[nodiscard]] Hold hold(const QString& localPath, int limitMs, int stop);
  // The same as a common FileLocker gives it (settings.ini's writes): the hold, or none with
  // what held it.
  FileLock lockFor(const QString& localPath);
  // A FileLocker taking these locks, for as long as they live.
  FileLocker locker() {
    return [this](const QString& localPath) { return lockFor(localPath); };
  }

  // Who this process is when it holds a lock, as another's waiter names it: its windows' kinds.
  void setOwnName(const QString& windows);

  const QString& dataRoot() const { return root_; }
  // The turns folder of the data root (".turns"), where the locks are kept as a rule.
  QString folder() const { return turnsFolderOf(root_); }
  Waits waits() const;
  // Tests wait less.
  void setWaits(const Waits& waits);

  // The name of the lock file of a file: its own name (what helps a person reading the folder)
  // and a digest of its whole path.
  static QString lockName(const QString& localPath);

 private:
  Hold take(const QString& name, int limitMs, int stop);
  // The queue of a lock's waiters, kept between waits so that the waiters it passed stay
  // marked (TurnQueue); one each for the waits going on at once in the process.
  std::unique_ptr<TurnQueue> borrowQueue(const QString& name);
  void returnQueue(const QString& name, std::unique_ptr<TurnQueue> queue);

  QString root_;
  mutable QMutex mutex_;  // what follows: the locks may be taken on any thread
  Waits waits_;
  QString ownName_;
  QSet<QString> stuck_;  // locks whose last wait ran out
  std::map<QString, std::unique_ptr<TurnQueue>> queues_;
};

// What a change of a shared file did: went, failed (the file could not be read or written),
// or was not tried (another process held the file's lock too long).
enum class SharedChange { Done, Failed, Busy };
// Runs `change` (the whole read, decision and write of the file at `localPath`, which returns
// whether it went) holding the file's lock. Busy: `holder`, when given, gets what held it.
SharedChange changeSharedFile(SharedFileLocks& locks, const QString& localPath,
                              const std::function<bool()>& change, QString* holder = nullptr);

// Why a change of `shownFile` that did not go did not, for a message after what was not done:
// "impossibile scrivere il file ..." or, when it was not tried, sharedFileBusyText with its
// holder.
QString sharedChangeFailureText(SharedChange outcome, const QString& shownFile,
                                const QString& holder);

}  // namespace vendolin
