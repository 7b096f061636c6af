#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "platform/turnlocks.h"
#include "platform/turnqueue.h"

class QSocketNotifier;
class QTimer;

namespace vendolin {

// What the windows of the program share although each kind runs in a process of its own: the
// desktop, whose mouse and keyboard one driver run or macro start at a time may use, and the
// SMS gateway's two files, which every window's send rewrites.
enum class Shared { Desktop, SmsGateway };

// Turns on what the program's processes share. A process takes a turn, uses the thing and gives
// the turn back; while another process holds it, the asker goes on with its own work (its
// ticks, sockets and boxes) and hears when its turn has come. The processes that wait get the
// turn in the order they asked for it, so a process that gives a turn back and asks again at
// once goes after those that were waiting. In each process one user asks for each thing (the
// driver queue for the desktop, the SMS gateway for its files), so a thing has at most one
// waiter here.
class Turns {
 public:
  virtual ~Turns() = default;

  // Takes the turn when nobody holds it and no other process waits for it: true then, and the
  // caller gives it back with give(). Taking a turn this process holds already is a fault of
  // the caller's.
  virtual bool tryTake(Shared what) = 0;
  // Asks for the turn that tryTake could not take: `granted` runs from the event loop once
  // the turn is this process's (it is held then). A wait asked for again replaces the first.
  virtual void wait(Shared what, std::function<void()> granted) = 0;
  // Gives up a wait that has not been granted; nothing when none is waiting.
  virtual void cancelWait(Shared what) = 0;
  // Gives the turn back: the process that has waited longest for it takes it.
  virtual void give(Shared what) = 0;
  virtual bool held(Shared what) const = 0;

  // What holds the thing now, as the user reads it ("la finestra TSClient del programma
  // (processo 1234)", "il programma \"flock\" (processo 99)"); empty when nothing does.
  virtual QString holder(Shared what) = 0;
  // Who this process is when it holds a turn, as another's waiter names it: its windows' kinds.
  virtual void setOwnName(const QString& windows) = 0;
  // Told once, from the event loop, when a wait has lasted `ms` without its turn: the thing
  // and what holds it then (holder()). The wait goes on.
  using LongWait = std::function<void(Shared what, const QString& holder)>;
  virtual void setLongWaitTeller(int ms, LongWait told) = 0;
};

// The turns of the processes of one data root, as locks on files of its folder `.turns` (flock:
// the system gives a lock back when its process ends, however it ends; kept elsewhere in the
// data root when `.turns` cannot hold them, LockPlace). A free turn is taken at once, without
// waiting. A holder writes who it is in its lock file (platform/lockholder.h).
//
// The waiters queue (TurnQueue, `desktop.queue` beside `desktop.lock`) and take the turn in the
// order they asked for it. A waiter hears of a turn given back from a watch on the lock's
// folder (a holder closes its file as it gives the turn back, and so does the system when the
// holder ends; a waiter closes its queue file as it leaves the queue) and, should a watch be
// missing or miss it, from a look every `pollMs` while it waits. When no lock can be had at
// all, every turn is taken at once: the process works as if alone.
class FileTurns final : public Turns {
 public:
  // `pollMs`: how often a waiter looks besides its watch.
  explicit FileTurns(QString dataRoot, int pollMs = 200);
  ~FileTurns() override;
  FileTurns(const FileTurns&) = delete;
  FileTurns& operator=(const FileTurns&) = delete;

  bool tryTake(Shared what) override;
  void wait(Shared what, std::function<void()> granted) override;
  void cancelWait(Shared what) override;
  void give(Shared what) override;
  bool held(Shared what) const override;
  QString holder(Shared what) override;
  void setOwnName(const QString& windows) override { ownName_ = windows; }
  void setLongWaitTeller(int ms, LongWait told) override;

  // How long a free turn may stand untaken by the waiter ahead before the next passes it.
  static constexpr int kPassStuckWaiterMs = TurnQueue::kPassStuckWaiterMs;

 private:
  struct Lock {
    Lock(const QString& root, const QString& thing);
    ~Lock();
    TurnLock lock;
    TurnQueue queue;
    bool held = false;
    bool alone = false;  // held without a lock: none can be had
    std::function<void()> waiter;
    std::unique_ptr<QTimer> longWait;
  };
  Lock& lock(Shared what) { return *locks_[static_cast<int>(what)]; }
  const Lock& lock(Shared what) const { return *locks_[static_cast<int>(what)]; }
  // Takes the lock itself: Taken (noted), Held or Alone.
  TurnLock::Take take(Lock& l);
  void watch(const QString& folder);
  void startWatching();
  void retryWaiters(bool looking);
  void stopPollingWhenNobodyWaits();

  QString root_;
  int pollMs_;
  QString ownName_;
  int longWaitMs_ = 0;
  LongWait longWaitTold_;
  std::array<std::unique_ptr<Lock>, 2> locks_;
  int inotify_ = -1;
  QHash<QString, int> watched_;  // folders watched, with their watch
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> poll_;
};

}  // namespace vendolin
