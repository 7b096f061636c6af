#include "platform/sharedfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vendolin {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiter with waiters ahead looks whether the lock stands free for them (so that
// one of them that stopped is passed, TurnQueue).
constexpr int kLookMs = 200;
// Without a watch, how often a waiter looks at the lock, at most.
constexpr double kUnwatchedLookMs = 8;

// The shared-file locks this process holds, by lock name, with the thread holding each: flock
// locks belong to an open file, so a second hold of the same file in one thread would wait for
// the first.
QMutex& heldMutex() {
  static QMutex mutex;
  return mutex;
}
QHash<QString, std::thread::id>& heldHere() {
  static QHash<QString, std::thread::id> names;
  return names;
}

// The name of a lock's queue and of its record of the latest change, beside the lock file.
QString besideLock(const QString& lockName, const char* suffix) {
  QString name = lockName;
  if (name.endsWith(QStringLiteral(".lock"))) name.chop(5);
  return name + QLatin1String(suffix);
}

// The folders a waiter watches: it hears of every file closed in them (a holder giving the lock
// back, a waiter leaving the queue) and, for the rest, waits where it stands.
class FolderWakes {
 public:
  FolderWakes() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWakes() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWakes(const FolderWakes&) = delete;
  FolderWakes& operator=(const FolderWakes&) = delete;

  void watch(const QString& folder) {
    if (fd_ < 0 || folder.isEmpty() || watched_.contains(folder)) return;
    if (::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                            IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR) >= 0)
      watched_.insert(folder);
  }

  // Waits `ms` at most for a file closed in a folder watched (without a watch, a few
  // milliseconds); false when `stop` became readable.
  bool wait(double ms, int stop) {
    if (watched_.isEmpty()) {
      if (stop < 0) {
        sleepMs(std::min(ms, kUnwatchedLookMs));
        return true;
      }
      ms = std::min(ms, kUnwatchedLookMs);
    }
    pollfd fds[2] = {{watched_.isEmpty() ? -1 : fd_, POLLIN, 0}, {stop, POLLIN, 0}};
    const int n = ::poll(fds, stop >= 0 ? 2 : 1, static_cast<int>(std::ceil(ms)));
    if (n > 0 && (fds[1].revents & POLLIN)) return false;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      alignas(inotify_event) char events[4096];
      while (::read(fd_, events, sizeof events) > 0) {
      }
    }
    return true;
  }

 private:
  int fd_;
  QSet<QString> watched_;
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

SharedFileLocks::SharedFileLocks(QString dataRoot, Waits waits)
    : root_(std::move(dataRoot)), waits_(waits) {}

SharedFileLocks::~SharedFileLocks() = default;

QString SharedFileLocks::lockName(const QString& localPath) {
  const QString path = QFileInfo(localPath).absoluteFilePath();
  QString own;
  for (const QChar c : QFileInfo(path).fileName()) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                       (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
    own.append(plain ? c : QChar(u'_'));
  }
  const QByteArray digest =
      QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStringLiteral("file-") + own.left(48) + u'-' + QString::fromLatin1(digest) +
         QStringLiteral(".lock");
}

SharedFileLocks::Waits SharedFileLocks::waits() const {
  QMutexLocker locker(&mutex_);
  return waits_;
}

void SharedFileLocks::setWaits(const Waits& waits) {
  QMutexLocker locker(&mutex_);
  waits_ = waits;
}

void SharedFileLocks::setOwnName(const QString& windows) {
  QMutexLocker locker(&mutex_);
  ownName_ = windows;
}

SharedFileLocks::Hold SharedFileLocks::hold(const QString& localPath) {
  const QString name = lockName(localPath);
  int limitMs = 0;
  {
    QMutexLocker locker(&mutex_);
    limitMs = stuck_.contains(name) ? waits_.stuckMs : waits_.firstMs;
  }
  Hold out = take(name, limitMs, -1);
  if (out.ranOut_) {
    QMutexLocker locker(&mutex_);
    stuck_.insert(name);
  }
  return out;
}

SharedFileLocks::Hold SharedFileLocks::hold(const QString& localPath, int limitMs, int stop) {
  return take(lockName(localPath), limitMs, stop);
}

std::unique_ptr<TurnQueue> SharedFileLocks::borrowQueue(const QString& name) {
  QMutexLocker locker(&mutex_);
  if (const auto it = queues_.find(name); it != queues_.end()) {
    std::unique_ptr<TurnQueue> queue = std::move(it->second);
    queues_.erase(it);
    return queue;
  }
  return std::make_unique<TurnQueue>(root_, besideLock(name, ".queue"));
}

void SharedFileLocks::returnQueue(const QString& name, std::unique_ptr<TurnQueue> queue) {
  queue->leave();
  QMutexLocker locker(&mutex_);
  queues_.try_emplace(name, std::move(queue));
}

