#include "platform/turns.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "common/sharedfiles.h"

namespace vendolin {
QString FileTurns::folderOf(const QString& dataRoot) { return turnsFolderOf(dataRoot); }

FileTurns::FileTurns(QString folder, int pollMs) : folder_(std::move(folder)), pollMs_(pollMs) {
  lock(Shared::Desktop).name = QStringLiteral("desktop.lock");
  lock(Shared::SmsGateway).name = QStringLiteral("sms.lock");
}

FileTurns::~FileTurns() {
  notifier_.reset();
  for (Lock& l : locks_)
    if (l.fd >= 0) ::close(l.fd);
  if (inotify_ >= 0) ::close(inotify_);
}

bool FileTurns::tryTake(Shared what) {
  Lock& l = lock(what);
  if (l.held) return false;
  if (l.fd < 0) {
    const TurnFile file = openTurnFile(folder_, l.name);
    if (file.alone) {
      l.held = l.alone = true;
      return true;
    }
    l.fd = file.fd;
  }
  int r;
  do {
    r = ::flock(l.fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    l.held = true;
    return true;
  }
  if (errno == EWOULDBLOCK) return false;
  // A file that takes no lock (a file system without them): work as if alone.
  l.held = l.alone = true;
  return true;
}

void FileTurns::startWatching() {
  if (!poll_) {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(pollMs_);
    QObject::connect(poll_.get(), &QTimer::timeout, [this] { retryWaiters(); });
  }
  poll_->start();
  if (inotify_ < 0) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) {
      // The folder, not the files: a lock file made anew is watched as well. Any close counts:
      // a holder that opened its file only to read it gives its lock back as it closes it.
      if (::inotify_add_watch(inotify_, QFile::encodeName(folder_).constData(),
                              IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
        ::close(inotify_);
        inotify_ = -1;
      } else {
        notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
          alignas(inotify_event) char events[4096];
          while (::read(inotify_, events, sizeof events) > 0) {
          }
          retryWaiters();
        });
      }
    }
  }
  // A holder that gave the lock back before the watch was there is seen at once.
  QTimer::singleShot(0, poll_.get(), [this] { retryWaiters(); });
}

void FileTurns::wait(Shared what, std::function<void()> granted) {
  Lock& l = lock(what);
  l.waiter = std::move(granted);
  startWatching();
}

void FileTurns::cancelWait(Shared what) {
  lock(what).waiter = nullptr;
  stopPollingWhenNobodyWaits();
}

void FileTurns::stopPollingWhenNobodyWaits() {
  for (const Lock& l : locks_)
    if (l.waiter) return;
  if (poll_) poll_->stop();
}

void FileTurns::retryWaiters() {
  for (int i = 0; i < static_cast<int>(locks_.size()); ++i) {
    Lock& l = locks_[i];
    if (!l.waiter || !tryTake(static_cast<Shared>(i))) continue;
    std::function<void()> granted = std::move(l.waiter);
    l.waiter = nullptr;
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
  ::close(l.fd);
  l.fd = -1;
}

bool FileTurns::held(Shared what) const { return lock(what).held; }

}  // namespace vendolin
