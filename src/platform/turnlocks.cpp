#include "platform/turnlocks.h"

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
#include <map>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ownership.h"
#include "common/systemerror.h"

namespace vendolin {

void sleepMs(double ms) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ms / 1000);
  t.tv_nsec = static_cast<long>((ms - static_cast<double>(t.tv_sec) * 1000) * 1'000'000);
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

QString turnsFolderOf(const QString& dataRoot) {
  return QDir(dataRoot).filePath(QStringLiteral(".turns"));
}

namespace {

constexpr const char* kTurnsFolder = ".turns";
constexpr const char* kFallbackFolder = ".turns-fallback";

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

int openRootFolder(const QString& dataRoot) {
  // The data root as the user named it (a link there is the user's choice); nothing below it
  // is reached through a link.
  return ::open(encoded(dataRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Why an entry of the data root that should be ours alone is not, or none (a group that may
// write in it is the user's own while the user alone is of it, othersMayWrite).
QString ownershipProblem(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return QStringLiteral("appartiene a un altro utente");
  if (othersMayWrite(st)) return QStringLiteral("altri utenti possono scriverci");
  return {};
}

// Why a lock file (`file`, as fstat or lstat finds it) may not hold a lock, or none: it must be
// a regular file of the user's with no other name.
QString lockFileProblem(const struct stat& file) {
  if (!S_ISREG(file.st_mode)) return QStringLiteral("non è un file");
  if (file.st_uid != ::geteuid()) return QStringLiteral("appartiene a un altro utente");
  if (file.st_nlink != 1) return QStringLiteral("ha più di un nome (un collegamento fisso)");
  return {};
}

// Why `name` of the folder `dir` could not be opened as what it should be (`folder`: a folder,
// else a file), from the error of the open and a look at the entry itself.
QString openProblem(int dir, const char* name, int error, bool folder) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return QStringLiteral("è un collegamento");
    if (folder && !S_ISDIR(st.st_mode)) return QStringLiteral("non è una cartella");
    if (!folder && S_ISDIR(st.st_mode)) return QStringLiteral("è una cartella");
  }
  return systemErrorText(error);
}

// The folder `name` of the data root, made when missing, opened without following a link and
// checked to be the user's alone; -1 and why not otherwise.
int openLockFolder(int root, const char* name, QString* problem) {
  if (::mkdirat(root, name, 0700) != 0 && errno != EEXIST) {
    *problem = systemErrorText(errno);
    // It may be there all the same (a file system that refuses the make before the look).
  }
  const int dir = ::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    *problem = openProblem(root, name, errno, true);
    return -1;
  }
  struct stat st {};
  if (::fstat(dir, &st) != 0 || !(*problem = ownershipProblem(st)).isEmpty()) {
    ::close(dir);
    return -1;
  }
  problem->clear();
  return dir;
}

// The lock file `name` of the folder `dir`, made when missing; opened for reading and writing
// when it can be, else for reading (a lock needs no more); never through a link, never a
// pipe waited on; checked to be a regular file of the user's with no other name.
int openLockFileIn(int dir, const QByteArray& name, bool* writable, QString* problem) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | flags, 0600);
  *writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::openat(dir, name.constData(), O_RDONLY | flags);
  if (fd < 0) {
    *problem = openProblem(dir, name.constData(), errno, false);
    return -1;
  }
  struct stat file {};
  const QString why = ::fstat(fd, &file) != 0 ? systemErrorText(errno) : lockFileProblem(file);
  if (!why.isEmpty()) {
    ::close(fd);
    *problem = why;
    return -1;
  }
  return fd;
}

}  // namespace

TurnFile openTurnFile(const QString& dataRoot, const QString& name) {
  TurnFile out;
  const int root = openRootFolder(dataRoot);
  if (root < 0) {
    out.problem = QStringLiteral("la cartella dei dati %1 non si apre (%2)")
                      .arg(dataRoot, systemErrorText(errno));
    return out;
  }
  const QByteArray fileName = encoded(name);
  const QString turns = QDir(dataRoot).filePath(QString::fromLatin1(kTurnsFolder));
  const QString fallback = QDir(dataRoot).filePath(QString::fromLatin1(kFallbackFolder));
  QString why;
  for (const auto& [folderName, folderPath, place] :
       {std::tuple{kTurnsFolder, turns, LockPlace::Turns},
        std::tuple{kFallbackFolder, fallback, LockPlace::Fallback}}) {
    QString problem;
    const int dir = openLockFolder(root, folderName, &problem);
    if (dir >= 0) {
      out.fd = openLockFileIn(dir, fileName, &out.writable, &problem);
      ::close(dir);
      if (!problem.isEmpty())
        problem = QStringLiteral("il file %1 %2").arg(QDir(folderPath).filePath(name), problem);
    } else {
      problem = QStringLiteral("la cartella %1 %2").arg(folderPath, problem);
    }
    if (out.fd >= 0) {
      ::close(root);
      out.place = place;
      out.folder = folderPath;
      out.problem = why;
      return out;
    }
    // The first reason is the one told: why the lock is not in ".turns".
    if (why.isEmpty()) why = problem;
  }
  out.fd = root;
  out.place = LockPlace::Root;
  out.folder = dataRoot;
  out.problem = why;
  return out;
}

