#include "platform/windowprocesses.h"

#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/systemerror.h"

namespace vendolin {
namespace {

// The descriptor on which a window process finds its link.
constexpr int kLinkFd = 3;

const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kFailed = QByteArrayLiteral("failed ");
const QByteArray kEnd = QByteArrayLiteral("end");

bool isEndSignal(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

// What a signal that ends a process for a fault means, in Italian; the system's own words for
// one that is not such a fault.
QString signalText(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return QStringLiteral("accesso a una zona di memoria non valida");
    case SIGABRT:
      return QStringLiteral("interruzione per un errore interno");
    case SIGFPE:
      return QStringLiteral("errore in un calcolo");
    case SIGILL:
      return QStringLiteral("istruzione non valida");
    case SIGKILL:
      return QStringLiteral("terminato dal sistema o da un altro programma");
    default:
      return QString::fromLocal8Bit(::strsignal(signal));
  }
}

// Writes a whole line on a link, waiting briefly should the socket be full; false when the
// other end has gone.
bool writeLine(int fd, const QByteArray& line) {
  const QByteArray bytes = line + '\n';
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                             MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
    }
    return false;
  }
  return true;
}

void tellOnErrorOutput(const QString& text) {
  const QByteArray line = text.toLocal8Bit() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

class Supervisor {
 public:
  explicit Supervisor(const WindowHost& host) : host_(host) {}

  int run(const std::vector<WindowProcess>& first) {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, s);
    ::sigprocmask(SIG_BLOCK, &watched, &previousMask_);
    signals_ = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    for (const WindowProcess& p : first) start(p);
    while (!children_.empty()) serve();
    if (signals_ >= 0) ::close(signals_);
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    return status_;
  }

 private:
  struct Child {
    pid_t pid = -1;
    int fd = -1;  // the link; -1 once the process has closed it
    WindowProcess process;
    LinkReader reader;
  };

  static QString kindsText(const WindowProcess& p) {
    return p.login ? QStringLiteral("Login") : p.kinds.join(QStringLiteral(", "));
  }

  void start(const WindowProcess& process) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      tellStartFault(process, errno);
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t supervisor = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int error = errno;
      ::close(pair[0]);
      ::close(pair[1]);
      tellStartFault(process, error);
      return;
    }
    if (pid == 0) becomeWindowProcess(process, pair[1], supervisor);
    ::close(pair[1]);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->fd = pair[0];
    child->process = process;
    children_.push_back(std::move(child));
  }

  // In the new process: the signals as the program had them, a process group of its own, an
  // end when the supervisor ends, nothing open but the standard descriptors and the link.
  [[noreturn]] void becomeWindowProcess(const WindowProcess& process, int link,
                                        pid_t supervisor) {
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != supervisor) std::_Exit(0);
    if (link != kLinkFd) {
      if (::dup3(link, kLinkFd, O_CLOEXEC) < 0) std::_Exit(1);
    }
    ::close_range(kLinkFd + 1, ~0U, 0);
    std::exit(host_(process, kLinkFd));
  }

  void tellStartFault(const WindowProcess& process, int error) {
    tellOnErrorOutput(QStringLiteral("vendolin: impossibile avviare il processo della finestra "
                                     "%1: %2")
                          .arg(kindsText(process), systemErrorText(error)));
    if (status_ == 0) status_ = 1;
  }

  Child* hostOf(const QString& kind) {
    for (const auto& c : children_)
      if (c->process.kinds.contains(kind, Qt::CaseInsensitive)) return c.get();
    return nullptr;
  }

  void serve() {
    std::vector<pollfd> fds;
    fds.push_back({signals_, POLLIN, 0});
    for (const auto& c : children_) fds.push_back({c->fd, POLLIN, 0});
    // Without a signal descriptor, ended processes are looked for now and then.
    const int r = ::poll(fds.data(), fds.size(), signals_ >= 0 ? -1 : 200);
    if (r < 0 && errno != EINTR) return;
    if (signals_ < 0 || fds[0].revents) readSignals();
    // Children may be added while lines are served: only those polled are read.
    std::vector<pid_t> ready;
    for (size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents) ready.push_back(children_[i - 1]->pid);
    for (const pid_t pid : ready) readLink(pid);
    reap();
  }

  void readSignals() {
    signalfd_siginfo info{};
    while (signals_ >= 0 && ::read(signals_, &info, sizeof info) == sizeof info) {
      if (isEndSignal(static_cast<int>(info.ssi_signo))) {
        // As closing every window: each process closes its own, as the user would.
        ending_ = true;
        for (const auto& c : children_) ::kill(c->pid, SIGTERM);
      }
    }
  }


  void readLink(pid_t pid) {
    Child* c = nullptr;
    for (const auto& each : children_)
      if (each->pid == pid) c = each.get();
    if (!c || c->fd < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
      if (n > 0) {
        // A child stays where it is while others are started (each is held by its pointer).
        for (const QByteArray& line : c->reader.take(QByteArray(buffer, n))) serveLine(*c, line);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      // The process has closed its link (it is ending): its end is collected by reap.
      ::close(c->fd);
      c->fd = -1;
      return;
    }
  }

  void serveLine(const Child& from, const QByteArray& line) {
    if (line == kEnd) {
      // As an end signal, for every window process but the one that ends the program itself.
      ending_ = true;
      for (const auto& c : children_)
        if (c->pid != from.pid) ::kill(c->pid, SIGTERM);
      return;
    }
    if (line.startsWith(kFailed)) {
      const QString text = QString::fromUtf8(line.mid(kFailed.size()));
      if (!toldFailures_.contains(text)) {
        toldFailures_.insert(text);
        tellOnErrorOutput(text);
      }
      return;
    }
    if (!line.startsWith(kOpen) || ending_) return;
    const QString kind = QString::fromUtf8(line.mid(kOpen.size())).trimmed();
    if (kind.isEmpty()) return;
    if (Child* host = hostOf(kind)) {
      if (host->fd >= 0) writeLine(host->fd, kOpen + kind.toUtf8());
      return;
    }
    start({{kind}, false});
  }

  void reap() {
    for (;;) {
      int wstatus = 0;
      const pid_t pid = ::waitpid(-1, &wstatus, WNOHANG);
      if (pid <= 0) return;
      auto it = children_.begin();
      while (it != children_.end() && (*it)->pid != pid) ++it;
      if (it == children_.end()) continue;
      const Child& c = **it;
      if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 0) {
        if (status_ == 0) status_ = WEXITSTATUS(wstatus);
      } else if (WIFSIGNALED(wstatus) && !isEndSignal(WTERMSIG(wstatus))) {
        const int signal = WTERMSIG(wstatus);
        tellOnErrorOutput(QStringLiteral("vendolin: il processo della finestra %1 è terminato "
                                         "per un errore (segnale %2, %3); le altre finestre "
                                         "restano aperte.")
                              .arg(kindsText(c.process))
                              .arg(signal)
                              .arg(signalText(signal)));
        if (status_ == 0) status_ = 1;
      }
      if (c.fd >= 0) ::close(c.fd);
      children_.erase(it);
    }
  }

  const WindowHost& host_;
  std::vector<std::unique_ptr<Child>> children_;
  sigset_t previousMask_{};
  int signals_ = -1;
  bool ending_ = false;
  int status_ = 0;
  QSet<QString> toldFailures_;
};

}  // namespace

