#include "platform/programinstance.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "common/systemerror.h"
#include "platform/windowprocesses.h"

namespace vendolin {
namespace {

// The socket's address through the root's descriptor: short whatever the root's path.
bool socketAddress(int root, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(root) + '/' +
                          QByteArray(kProgramSocketName);
  if (path.size() >= static_cast<qsizetype>(sizeof address->sun_path)) return false;
  std::copy(path.begin(), path.end(), address->sun_path);
  return true;
}

bool peerIsThisUser(int fd, pid_t* pid = nullptr) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  if (pid) *pid = peer.pid;
  return peer.uid == ::geteuid();
}

QString errorText(int error) { return systemErrorText(error); }

}  // namespace

ProgramClaim ProgramClaim::claim(const QString& root) {
  ProgramClaim c;
  const QByteArray path = QFile::encodeName(root);
  c.root_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (c.root_ < 0) {
    c.problem_ = QStringLiteral("la cartella dati %1 non si apre (%2)").arg(root, errorText(errno));
    return c;
  }
  c.lock_ = ::openat(c.root_, kProgramLockName,
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat st {};
  if (c.lock_ < 0 || ::fstat(c.lock_, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || st.st_nlink != 1) {
    const int error = errno;
    c.problem_ = QStringLiteral("il file %1/%2 non è un file dell'utente (%3)")
                     .arg(root, QString::fromLatin1(kProgramLockName),
                          c.lock_ < 0 ? errorText(error) : QStringLiteral("altro tipo o altro proprietario"));
    return c;
  }
  if (::flock(c.lock_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      c.state_ = State::Running;
      return c;
    }
    c.problem_ = QStringLiteral("il file %1/%2 non si può bloccare (%3)")
                     .arg(root, QString::fromLatin1(kProgramLockName), errorText(error));
    return c;
  }
  c.state_ = State::Own;
  // The lock is this program's: a socket left there is an ended program's.
  struct stat old {};
  if (::fstatat(c.root_, kProgramSocketName, &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(old.st_mode)) {
      c.problem_ = QStringLiteral("%1/%2 non è un socket: un altro avvio su questa cartella non "
                                  "potrà chiedere le finestre a questo programma")
                       .arg(root, QString::fromLatin1(kProgramSocketName));
      return c;
    }
    ::unlinkat(c.root_, kProgramSocketName, 0);
  }
  sockaddr_un address{};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || !socketAddress(c.root_, &address)) {
    if (fd >= 0) ::close(fd);
    c.problem_ = QStringLiteral("nessun socket per gli altri avvii (%1)").arg(errorText(errno));
    return c;
  }
  // For the user alone (the process has no other thread yet).
  const mode_t mask = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::umask(mask);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    c.problem_ = QStringLiteral("nessun socket per gli altri avvii in %1 (%2)")
                     .arg(root, errorText(bound != 0 ? error : errno));
    ::close(fd);
    return c;
  }
  c.listen_ = fd;
  return c;
}

ProgramClaim::ProgramClaim(ProgramClaim&& other) noexcept
    : state_(other.state_),
      problem_(std::move(other.problem_)),
      root_(std::exchange(other.root_, -1)),
      lock_(std::exchange(other.lock_, -1)),
      listen_(std::exchange(other.listen_, -1)) {}

ProgramClaim::~ProgramClaim() {
  if (listen_ >= 0) {
    ::close(listen_);
    // Still under the lock: the socket is this program's.
    ::unlinkat(root_, kProgramSocketName, 0);
  }
  if (lock_ >= 0) ::close(lock_);
  if (root_ >= 0) ::close(root_);
}

std::optional<QList<StartAnswer>> ProgramClaim::ask(const QList<StartRequest>& requests,
                                                    QString* why, pid_t* pid) const {
  using Clock = std::chrono::steady_clock;
  sockaddr_un address{};
  if (state_ != State::Running || !socketAddress(root_, &address)) {
    if (why) *why = QStringLiteral("nessun programma da interpellare");
    return std::nullopt;
  }
  // The running program may be starting still: its socket comes right after its lock.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
  int fd = -1;
  int error = 0;
  while (fd < 0) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      if (why) *why = errorText(errno);
      return std::nullopt;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    error = errno;
    ::close(fd);
    fd = -1;
    if (Clock::now() >= end) {
      if (why) *why = QStringLiteral("non risponde (%1)").arg(errorText(error));
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto fail = [fd, why](const QString& text) -> std::optional<QList<StartAnswer>> {
    ::close(fd);
    if (why) *why = text;
    return std::nullopt;
  };
  if (!peerIsThisUser(fd, pid)) return fail(QStringLiteral("il suo socket è di un altro utente"));
  QByteArray out;
  for (const StartRequest& r : requests) out += startRequestLine(r) + '\n';
  for (qsizetype sent = 0; sent < out.size();) {
    const ssize_t n = ::send(fd, out.constData() + sent, static_cast<size_t>(out.size() - sent),
                             MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(QStringLiteral("la richiesta non è partita (%1)").arg(errorText(errno)));
    sent += n;
  }
  ::shutdown(fd, SHUT_WR);
  LinkReader reader;
  QList<StartAnswer> answers;
  while (answers.size() < requests.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end + std::chrono::seconds(5) -
                                                              Clock::now())
            .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0)
      return fail(QStringLiteral("non ha risposto in tempo"));
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(QStringLiteral("ha chiuso la connessione senza rispondere"));
    for (const QByteArray& line : reader.take(QByteArray(buffer, n))) {
      const std::optional<StartAnswer> a = readStartAnswer(line);
      if (!a || answers.size() >= requests.size() || a->request != requests[answers.size()])
        return fail(QStringLiteral("ha dato una risposta che non si legge"));
      answers.append(*a);
    }
  }
  ::close(fd);
  return answers;
}

int acceptSameUser(int listening) {
  const int fd = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  if (!peerIsThisUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vendolin
