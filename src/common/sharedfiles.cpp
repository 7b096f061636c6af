#include "common/sharedfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendolin {

QString turnsFolderOf(const QString& dataRoot) {
  return QDir(dataRoot).filePath(QStringLiteral(".turns"));
}

TurnFile openTurnFile(const QString& folder, const QString& name) {
  TurnFile out;
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
    out.alone = true;
    return out;
  }
  out.fd = ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (out.fd < 0) out.alone = true;
  return out;
}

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

void sleepMs(double ms) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ms / 1000);
  t.tv_nsec = static_cast<long>((ms - static_cast<double>(t.tv_sec) * 1000) * 1'000'000);
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

SharedFileLocks::SharedFileLocks(QString folder, Waits waits)
    : folder_(std::move(folder)), waits_(waits) {}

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
    if (heldHere().contains(name)) {
      Q_ASSERT_X(false, "SharedFileLocks::hold", "a shared file's lock asked for while held");
      return out;
    }
  }
  const TurnFile file = openTurnFile(folder_, name);
  if (file.alone) {
    out.taken_ = true;
    return out;
  }
  const auto start = std::chrono::steady_clock::now();
  const int limitMs = stuck_.contains(name) ? waits_.stuckMs : waits_.firstMs;
  double pauseMs = 0.25;
  for (;;) {
    if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system that takes no lock: work as if alone.
      ::close(file.fd);
      out.taken_ = true;
      return out;
    }
    const double waitedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (waitedMs >= limitMs) {
      ::close(file.fd);
      stuck_.insert(name);
      return out;
    }
    // A holder changes its file in milliseconds: look again soon, less often the longer it
    // takes.
    sleepMs(std::min(pauseMs, limitMs - waitedMs));
    pauseMs = std::min(pauseMs * 2, 8.0);
  }
  stuck_.remove(name);
  out.fd_ = file.fd;
  out.taken_ = true;
  out.name_ = name;
  QMutexLocker locker(&heldMutex());
  heldHere().insert(name);
  return out;
}

SharedFileLocks::Hold::Hold(Hold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      taken_(std::exchange(other.taken_, false)),
      name_(std::move(other.name_)) {
  other.name_.clear();
}

SharedFileLocks::Hold& SharedFileLocks::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    taken_ = std::exchange(other.taken_, false);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

SharedFileLocks::Hold::~Hold() { release(); }

void SharedFileLocks::Hold::release() {
  taken_ = false;
  if (fd_ < 0) return;
  {
    QMutexLocker locker(&heldMutex());
    heldHere().remove(name_);
  }
  name_.clear();
  // Closing the file gives the lock back.
  ::close(fd_);
  fd_ = -1;
}

QString sharedFileBusyText(const QString& shownFile) {
  return QStringLiteral(
             "il file %1 è in uso da un'altra finestra del programma, che lo tiene "
             "da troppo tempo")
      .arg(shownFile);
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