namespace {

// The bytes of the data root folder on which the places of the locks are marked: for each lock
// name (a digest of 40 bits) four bytes, one for each place. Far above the bytes of the marks
// of problems standing (kStandingMarks), which the folder carries too.
constexpr off_t kPlaceMarks = off_t{1} << 44;
constexpr off_t kStandingMarks = off_t{1} << 42;

quint64 digest40(const QString& text) {
  const QByteArray d = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  quint64 v = 0;
  for (int i = 0; i < 5; ++i) v = (v << 8) | static_cast<unsigned char>(d[i]);
  return v;
}

off_t placeByte(const QString& name, LockPlace place) {
  return kPlaceMarks + static_cast<off_t>(digest40(name)) * 4 + static_cast<off_t>(place);
}

}  // namespace

LockHolderFacts turnLockHolder(const QString& dataRoot, const QString& name) {
  // The lock file (or folder) as the lock itself finds it.
  const TurnFile file = openTurnFile(dataRoot, name);
  if (file.fd < 0) return {};
  QByteArray note(512, '\0');
  const ssize_t got =
      file.place == LockPlace::Root ? 0 : ::pread(file.fd, note.data(), note.size(), 0);
  note.resize(std::max<ssize_t>(got, 0));
  const LockHolderFacts facts = lockHolderOf(file.fd, note);
  ::close(file.fd);
  return facts;
}

std::optional<LockPlace> placeHeldElsewhere(int agreement, const QString& name, LockPlace place) {
  if (agreement < 0) return std::nullopt;
  for (const LockPlace other : {LockPlace::Turns, LockPlace::Fallback, LockPlace::Root}) {
    if (other == place) continue;
    const off_t at = placeByte(name, other);
    if (byteLockedElsewhere(agreement, at, at + 1) >= 0) return other;
  }
  return std::nullopt;
}

bool holdPlace(int agreement, const QString& name, LockPlace place, bool holding) {
  return agreement >= 0 && lockByte(agreement, holding ? F_RDLCK : F_UNLCK, placeByte(name, place));
}

TurnRecord::TurnRecord(const QString& dataRoot, const QString& name) {
  const TurnFile file = openTurnFile(dataRoot, name);
  place_ = file.place;
  const bool folder = file.place == LockPlace::Turns || file.place == LockPlace::Fallback;
  if (folder && file.writable) {
    // Where the other processes have it, while the turns move, is not here: it is not opened.
    agreement_ = openRootFolder(dataRoot);
    holdPlace(agreement_, name, place_, true);
    if (placeHeldElsewhere(agreement_, name, place_)) {
      ::close(file.fd);
      ::close(std::exchange(agreement_, -1));
      problem_ = QStringLiteral(
                     "il file %1 è aperto da un'altra finestra del programma in un'altra "
                     "cartella dei turni (i turni stanno cambiando cartella): riprovare")
                     .arg(name);
      return;
    }
    fd_ = file.fd;
    path_ = QDir(file.folder).filePath(name);
    return;
  }
  if (file.fd >= 0) ::close(file.fd);
  if (folder) {
    problem_ = QStringLiteral("il file %1 non si può scrivere")
                   .arg(QDir(file.folder).filePath(name));
    return;
  }
  problem_ =
      QStringLiteral("il file %1 non si può tenere né nella cartella %2 né nella cartella %3 (%4)")
          .arg(name, QDir(dataRoot).filePath(QString::fromLatin1(kTurnsFolder)),
               QDir(dataRoot).filePath(QString::fromLatin1(kFallbackFolder)), file.problem);
}

TurnRecord::~TurnRecord() {
  if (fd_ >= 0) ::close(fd_);
  if (agreement_ >= 0) ::close(agreement_);  // its place's mark goes with it
}