QList<QByteArray> LinkReader::take(const QByteArray& arrived) {
  QList<QByteArray> lines;
  qsizetype from = 0;
  for (;;) {
    const qsizetype end = arrived.indexOf('\n', from);
    if (end < 0) break;
    if (!dropping_) {
      pending_ += arrived.mid(from, end - from);
      if (pending_.size() <= kLimit) lines.append(pending_);
    }
    pending_.clear();
    dropping_ = false;
    from = end + 1;
  }
  if (!dropping_) {
    pending_ += arrived.mid(from);
    if (pending_.size() > kLimit) {
      pending_.clear();
      dropping_ = true;
    }
  }
  return lines;
}

int superviseWindows(const std::vector<WindowProcess>& first, const WindowHost& host) {
  Supervisor supervisor(host);
  return supervisor.run(first);
}

SupervisorLink::SupervisorLink(int fd, QObject* parent) : QObject(parent), fd_(fd) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readLines(); });
}

SupervisorLink::~SupervisorLink() {
  notifier_.reset();
  ::close(fd_);
}

void SupervisorLink::readLines() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      for (const QByteArray& line : reader_.take(QByteArray(buffer, n)))
        if (line.startsWith(kOpen)) emit openAsked(QString::fromUtf8(line.mid(kOpen.size())));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The supervisor has gone: nothing more comes.
    notifier_->setEnabled(false);
    return;
  }
}

bool SupervisorLink::askToOpen(const QString& name) {
  return writeLine(fd_, kOpen + name.toUtf8());
}

bool SupervisorLink::askToEndProgram() { return writeLine(fd_, kEnd); }

void SupervisorLink::tellStartFailure(int fd, const QString& text) {
  QString line = text;
  line.replace(u'\n', u' ');
  writeLine(fd, kFailed + line.toUtf8());
}

}  // namespace vendolin
