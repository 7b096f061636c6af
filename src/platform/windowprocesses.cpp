#include "platform/windowprocesses.h"

#include "platform/programinstance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <deque>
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
const QByteArray kServed = QByteArrayLiteral("served ");
const QByteArray kClosing = QByteArrayLiteral("closing");
const QByteArray kShown = QByteArrayLiteral("shown");
const QByteArray kClose = QByteArrayLiteral("close");
const QByteArray kNotice = QByteArrayLiteral("notice ");
const QByteArray kFailed = QByteArrayLiteral("failed ");
const QByteArray kEnd = QByteArrayLiteral("end");
const QByteArray kRaise = QByteArrayLiteral("raise");

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool isEndSignal(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

// Whether the program was started with `signal` ignored (nohup ignores SIGHUP).
bool ignoredAtStart(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A line of the supervisor's text as a notice shows it: its first letter a capital.
QString asNotice(const QString& line) {
  QString text = line;
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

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
  Supervisor(const WindowHost& host, int showLimitMs, int requests)
      : host_(host), showLimit_(showLimitMs), requests_(requests) {}

  int run(const std::vector<WindowProcess>& first) {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    // A signal ignored at the start stays ignored: a blocked signal is kept for the signal
    // descriptor, even one ignored, so it is not blocked at all.
    for (const int s : kEndSignals)
      if (!ignoredAtStart(s)) sigaddset(&watched, s);
    ::sigprocmask(SIG_BLOCK, &watched, &previousMask_);
    signals_ = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    for (const WindowProcess& p : first) start(p);
    while (!children_.empty()) serve();
    callers_.clear();
    if (signals_ >= 0) ::close(signals_);
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    return status_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Child {
    pid_t pid = -1;
    int fd = -1;  // the link; -1 once the process has closed it
    WindowProcess process;
    LinkReader reader;
    Clock::time_point started;
    bool shown = false;    // its first window is on the screen
    bool closing = false;  // its windows are closed: it opens no more
    bool lateTold = false;
    bool killed = false;  // ended by the supervisor, at a second end signal
    std::deque<QString> unserved;  // the "open" lines it was sent and has not taken yet
  };

  // A later start of the program on the same data root, asking for its windows.
  struct Caller {
    explicit Caller(int f) : fd(f) {}
    ~Caller() {
      if (fd >= 0) ::close(fd);
    }
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    int fd;
    LinkReader reader;
    Clock::time_point started = Clock::now();
    int requests = 0;
  };
  // The most windows one start asks for, and how long it may take to ask.
  static constexpr int kMaxCallerRequests = 64;
  static constexpr auto kCallerLimit = std::chrono::seconds(10);
  static constexpr size_t kMaxCallers = 16;

  static bool isNoticeProcess(const Child& c) { return !c.process.notice.isEmpty(); }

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
    child->started = Clock::now();
    children_.push_back(std::move(child));
  }

  // In the new process: the signals as the program had them (those it ignored stay ignored),
  // the supervisor's process group (the terminal's foreground, when the program is there), an
  // end when the supervisor ends, nothing open but the standard descriptors and the link.
  [[noreturn]] void becomeWindowProcess(const WindowProcess& process, int link,
                                        pid_t supervisor) {
    ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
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

  // The process that opens the windows of `kind`; none once it is closing.
  Child* hostOf(const QString& kind) {
    for (const auto& c : children_)
      if (!c->closing && c->process.kinds.contains(kind, Qt::CaseInsensitive)) return c.get();
    return nullptr;
  }

  // Tells the user `line` in a notice: by a window process that shows a window, else by the
  // notice process, started for it when none runs.
  void tellInNotice(const QString& line) {
    const QByteArray message = kNotice + asNotice(line).toUtf8();
    Child* teller = nullptr;
    for (const auto& c : children_) {
      if (c->fd < 0 || c->closing) continue;
      if (c->shown && !isNoticeProcess(*c)) {
        teller = c.get();
        break;
      }
      if (isNoticeProcess(*c) && !teller) teller = c.get();
    }
    if (teller && writeLine(teller->fd, message)) return;
    WindowProcess notice;
    notice.notice = asNotice(line);
    start(notice);
  }

  // Milliseconds until the next window process would have shown nothing for too long; -1 for
  // none.
  int untilNextLateWindow() const {
    int wait = -1;
    const Clock::time_point now = Clock::now();
    for (const auto& c : children_) {
      if (c->shown || c->closing || c->lateTold || isNoticeProcess(*c)) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            c->started + std::chrono::milliseconds(showLimit_) - now)
                            .count();
      const int ms = static_cast<int>(std::max<long long>(0, left));
      if (wait < 0 || ms < wait) wait = ms;
    }
    return wait;
  }

  void lookForLateWindows() {
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < children_.size(); ++i) {
      Child& c = *children_[i];
      if (c.shown || c.closing || c.lateTold || isNoticeProcess(c)) continue;
      if (now - c.started < std::chrono::milliseconds(showLimit_)) continue;
      c.lateTold = true;
      const QString line =
          QStringLiteral("la finestra %1 non si è ancora aperta %2 secondi dopo l'avvio del suo "
                         "processo (numero %3): il programma la attende ancora.")
              .arg(kindsText(c.process))
              .arg((showLimit_ + 500) / 1000)
              .arg(c.pid);
      tellOnErrorOutput(QStringLiteral("vendolin: ") + line);
      if (!ending_) tellInNotice(line);
    }
  }

  void serve() {
    std::vector<pollfd> fds;
    fds.push_back({signals_, POLLIN, 0});
    for (const auto& c : children_) fds.push_back({c->fd, POLLIN, 0});
    const size_t firstCaller = fds.size() + 1;
    fds.push_back({callers_.size() < kMaxCallers ? requests_ : -1, POLLIN, 0});
    for (const auto& c : callers_) fds.push_back({c->fd, POLLIN, 0});
    // Without a signal descriptor, ended processes are looked for now and then; so are callers
    // that take too long.
    int wait = untilNextLateWindow();
    if ((signals_ < 0 || !callers_.empty()) && (wait < 0 || wait > 200)) wait = 200;
    const int r = ::poll(fds.data(), fds.size(), wait);
    if (r < 0 && errno != EINTR) return;
    if (signals_ < 0 || fds[0].revents) readSignals();
    // Children may be added while lines are served: only those polled are read.
    std::vector<pid_t> ready;
    for (size_t i = 1; i < firstCaller - 1; ++i)
      if (fds[i].revents) ready.push_back(children_[i - 1]->pid);
    std::vector<Caller*> asking;
    for (size_t i = firstCaller; i < fds.size(); ++i)
      if (fds[i].revents) asking.push_back(callers_[i - firstCaller].get());
    for (const pid_t pid : ready) readLink(pid);
    for (Caller* c : asking) readCaller(*c);
    std::erase_if(callers_, [](const std::unique_ptr<Caller>& c) {
      return c->fd < 0 || Clock::now() - c->started > kCallerLimit;
    });
    if (fds[firstCaller - 1].revents) acceptCallers();
    reap();
    lookForLateWindows();
  }

  void readSignals() {
    signalfd_siginfo info{};
    while (signals_ >= 0 && ::read(signals_, &info, sizeof info) == sizeof info) {
      if (!isEndSignal(static_cast<int>(info.ssi_signo))) continue;
      if (++endSignals_ == 1) {
        // As closing every window: each process closes its own, as the user would. Passed on
        // over the link, never as a signal: a window process that got the same signal from the
        // terminal (Ctrl+C reaches the whole process group) must not take it for a second one.
        closeEvery(nullptr);
      } else {
        // Asked again: the program ends at once.
        for (const auto& c : children_) {
          c->killed = true;
          ::kill(c->pid, SIGKILL);
        }
      }
    }
  }

  // Asks every window process but `except` to close its windows as an end signal does.
  void closeEvery(const Child* except) {
    ending_ = true;
    for (const auto& c : children_)
      if (c.get() != except && c->fd >= 0) writeLine(c->fd, kClose);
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

  // A process's windows are closed: it opens no more, and what it was asked and had not taken
  // goes to a new process.
  void closes(Child& c) {
    c.closing = true;
    const std::deque<QString> pending = std::move(c.unserved);
    c.unserved.clear();
    if (!ending_)
      for (const QString& kind : pending) open(kind);
  }

  // A window of `kind`: asked of the process of that kind, or of a new one. A process whose
  // link no longer takes the request has ended, or is ending, after closing its windows (its
  // "closing" may not have been read yet): the window opens in a new process.
  void open(const QString& kind) {
    if (Child* host = hostOf(kind)) {
      if (host->fd >= 0 && writeLine(host->fd, kOpen + kind.toUtf8())) {
        host->unserved.push_back(kind);
        return;
      }
      closes(*host);
    }
    WindowProcess process;
    process.kinds = QStringList{kind};
    start(process);
  }

  void serveLine(Child& from, const QByteArray& line) {
    if (line == kShown) {
      from.shown = true;
      return;
    }
    if (line.startsWith(kServed)) {
      if (!from.unserved.empty()) from.unserved.pop_front();
      return;
    }
    if (line == kClosing) {
      closes(from);
      return;
    }
    if (line == kEnd) {
      // As an end signal, for every window process but the one that ends the program itself.
      closeEvery(&from);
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
    if (!kind.isEmpty()) open(kind);
  }

  void acceptCallers() {
    while (callers_.size() < kMaxCallers) {
      const int fd = acceptSameUser(requests_);
      if (fd < 0) return;
      callers_.push_back(std::make_unique<Caller>(fd));
    }
  }

  // Reads what a caller asks; one that has asked all it will is done with (its descriptor
  // closed on the next round).
  void readCaller(Caller& c) {
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
      if (n > 0) {
        for (const QByteArray& line : c.reader.take(QByteArray(buffer, n)))
          if (!serveRequest(c, line)) return dropCaller(c);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return dropCaller(c);
    }
  }

  static void dropCaller(Caller& c) {
    ::close(c.fd);
    c.fd = -1;
  }

  // A later start asks for a window: brought forward when open, else opened, as the windows'
  // own requests are. False for a request that does not read.
  bool serveRequest(Caller& c, const QByteArray& line) {
    const std::optional<StartRequest> request = readStartRequest(line);
    if (!request || ++c.requests > kMaxCallerRequests) return false;
    StartAnswer answer{StartAnswer::Kind::Refused, *request};
    if (!ending_ && request->login) {
      // The login window's process (it opens the provider window), or the provider window's.
      Child* host = hostOf(QStringLiteral("Web_keria"));
      if (host && host->fd >= 0 && writeLine(host->fd, kRaise)) {
        answer.kind = StartAnswer::Kind::Forward;
      } else {
        if (host) closes(*host);
        start({{QStringLiteral("Web_keria")}, true, {}});
        answer.kind = StartAnswer::Kind::Opened;
      }
    } else if (!ending_) {
      const Child* before = hostOf(request->window);
      open(request->window);
      answer.kind = before && hostOf(request->window) == before ? StartAnswer::Kind::Forward
                                                                : StartAnswer::Kind::Opened;
    }
    return writeLine(c.fd, startAnswerLine(answer));
  }

  // Whether a window process other than `c` is still there with its windows.
  bool othersOpen(const Child& c) const {
    for (const auto& each : children_)
      if (each.get() != &c && !each->closing && !isNoticeProcess(*each)) return true;
    return false;
  }

  void reap() {
    for (;;) {
      int wstatus = 0;
      const pid_t pid = ::waitpid(-1, &wstatus, WNOHANG);
      if (pid <= 0) return;
      auto it = children_.begin();
      while (it != children_.end() && (*it)->pid != pid) ++it;
      if (it == children_.end()) continue;
      std::unique_ptr<Child> c = std::move(*it);
      children_.erase(it);
      if (c->fd >= 0) ::close(c->fd);
      if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) != 0) {
        if (status_ == 0) status_ = WEXITSTATUS(wstatus);
      } else if (WIFSIGNALED(wstatus) && !isEndSignal(WTERMSIG(wstatus)) && !c->killed) {
        tellFault(*c, WTERMSIG(wstatus));
        if (status_ == 0) status_ = 1;
      }
    }
  }

  void tellFault(const Child& c, int signal) {
    if (isNoticeProcess(c)) {
      tellOnErrorOutput(QStringLiteral("vendolin: il processo che mostrava un avviso è terminato "
                                       "per un errore (segnale %1, %2): %3")
                            .arg(signal)
                            .arg(signalText(signal), c.process.notice));
      return;
    }
    QString line = QStringLiteral("il processo della finestra %1 è terminato per un errore "
                                  "(segnale %2, %3)")
                       .arg(kindsText(c.process))
                       .arg(signal)
                       .arg(signalText(signal));
    line += othersOpen(c) ? QStringLiteral("; le altre finestre restano aperte.")
                          : QStringLiteral(".");
    tellOnErrorOutput(QStringLiteral("vendolin: ") + line);
    // Whoever started the program without a terminal reads it too. While the program ends,
    // the error output alone tells it.
    if (!ending_) tellInNotice(line);
  }

  const WindowHost& host_;
  const int showLimit_;
  const int requests_;
  std::vector<std::unique_ptr<Caller>> callers_;
  std::vector<std::unique_ptr<Child>> children_;
  sigset_t previousMask_{};
  int signals_ = -1;
  int endSignals_ = 0;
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

int superviseWindows(const std::vector<WindowProcess>& first, const WindowHost& host,
                     int showLimitMs, int requests) {
  Supervisor supervisor(host, showLimitMs, requests);
  return supervisor.run(first);
}

SupervisorLink::SupervisorLink(int fd, QObject* parent) : QObject(parent), fd_(fd) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readLines(); });
}