std::optional<QByteArray> TurnRecord::read(qint64 maxBytes) {
  if (fd_ < 0) return std::nullopt;
  QByteArray bytes(maxBytes, '\0');
  qint64 got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, static_cast<size_t>(maxBytes - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem_ = QStringLiteral("impossibile leggere il file %1 (%2)")
                     .arg(path_, systemErrorText(errno));
      return std::nullopt;
    }
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(got);
  return bytes;
}

bool TurnRecord::write(const QByteArray& bytes) {
  if (fd_ < 0) return false;
  int error = 0;
  qint64 done = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n = ::pwrite(fd_, bytes.constData() + done,
                               static_cast<size_t>(bytes.size() - done), done);
    if (n > 0)
      done += n;
    else if (n == 0)
      error = EIO;
    else if (errno != EINTR)
      error = errno;
  }
  if (error == 0 && ::ftruncate(fd_, bytes.size()) != 0) error = errno;
  if (error != 0) {
    problem_ =
        QStringLiteral("impossibile scrivere il file %1 (%2)").arg(path_, systemErrorText(error));
    return false;
  }
  return true;
}

QString lockPlaceText(LockPlace place, const QString& problem, const QString& dataRoot) {
  const QString head =
      QStringLiteral(
          "I turni delle finestre (il desktop, i file condivisi) non si possono tenere "
          "dove devono: %1")
          .arg(problem);
  switch (place) {
    case LockPlace::Turns:
      return {};
    case LockPlace::Fallback:
      return head + QStringLiteral("; sono tenuti nella cartella %1.")
                        .arg(QDir(dataRoot).filePath(QString::fromLatin1(kFallbackFolder)));
    case LockPlace::Root:
      return head + QStringLiteral(
                        "; sono tenuti sulla cartella dei dati %1 stessa, un solo turno alla volta "
                        "per tutto il programma.")
                        .arg(dataRoot);
    case LockPlace::None:
      break;
  }
  return head + QStringLiteral(
                    "; nessun turno si può tenere: gli ordini delle finestre e le loro modifiche "
                    "dei file condivisi possono sovrapporsi.");
}

