#include "platform/turns.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/lockholder.h"

namespace vendolin {
FileTurns::Lock::Lock(const QString& root, const QString& thing)
    : lock(root, thing + QStringLiteral(".lock")), queue(root, thing + QStringLiteral(".queue")) {}

FileTurns::Lock::~Lock() = default;

FileTurns::FileTurns(QString dataRoot, int pollMs) : root_(std::move(dataRoot)), pollMs_(pollMs) {
  locks_[static_cast<int>(Shared::Desktop)] =
      std::make_unique<Lock>(root_, QStringLiteral("desktop"));
  locks_[static_cast<int>(Shared::SmsGateway)] =
      std::make_unique<Lock>(root_, QStringLiteral("sms"));
}

FileTurns::~FileTurns() {
  notifier_.reset();
  for (std::unique_ptr<Lock>& l : locks_) l.reset();  // leaving their queues
  if (inotify_ >= 0) ::close(inotify_);
}

TurnLock::Take FileTurns::take(Lock& l) {
  const TurnLock::Take taken = l.lock.tryTake();
  if (taken == TurnLock::Take::Taken) {
    l.held = true;
    // Who holds it, for a waiter to tell.
    l.lock.writeNote(ownName_);
  } else if (taken == TurnLock::Take::Alone) {
    l.held = l.alone = true;
  }
  return taken;
}

bool FileTurns::tryTake(Shared what) {
  Lock& l = lock(what);
  if (l.held) return false;
  // Another process waits for it: this one queues behind.
  if (!l.queue.joined() && l.queue.othersWait()) return false;
  return take(l) != TurnLock::Take::Held;
}

QString FileTurns::holder(Shared what) {
  Lock& l = lock(what);
  if (l.held && !l.alone) return lockHolderText({::getpid(), ownName_, true, {}});
  const LockHolderFacts facts = turnLockHolder(root_, l.lock.name());
  return facts.pid > 0 ? lockHolderText(facts) : QString();
}

void FileTurns::setLongWaitTeller(int ms, LongWait told) {
  longWaitMs_ = ms;
  longWaitTold_ = std::move(told);
}

void FileTurns::watch(const QString& folder) {
  if (inotify_ < 0 || folder.isEmpty() || watched_.contains(folder)) return;
  // The folder, not the files: a lock file made anew is watched as well. Any close counts:
  // a holder that opened its file only to read it gives its lock back as it closes it, and
  // the data root folder, when it is the lock, is opened for reading.
  const int wd = ::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(),
                                     IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR);
  if (wd >= 0) watched_.insert(folder, wd);
}

void FileTurns::startWatching() {
  if (!poll_) {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(pollMs_);
    QObject::connect(poll_.get(), &QTimer::timeout, [this] { retryWaiters(true); });
  }
  poll_->start();
  if (inotify_ < 0) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
      notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        alignas(inotify_event) char events[4096];
        while (::read(inotify_, events, sizeof events) > 0) {
        }
        retryWaiters(false);
      });
    }
  }
  for (const std::unique_ptr<Lock>& l : locks_) {
    if (!l->waiter) continue;
    watch(l->lock.folder());
    watch(l->queue.folder());
  }
}

void FileTurns::wait(Shared what, std::function<void()> granted) {
  Lock& l = lock(what);
  l.waiter = std::move(granted);
  l.queue.join();
  l.lock.locate();  // the folder to watch
  startWatching();
  if (longWaitTold_) {
    l.longWait = std::make_unique<QTimer>();
    l.longWait->setSingleShot(true);
    QObject::connect(l.longWait.get(), &QTimer::timeout, [this, what] {
      if (lock(what).waiter && longWaitTold_) longWaitTold_(what, holder(what));
    });
    l.longWait->start(longWaitMs_);
  }
  // A holder that gave the lock back before the watch was there is seen at once.
  QTimer::singleShot(0, poll_.get(), [this] { retryWaiters(false); });
}

void FileTurns::cancelWait(Shared what) {
  Lock& l = lock(what);
  l.waiter = nullptr;
  l.longWait.reset();
  l.queue.leave();
  stopPollingWhenNobodyWaits();
}

void FileTurns::stopPollingWhenNobodyWaits() {
  for (const std::unique_ptr<Lock>& l : locks_)
    if (l->waiter) return;
  if (poll_) poll_->stop();
}

void FileTurns::retryWaiters(bool looking) {
  for (const std::unique_ptr<Lock>& l : locks_) {
    Lock& waiting = *l;
    if (!waiting.waiter || waiting.held) continue;
    const bool mine = waiting.queue.grant(
        looking, [this, &waiting] { return take(waiting); },
        [&waiting] {
          waiting.held = false;
          waiting.lock.give();
        });
    if (!mine) continue;
    std::function<void()> granted = std::move(l->waiter);
    l->waiter = nullptr;
    l->longWait.reset();
    l->queue.leave();
    granted();
  }
  stopPollingWhenNobodyWaits();
}

void FileTurns::give(Shared what) {
  Lock& l = lock(what);
  if (!l.held) return;
  l.held = false;
  if (l.alone) {
    l.alone = false;
    return;
  }
  // Closing the file gives the lock back and tells the waiters' watches.
  l.lock.give();
}

bool FileTurns::held(Shared what) const { return lock(what).held; }

}  // namespace vendolin