SupervisorLink::~SupervisorLink() {
  closing();
  if (watchingShow_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeEventFilter(this);
  notifier_.reset();
  ::close(fd_);
}

void SupervisorLink::readLines() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      for (const QByteArray& line : reader_.take(QByteArray(buffer, n))) {
        if (line.startsWith(kOpen)) {
          // Closing, the process takes none: the supervisor gives it to a new process.
          if (closing_) continue;
          // Taken after what the window system sent before it: a close of the process's last
          // window that came first (the user closed it, then pressed the launcher's button)
          // makes the process closing, and the request goes to a new process.
          const QByteArray name = line.mid(kOpen.size());
          QTimer::singleShot(0, this, [this, name] {
            QGuiApplication::sync();
            if (closing_) return;
            writeLine(fd_, kServed + name);
            emit openAsked(QString::fromUtf8(name));
          });
        } else if (line == kClose) {
          emit closeAsked();
        } else if (line == kRaise) {
          emit raiseAsked();
        } else if (line.startsWith(kNotice)) {
          emit noticeAsked(QString::fromUtf8(line.mid(kNotice.size())));
        }
      }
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

void SupervisorLink::tellWhenShown() {
  if (watchingShow_ || !QCoreApplication::instance()) return;
  watchingShow_ = true;
  QCoreApplication::instance()->installEventFilter(this);
}

bool SupervisorLink::eventFilter(QObject* watched, QEvent* event) {
  if (watchingShow_ && event->type() == QEvent::Expose) {
    const auto* window = qobject_cast<const QWindow*>(watched);
    if (window && window->isExposed()) {
      watchingShow_ = false;
      QCoreApplication::instance()->removeEventFilter(this);
      writeLine(fd_, kShown);
    }
  }
  return false;
}

void SupervisorLink::closing() {
  if (closing_) return;
  closing_ = true;
  // The link is still read: an end signal passed on reaches what the process still does.
  writeLine(fd_, kClosing);
}

void SupervisorLink::tellStartFailure(int fd, const QString& text) {
  QString line = text;
  line.replace(u'\n', u' ');
  writeLine(fd, kFailed + line.toUtf8());
}

}  // namespace vendolin