namespace {

struct LockPlaceTelling {
  QMutex mutex;
  const void* owner = nullptr;
  std::function<void(const QString&)> tell;
  QSet<QString> told;
};
LockPlaceTelling& lockPlaceTelling() {
  static LockPlaceTelling telling;
  return telling;
}

void tellLockPlace(const QString& text) {
  if (text.isEmpty()) return;
  std::function<void(const QString&)> tell;
  {
    LockPlaceTelling& t = lockPlaceTelling();
    QMutexLocker locker(&t.mutex);
    if (!t.tell || t.told.contains(text)) return;
    t.told.insert(text);
    tell = t.tell;
  }
  tell(text);
}

// The data root folders this process holds as its one lock, by folder: how many of its locks
// stand on each.
struct RootHold {
  int fd = -1;
  int count = 0;
};
QMutex& rootHoldsMutex() {
  static QMutex mutex;
  return mutex;
}
std::map<std::pair<quint64, quint64>, RootHold>& rootHolds() {
  static std::map<std::pair<quint64, quint64>, RootHold> holds;
  return holds;
}

// Takes a lock without waiting: 0 when taken, else the error (EWOULDBLOCK: held elsewhere).
int lockAtOnce(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether `fd` is still the file `name` of `folder` (neither removed nor replaced).
bool stillNamed(int fd, const QString& folder, const QString& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(AT_FDCWD, encoded(QDir(folder).filePath(name)).constData(), &named,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

bool turnFileStillSound(int fd, const QString& folder, const QString& name) {
  struct stat dir {};
  struct stat held {};
  return fd >= 0 && ::lstat(encoded(folder).constData(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
         ownershipProblem(dir).isEmpty() && ::fstat(fd, &held) == 0 &&
         lockFileProblem(held).isEmpty() && stillNamed(fd, folder, name);
}

void wakeTurnWatches(const QString& folder, const QString& name) {
  const int fd = ::open(encoded(QDir(folder).filePath(name)).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

void setLockPlaceTeller(const void* owner, std::function<void(const QString& text)> tell) {
  LockPlaceTelling& t = lockPlaceTelling();
  QMutexLocker locker(&t.mutex);
  if (!tell && owner != t.owner) return;
  t.owner = tell ? owner : nullptr;
  t.tell = std::move(tell);
  t.told.clear();
}

TurnLock::TurnLock(QString dataRoot, QString name)
    : root_(std::move(dataRoot)), name_(std::move(name)) {}

TurnLock::~TurnLock() {
  give();
  closeFile();
  if (agreement_ >= 0) ::close(agreement_);
}

bool TurnLock::agree() {
  if (agreement_ < 0) agreement_ = openRootFolder(root_);
  // Marked first, then looked for elsewhere: of two processes that find two places at one
  // moment, at least one sees the other's mark (and both may: each then waits, and they agree
  // at their next try, finding the same place).
  agreed_ = holdPlace(agreement_, name_, place_, true);
  if (!placeHeldElsewhere(agreement_, name_, place_)) return true;
  disagree();
  return false;
}

void TurnLock::disagree() {
  if (agreed_) holdPlace(agreement_, name_, place_, false);
  agreed_ = false;
}

int TurnLock::noteFile() const {
  return taken_ && writable_ && place_ != LockPlace::Root ? fd_ : -1;
}

void TurnLock::writeNote(const QString& windows) {
  const int note = noteFile();
  if (note < 0) return;
  // The file is this process's alone while it holds the lock.
  const QByteArray bytes = turnNoteBytes({static_cast<qint64>(::getpid()), windows});
  if (::pwrite(note, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == bytes.size())
    (void)::ftruncate(note, bytes.size());
}

void TurnLock::closeFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool TurnLock::earlierPlaceLooksUsable() const {
  if (place_ == LockPlace::Turns) return false;
  QStringList earlier = {QString::fromLatin1(kTurnsFolder)};
  if (place_ == LockPlace::Root || place_ == LockPlace::None)
    earlier.append(QString::fromLatin1(kFallbackFolder));
  for (const QString& folderName : earlier) {
    const QString folder = QDir(root_).filePath(folderName);
    struct stat st {};
    if (::lstat(encoded(folder).constData(), &st) != 0) {
      if (::access(encoded(root_).constData(), W_OK) == 0) return true;  // it would be made
      continue;
    }
    if (!S_ISDIR(st.st_mode) || !ownershipProblem(st).isEmpty()) continue;
    const QString file = QDir(folder).filePath(name_);
    if (::lstat(encoded(file).constData(), &st) != 0) {
      if (::access(encoded(folder).constData(), W_OK) == 0) return true;
      continue;
    }
    if (lockFileProblem(st).isEmpty()) return true;
  }
  return false;
}

TurnLock::Take TurnLock::tryTake() {
  if (taken_) return Take::Held;
  // The file is kept open while the lock is held elsewhere, so looking again makes no close
  // that would wake every waiter's watch; it is opened anew once it is no longer the file of
  // its name, or the lock's proper place can hold it again. A file removed or replaced between
  // its opening and its lock is opened again; a name that keeps changing is taken for held.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (fd_ >= 0 && ((place_ != LockPlace::Root && !turnFileStillSound(fd_, folder_, name_)) ||
                     earlierPlaceLooksUsable()))
      closeFile();
    locate();
    if (place_ == LockPlace::None) return Take::Alone;
    // Another process holds it in the place it had: it is held, wherever this one finds it.
    if (!agree()) return Take::Held;
    if (place_ == LockPlace::Root) {
      const Take take = takeRoot();
      if (take != Take::Taken) disagree();
      return take;
    }
    const int error = lockAtOnce(fd_);
    if (error != 0) disagree();
    if (error == EWOULDBLOCK) return Take::Held;
    if (error != 0) {
      // A file system that takes no lock.
      closeFile();
      tellLockPlace(lockPlaceText(LockPlace::None, systemErrorText(error), root_));
      place_ = LockPlace::None;
      return Take::Alone;
    }
    if (!stillNamed(fd_, folder_, name_)) {
      disagree();
      closeFile();
      continue;
    }
    taken_ = true;
    return Take::Taken;
  }
  return Take::Held;
}

void TurnLock::locate() {
  if (fd_ >= 0 || taken_) return;
  const TurnFile file = openTurnFile(root_, name_);
  place_ = file.place;
  folder_ = file.folder;
  fd_ = file.fd;
  writable_ = file.writable;
  tellLockPlace(lockPlaceText(file.place, file.problem, root_));
}

TurnLock::Take TurnLock::takeRoot() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    closeFile();
    return Take::Alone;
  }
  const std::pair<quint64, quint64> key{st.st_dev, st.st_ino};
  QMutexLocker locker(&rootHoldsMutex());
  RootHold& hold = rootHolds()[key];
  if (hold.count == 0) {
    const int error = lockAtOnce(fd_);
    if (error != 0) {
      rootHolds().erase(key);
      if (error == EWOULDBLOCK) return Take::Held;
      closeFile();
      tellLockPlace(lockPlaceText(LockPlace::None, systemErrorText(error), root_));
      return Take::Alone;
    }
    // The folder's descriptor is the process's lock now, closed with its last holder.
    hold.fd = std::exchange(fd_, -1);
  }
  ++hold.count;
  rootKey_[0] = key.first;
  rootKey_[1] = key.second;
  taken_ = true;
  return Take::Taken;
}

void TurnLock::give() {
  if (!taken_) return;
  taken_ = false;
  if (place_ == LockPlace::Root) {
    {
      QMutexLocker locker(&rootHoldsMutex());
      const auto it = rootHolds().find({rootKey_[0], rootKey_[1]});
      if (it != rootHolds().end() && --it->second.count == 0) {
        ::close(it->second.fd);
        rootHolds().erase(it);
      }
    }
    disagree();
    return;
  }
  // The file stays open for the next take, which checks only that it is still the sound file
  // of its name. Unlocking it gives the lock back; a close of the file (opened for that alone)
  // tells the waiters' watches. Its place is no longer this process's after it.
  if (::flock(fd_, LOCK_UN) != 0) closeFile();
  disagree();
  wakeTurnWatches(folder_, name_);
}

bool lockByte(int fd, short type, off_t at) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

off_t byteLockedElsewhere(int fd, off_t from, off_t to) {
  if (to != 0 && to <= from) return -1;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = from;
  range.l_len = to == 0 ? 0 : to - from;
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) return -1;
  // A lock of another program over a range counts from within the range asked about.
  return std::max(range.l_start, from);
}

namespace {

// A mark's bytes: the decision, held for the moment of deciding, and the standing, held shared
// by every process that has the problem standing.
constexpr off_t kDecisionByte = 0;
constexpr off_t kStandingByte = 1;

}  // namespace

StandingMarks::StandingMarks(QString dataRoot) : root_(std::move(dataRoot)) {}

StandingMarks::~StandingMarks() {
  for (const int fd : std::as_const(marks_)) ::close(fd);
}

bool StandingMarks::mark(const QString& key) {
  if (marks_.contains(key)) return false;
  const QString name =
      QStringLiteral("notice-") +
      QString::fromLatin1(
          QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)) +
      QStringLiteral(".mark");
  const TurnFile file = openTurnFile(root_, name);
  if (file.place == LockPlace::Root) {
    // The mark is a byte of the data root folder; the decision is taken holding the lock of
    // the folder, which stands for all the locks of a process there.
    TurnLock decision(root_, name);
    TurnLock::Take take = decision.tryTake();
    for (int tries = 0; tries < 50 && take == TurnLock::Take::Held; ++tries) {
      sleepMs(2);
      take = decision.tryTake();
    }
    if (take == TurnLock::Take::Held) {
      ::close(file.fd);
      return true;
    }
    const off_t at = kStandingMarks + static_cast<off_t>(digest40(key));
    const bool first = byteLockedElsewhere(file.fd, at, at + 1) < 0;
    lockByte(file.fd, F_RDLCK, at);
    decision.give();
    marks_.insert(key, file.fd);
    return first;
  }
  if (file.place == LockPlace::None || !file.writable) {
    if (file.fd >= 0) ::close(file.fd);
    return true;
  }
  // The decision is taken in a moment: a process stopped in the middle of one is waited for a
  // short while, then this one tells its text itself.
  bool deciding = false;
  for (int tries = 0; tries < 50 && !(deciding = lockByte(file.fd, F_WRLCK, kDecisionByte));
       ++tries)
    sleepMs(2);
  if (!deciding) {
    ::close(file.fd);
    return true;
  }
  const bool first = byteLockedElsewhere(file.fd, kStandingByte, kStandingByte + 1) < 0;
  lockByte(file.fd, F_RDLCK, kStandingByte);
  lockByte(file.fd, F_UNLCK, kDecisionByte);
  marks_.insert(key, file.fd);
  return first;
}

void StandingMarks::unmark(const QString& key) {
  const auto it = marks_.find(key);
  if (it == marks_.end()) return;
  ::close(it.value());
  marks_.erase(it);
}

}  // namespace vendolin