SharedFileLocks::Hold SharedFileLocks::take(const QString& name, int limitMs, int stop) {
  Hold out;
  out.root_ = root_;
  {
    QMutexLocker locker(&heldMutex());
    // Refused, in every build: the caller tells that the change did not go.
    if (heldHere().value(name) == std::this_thread::get_id()) {
      QMutexLocker own(&mutex_);
      out.holder_ = lockHolderText({::getpid(), ownName_, true, {}});
      return out;
    }
  }
  auto lock = std::make_unique<TurnLock>(root_, name);
  std::unique_ptr<TurnQueue> queue = borrowQueue(name);
  const auto putQueueBack = [&] { returnQueue(name, std::move(queue)); };

  // A free lock nobody waits for is taken at once.
  TurnLock::Take take = TurnLock::Take::Held;
  if (!queue->othersWait()) take = lock->tryTake();
  if (take == TurnLock::Take::Held) {
    queue->join();
    FolderWakes wakes;
    lock->locate();
    wakes.watch(lock->folder());
    wakes.watch(queue->folder());
    // The limit runs from the last progress: the start, or a waiter ahead taking its turn.
    Clock::time_point since = Clock::now();
    Clock::time_point lookedAt = since;
    int ahead = queue->waitingAhead();
    for (;;) {
      const bool looking = msSince(lookedAt) >= kLookMs;
      if (looking) lookedAt = Clock::now();
      const bool mine = queue->grant(
          looking, [&lock] { return lock->tryTake(); }, [&lock] { lock->give(); });
      if (mine) {
        take = lock->taken() ? TurnLock::Take::Taken : TurnLock::Take::Alone;
        break;
      }
      if (const int now = queue->waitingAhead(); now < ahead) {
        ahead = now;
        since = Clock::now();
      }
      const double left = limitMs - msSince(since);
      if (left <= 0) {
        putQueueBack();
        out.ranOut_ = true;
        const LockHolderFacts facts = turnLockHolder(root_, name);
        if (facts.pid > 0) out.holder_ = lockHolderText(facts);
        return out;
      }
      const double untilLook = ahead > 0 ? kLookMs - msSince(lookedAt) : left;
      if (!wakes.wait(std::max(0.0, std::min(left, untilLook)), stop)) {
        putQueueBack();
        return out;
      }
    }
  }
  putQueueBack();
  out.taken_ = true;
  if (take == TurnLock::Take::Alone) return out;
  {
    QMutexLocker locker(&mutex_);
    stuck_.remove(name);
    lock->writeNote(ownName_);
  }
  out.lock_ = std::move(lock);
  out.name_ = name;
  QMutexLocker locker(&heldMutex());
  heldHere().insert(name, std::this_thread::get_id());
  return out;
}

SharedFileLocks::Hold::Hold(Hold&& other) noexcept
    : lock_(std::move(other.lock_)),
      taken_(std::exchange(other.taken_, false)),
      ranOut_(std::exchange(other.ranOut_, false)),
      root_(std::move(other.root_)),
      name_(std::move(other.name_)),
      holder_(std::move(other.holder_)) {
  other.name_.clear();
}

SharedFileLocks::Hold& SharedFileLocks::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::move(other.lock_);
    taken_ = std::exchange(other.taken_, false);
    ranOut_ = std::exchange(other.ranOut_, false);
    root_ = std::move(other.root_);
    name_ = std::move(other.name_);
    holder_ = std::move(other.holder_);
    other.name_.clear();
  }
  return *this;
}

SharedFileLocks::Hold::~Hold() { release(); }

void SharedFileLocks::Hold::release() {
  taken_ = false;
  if (!lock_) return;
  {
    QMutexLocker locker(&heldMutex());
    heldHere().remove(name_);
  }
  name_.clear();
  // Giving the lock back closes its file.
  lock_.reset();
}

bool SharedFileLocks::Hold::markLatest(const ChangeStamp& stamp) {
  // Without a lock (none can be had), the process works as if alone.
  if (!lock_) return true;
  TurnRecord record(root_, besideLock(name_, ".latest"));
  if (!record.opened()) return true;
  const std::optional<QByteArray> bytes = record.read(256);
  if (bytes) {
    const std::optional<ChangeStamp> last = readChangeStamp(*bytes);
    if (last && !stamp.after(*last)) return false;
  }
  record.write(changeStampBytes(stamp));
  return true;
}

FileLock SharedFileLocks::lockFor(const QString& localPath) {
  auto held = std::make_shared<Hold>(hold(localPath));
  if (!*held) return {nullptr, held->holder()};
  return {held, {}};
}

SharedChange changeSharedFile(SharedFileLocks& locks, const QString& localPath,
                              const std::function<bool()>& change, QString* holder) {
  const SharedFileLocks::Hold hold = locks.hold(localPath);
  if (!hold) {
    if (holder) *holder = hold.holder();
    return SharedChange::Busy;
  }
  return change() ? SharedChange::Done : SharedChange::Failed;
}

QString sharedChangeFailureText(SharedChange outcome, const QString& shownFile,
                                const QString& holder) {
  if (outcome == SharedChange::Busy) return sharedFileBusyText(shownFile, holder);
  return QStringLiteral("impossibile scrivere il file %1").arg(shownFile);
}

}  // namespace vendolin
