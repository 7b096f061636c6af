#include "platform/sharedfiles.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <utility>

namespace vendolin {
namespace {

// The shared-file locks this process holds, by lock name: flock locks belong to an open file,
// so a second hold of the same file here would wait for the first.
QMutex& heldMutex() {
  static QMutex mutex;
  return mutex;
}
QSet<QString>& heldHere() {
  static QSet<QString> names;
  return names;
}

}  // namespace

SharedFileLocks::SharedFileLocks(QString dataRoot, Waits waits)
    : root_(std::move(dataRoot)), waits_(waits) {}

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

SharedFileLocks::Hold SharedFileLocks::hold(const QString& localPath) {
  Hold out;
  const QString name = lockName(localPath);
  {
    QMutexLocker locker(&heldMutex());
    // Refused, in every build: the caller tells that the change did not go.
    if (heldHere().contains(name)) return out;
  }
  auto lock = std::make_unique<TurnLock>(root_, name);
  const auto start = std::chrono::steady_clock::now();
  const int limitMs = stuck_.contains(name) ? waits_.stuckMs : waits_.firstMs;
  double pauseMs = 0.25;
  for (;;) {
    const TurnLock::Take take = lock->tryTake();
    if (take == TurnLock::Take::Alone) {
      out.taken_ = true;
      return out;
    }
    if (take == TurnLock::Take::Taken) break;
    const double waitedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (waitedMs >= limitMs) {
      stuck_.insert(name);
      return out;
    }
    // A holder changes its file in milliseconds: look again soon, less often the longer it
    // takes.
    sleepMs(std::min(pauseMs, limitMs - waitedMs));
    pauseMs = std::min(pauseMs * 2, 8.0);
  }
  stuck_.remove(name);
  out.lock_ = std::move(lock);
  out.taken_ = true;
  out.name_ = name;
  QMutexLocker locker(&heldMutex());
  heldHere().insert(name);
  return out;
}

SharedFileLocks::Hold::Hold(Hold&& other) noexcept
    : lock_(std::move(other.lock_)),
      taken_(std::exchange(other.taken_, false)),
      name_(std::move(other.name_)) {
  other.name_.clear();
}

SharedFileLocks::Hold& SharedFileLocks::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = std::move(other.lock_);
    taken_ = std::exchange(other.taken_, false);
    name_ = std::move(other.name_);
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

std::shared_ptr<void> SharedFileLocks::lockFor(const QString& localPath) {
  auto held = std::make_shared<Hold>(hold(localPath));
  if (!*held) return {};
  return held;
}

SharedChange changeSharedFile(SharedFileLocks& locks, const QString& localPath,
                              const std::function<bool()>& change) {
  const SharedFileLocks::Hold hold = locks.hold(localPath);
  if (!hold) return SharedChange::Busy;
  return change() ? SharedChange::Done : SharedChange::Failed;
}

QString sharedChangeFailureText(SharedChange outcome, const QString& shownFile) {
  if (outcome == SharedChange::Busy) return sharedFileBusyText(shownFile);
  return QStringLiteral("impossibile scrivere il file %1").arg(shownFile);
}

}  // namespace vendolin
