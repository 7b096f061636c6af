#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

#include "platform/turnlocks.h"

namespace vendolin {

// The processes that wait for one of the turns' locks, in the order they asked for it. Each
// waiter holds a ticket: a lock on one byte of the lock's queue file (`desktop.queue` beside
// `desktop.lock`; the byte's place is its number, one above the highest ticket held when it
// asked), which the system gives back too when its process ends. The waiter with the lowest
// ticket takes the lock when it is free; a process that finds a ticket held does not take the
// lock, even a free one, but queues. A waiter ahead whose lock has stood free for
// `kPassStuckWaiterMs` without its taking it (a process stopped, SIGSTOP) is passed by the
// next, and marked passed in the queue file while its ticket is held (a shared lock on the byte
// 2^40 above its ticket, through a file of the queue of this process's own): the waits that
// follow, of any process, go past it at once, and a new ticket goes above every ticket marked,
// so a number marked is never a new waiter's. A marked waiter that goes on (SIGCONT) takes the
// lock when it finds it free with nobody unmarked ahead. When the queue file cannot be kept (no
// place can be written), waiters take the lock as they find it free.
//
// One waiter per queue object: its user (the desktop's turns, FileTurns; a change of a shared
// file, SharedFileLocks) waits for one thing at a time. A process may wait with several objects
// of one queue (each its own open file, so its own waiter).
class TurnQueue {
 public:
  // The queue `name` ("desktop.queue") of the data root `dataRoot`, kept where a lock of that
  // name would be (LockPlace).
  TurnQueue(QString dataRoot, QString name);
  ~TurnQueue();
  TurnQueue(const TurnQueue&) = delete;
  TurnQueue& operator=(const TurnQueue&) = delete;

  // How long a free lock may stand untaken by the waiter ahead before the next passes it.
  static constexpr int kPassStuckWaiterMs = 1000;

  // Whether another process waits (holds a ticket not marked passed), asked while this
  // process holds no ticket.
  bool othersWait() const;
  // Takes a ticket, behind every waiter there (nothing when this process holds one); without
  // one (no queue file can be kept, or the queue moves meanwhile) the waiter takes the lock as
  // it finds it free.
  void join();
  // Gives the ticket back (closing its file, which tells the other waiters' watches).
  void leave();
  bool joined() const { return queue_ >= 0; }
  // How many waiters are ahead of this one's ticket, those passed left out (0 without one).
  int waitingAhead();
  // The folder of the queue file, for a watch on it; empty before the first join.
  const QString& folder() const { return folder_; }

  // Whether this process's waiter may have the lock now, and has it: the lock is tried
  // (`take`) when no waiter is ahead, or, at a look of the waiter's timer (`looking`), when the
  // waiter ahead may be stuck; a lock taken only to see whether it stands free is given back
  // (`give`) unless the waiter ahead is passed.
  bool grant(bool looking, const std::function<TurnLock::Take()>& take,
             const std::function<void()>& give);

 private:
  // Marks a ticket ahead passed: gone past by this wait, and by every later one while it is
  // held.
  void markPassed(qint64 ticket);
  // Gives back the marks of tickets no longer held.
  void forgetGoneMarks();
  // The waiters ahead of this one's ticket, those passed left out.
  std::vector<qint64> ticketsAhead();

  QString root_;
  QString name_;
  QString folder_;
  // The ticket: its queue file (kept open while it is held) and the byte it holds (0: none),
  // and the data root folder on which the queue's place is marked while it is held.
  int queue_ = -1;
  int agreement_ = -1;
  LockPlace place_ = LockPlace::None;
  qint64 ticket_ = 0;
  // The waiter ahead that the lock has been seen free for, and since when; waiters ahead
  // passed for standing still in this wait.
  qint64 ahead_ = 0;
  QElapsedTimer freeAhead_;
  QSet<qint64> passed_;
  // The tickets this process marked passed, and the file of the queue that holds the marks
  // (kept open while it holds one, whether this process waits or not).
  int marks_ = -1;
  // What othersWait looks at, kept open across its looks while it is still the sound file of
  // its name (turnFileStillSound): the queue file, its folder and place, and the data root.
  mutable int probe_ = -1;
  mutable QString probeFolder_;
  mutable LockPlace probePlace_ = LockPlace::None;
  mutable int probeAgreement_ = -1;
  QSet<qint64> marked_;
};

}  // namespace vendolin
