#pragma once

#include <QString>

#include <array>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace vendolin {

// What the windows of the program share although each kind runs in a process of its own: the
// desktop, whose mouse and keyboard one driver run or macro start at a time may use, and the
// SMS gateway's two files, which every window's send rewrites.
enum class Shared { Desktop, SmsGateway };

// Turns on what the program's processes share. A process takes a turn, uses the thing and gives
// the turn back; while another process holds it, the asker goes on with its own work (its
// ticks, sockets and boxes) and hears when its turn has come. In each process one user asks
// for each thing (the driver queue for the desktop, the SMS gateway for its files), so a thing
// has at most one waiter here.
class Turns {
 public:
  virtual ~Turns() = default;

  // Takes the turn when nobody holds it: true then, and the caller gives it back with give().
  // Taking a turn this process holds already is a fault of the caller's.
  virtual bool tryTake(Shared what) = 0;
  // Asks for the turn that tryTake could not take: `granted` runs from the event loop once
  // the turn is this process's (it is held then). A wait asked for again replaces the first.
  virtual void wait(Shared what, std::function<void()> granted) = 0;
  // Gives up a wait that has not been granted; nothing when none is waiting.
  virtual void cancelWait(Shared what) = 0;
  // Gives the turn back: the next process waiting for it takes it.
  virtual void give(Shared what) = 0;
  virtual bool held(Shared what) const = 0;
};

// The turns of the processes of one data root, as locks on files of its folder `.turns`
// (flock: the system gives a lock back when its process ends, however it ends). A waiter hears
// of a lock given back from a watch on its folder (a holder closes its file as it gives the lock
// back, and so does the system when the holder ends) and, should a watch be missing or miss it,
// from a look every 200 ms while it waits. When the folder cannot hold the locks (a data root
// that cannot be written), every turn is taken at once: the process works as if alone.
class FileTurns final : public Turns {
 public:
  // `pollMs`: how often a waiter looks besides its watch.
  explicit FileTurns(QString folder, int pollMs = 200);
  ~FileTurns() override;
  FileTurns(const FileTurns&) = delete;
  FileTurns& operator=(const FileTurns&) = delete;

  bool tryTake(Shared what) override;
  void wait(Shared what, std::function<void()> granted) override;
  void cancelWait(Shared what) override;
  void give(Shared what) override;
  bool held(Shared what) const override;

  // The folder of a data root's turns.
  static QString folderOf(const QString& dataRoot);

 private:
  struct Lock {
    QString name;  // of its file in the folder
    int fd = -1;
    bool held = false;
    bool alone = false;  // held without a lock: the file cannot be made
    std::function<void()> waiter;
  };
  Lock& lock(Shared what) { return locks_[static_cast<int>(what)]; }
  const Lock& lock(Shared what) const { return locks_[static_cast<int>(what)]; }
  void startWatching();
  void retryWaiters();
  void stopPollingWhenNobodyWaits();

  QString folder_;
  int pollMs_;
  std::array<Lock, 2> locks_;
  int inotify_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> poll_;
};

}  // namespace vendolin
