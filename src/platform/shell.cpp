#include "platform/shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/commandline.h"
#include "common/drivepaths.h"
#include "common/settings.h"
#include "common/systemerror.h"
#include "platform/openfiles.h"

namespace vendolin {
namespace {

bool isWindowsProgram(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == u"exe" || suffix == u"com" || suffix == u"bat";
}

// How often the children are looked at when the system cannot tell their end (no pidfd).
constexpr int kReapLookMs = 200;

}  // namespace

// The started programs that have not ended yet. The system tells each one's end on a
// descriptor of its own (a pidfd), on which the event loop sleeps like on a socket; the
// program then collects its exit status, so no ended program stays behind as a zombie.
// Where the system has no pidfd, they are looked at every few tenths of a second, and only
// while one is running.
class LinuxShell::Children {
 public:
  Children() {
    look_.setInterval(kReapLookMs);
    QObject::connect(&look_, &QTimer::timeout, &context_, [this] { lookAtAll(); });
  }
  // Programs still running go on; they are no longer waited for.
  ~Children() {
    for (const Watched& w : watched_) {
      collect(w.pid);
      delete w.notifier;
      ::close(w.pidfd);
    }
    std::erase_if(looked_, collect);
  }

  void watch(pid_t pid) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
      looked_.push_back(pid);
      if (!look_.isActive()) look_.start();
      return;
    }
    auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_,
                     [this, pid] { ended(pid); });
    watched_.push_back({pid, pidfd, notifier});
  }

  int running() const { return int(watched_.size() + looked_.size()); }

 private:
  struct Watched {
    pid_t pid;
    int pidfd;
    QSocketNotifier* notifier;
  };

  // True when the child has ended and its status was collected (or it is not ours).
  static bool collect(pid_t pid) {
    const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
    return got == pid || (got < 0 && errno != EINTR);
  }

  void ended(pid_t pid) {
    for (auto it = watched_.begin(); it != watched_.end(); ++it) {
      if (it->pid != pid) continue;
      if (!collect(pid)) return;
      it->notifier->setEnabled(false);
      it->notifier->deleteLater();
      ::close(it->pidfd);
      watched_.erase(it);
      return;
    }
  }

  void lookAtAll() {
    std::erase_if(looked_, collect);
    if (looked_.empty()) look_.stop();
  }

  QObject context_;
  std::vector<Watched> watched_;
  std::vector<pid_t> looked_;
  QTimer look_;
};

std::optional<int> spawnProgram(const QString& program, const QStringList& arguments,
                                const QString& workingFolder, QString* why) {
  std::vector<QByteArray> words;
  words.reserve(std::size_t(arguments.size()) + 1);
  words.push_back(QFile::encodeName(program));
  for (const QString& a : arguments) words.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Every step of the set-up is checked: a start that could not be set up as asked (in its
  // folder, with nothing of ours inherited) does not start at all.
  int error = 0;
  const auto step = [&error](int result) {
    if (error == 0) error = result;
  };
  posix_spawn_file_actions_t actions;
  const bool actionsMade = ::posix_spawn_file_actions_init(&actions) == 0;
  if (!actionsMade) error = ENOMEM;
  const QByteArray folder = QFile::encodeName(workingFolder);
  if (actionsMade && !folder.isEmpty())
    step(::posix_spawn_file_actions_addchdir_np(&actions, folder.constData()));
  // Only standard input, output and error go to the program.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  if (actionsMade) step(::posix_spawn_file_actions_addclosefrom_np(&actions, 3));
#else
  closeAboveStandardOnExec();
#endif

  // A process group of its own (the terminal's Ctrl+C does not reach it), no blocked signals,
  // and the signals this program ignores back to their defaults: those it was started with
  // ignored, found once (the program ignores none itself). Not a session of its own: where
  // the system gives each session a scheduling group, the new one could wait milliseconds for
  // the processor before the program even starts.
  posix_spawnattr_t attributes;
  static const sigset_t none = [] {
    sigset_t set;
    sigemptyset(&set);
    return set;
  }();
  static const sigset_t ignored = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction current {};
      if (sig != SIGKILL && sig != SIGSTOP && ::sigaction(sig, nullptr, &current) == 0 &&
          current.sa_handler == SIG_IGN)
        sigaddset(&set, sig);
    }
    return set;
  }();
  const bool attributesMade = ::posix_spawnattr_init(&attributes) == 0;
  if (!attributesMade) step(ENOMEM);
  if (attributesMade) {
    step(::posix_spawnattr_setsigmask(&attributes, &none));
    step(::posix_spawnattr_setsigdefault(&attributes, &ignored));
    step(::posix_spawnattr_setpgroup(&attributes, 0));
    step(::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }

  pid_t pid = 0;
  if (error == 0) {
    const bool searched = !words.front().contains('/');
    error = searched
                ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  }
  if (attributesMade) posix_spawnattr_destroy(&attributes);
  if (actionsMade) posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    if (why) *why = systemErrorText(error);
    return std::nullopt;
  }
  return int(pid);
}

bool isWebAddress(const QString& text) {
  const QUrl url(text.trimmed());
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto";
}

QString openFailureText(const QString& documentOrAddress, const DrivePaths& paths,
                        std::optional<int> openerStatus) {
  const QString target = documentOrAddress.trimmed();
  QString why = QStringLiteral("serve xdg-open, del pacchetto xdg-utils");
  if (openerStatus)
    why = *openerStatus < 0
              ? QStringLiteral("xdg-open si è interrotto")
              : QStringLiteral("xdg-open è terminato con lo stato %1").arg(*openerStatus);
  const QString noProgram = QStringLiteral("nessun programma del sistema %1 (") + why +
                            QStringLiteral(").");
  if (target.isEmpty())
    return QStringLiteral("Impossibile aprire: nessun documento o indirizzo indicato.");
  if (isWebAddress(target))
    return QStringLiteral("Impossibile aprire l'indirizzo %1: ").arg(target) +
           noProgram.arg(QStringLiteral("apre gli indirizzi web"));
  const QString shown = paths.shownPath(target);
  if (!QFileInfo::exists(paths.toLocal(target)))
    return QStringLiteral("Impossibile aprire il file %1: il file non esiste.").arg(shown);
  return QStringLiteral("Impossibile aprire il file %1: ").arg(shown) +
         noProgram.arg(QStringLiteral("apre questo tipo di file"));
}

std::optional<StartCommand> startCommandFor(const QString& commandLine, const DrivePaths& paths,
                                            const QString& runner) {
  return startCommandFor(
      commandLine, [&paths](const QString& windowsPath) { return paths.toLocal(windowsPath); },
      runner);
}

std::optional<StartCommand> startCommandFor(
    const QString& commandLine, const std::function<QString(const QString&)>& localProgram,
    const QString& runner) {
  QStringList parts = splitCommandLine(commandLine);
  if (parts.isEmpty() || parts.front().isEmpty()) return std::nullopt;
  QString program = parts.takeFirst();
  if (hasDriveLetter(program) || program.startsWith(u'\\')) program = localProgram(program);
  StartCommand cmd;
  cmd.namedProgram = program;
  cmd.workingFolder =
      QFileInfo(program).isAbsolute() ? QFileInfo(program).absolutePath() : QString();
  if (!runner.trimmed().isEmpty() && isWindowsProgram(program)) {
    cmd.program = runner.trimmed();
    cmd.arguments = QStringList{program} + parts;
  } else {
    cmd.program = program;
    cmd.arguments = parts;
  }
  return cmd;
}

LinuxShell::LinuxShell(const DrivePaths& paths, const Settings& settings,
                       std::function<void()> endProgram)
    : paths_(paths),
      settings_(settings),
      endProgram_(std::move(endProgram)),
      children_(std::make_unique<Children>()) {}

LinuxShell::~LinuxShell() {
  for (QProcess* opener : openers_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    opener->disconnect();
    opener->kill();
    opener->waitForFinished();
  }
}

bool LinuxShell::open(const QString& documentOrAddress, const QString& workingFolder,
                      OpenerEnded ended) {
  Q_UNUSED(workingFolder);  // the associated program chooses its own folder on Linux
  const QString target = documentOrAddress.trimmed();
  if (target.isEmpty()) return false;
  QString argument;
  if (isWebAddress(target)) {
    argument = QString::fromLatin1(QUrl(target).toEncoded());
  } else {
    argument = paths_.toLocal(target);
    if (!QFileInfo::exists(argument)) return false;
  }
  auto* opener = new QProcess(&openers_);
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({argument});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->setChildProcessModifier([] {
    ::setsid();
    closeAboveStandardOnExec();
  });
  QObject::connect(opener, &QProcess::finished, opener,
                   [opener, ended](int code, QProcess::ExitStatus how) {
                     opener->deleteLater();
                     if (ended) ended(how == QProcess::NormalExit ? code : -1);
                   });
  opener->start();
  // Only the start is waited for: it fails at once when xdg-open is not there.
  if (opener->waitForStarted()) return true;
  delete opener;
  return false;
}

bool LinuxShell::start(const QString& commandLine, WindowStyle style) {
  // Window styles have no portable meaning for programs started on Linux; the started program
  // shows its own window.
  Q_UNUSED(style);
  const std::optional<StartCommand> cmd =
      startCommandFor(commandLine, [this](const QString& p) { return localProgram(p); },
                      settings_.value(QString::fromLatin1(setting::kShellRunner)));
  if (!cmd) return false;
  // The named program must exist (also when a runner is to run it).
  if (QFileInfo(cmd->namedProgram).isAbsolute() && !QFileInfo::exists(cmd->namedProgram))
    return false;
  const std::optional<int> pid =
      spawnProgram(cmd->program, cmd->arguments, cmd->workingFolder, nullptr);
  if (!pid) return false;
  children_->watch(*pid);
  return true;
}

QString LinuxShell::localProgram(const QString& windowsPath) {
  // A program found before is taken while it is there; one that has gone (a folder renamed,
  // the program removed) is looked for again.
  const auto it = programs_.constFind(windowsPath);
  if (it != programs_.constEnd() && ::access(QFile::encodeName(*it).constData(), F_OK) == 0)
    return *it;
  const QString local = paths_.toLocal(windowsPath);
  if (QFileInfo::exists(local)) programs_.insert(windowsPath, local);
  return local;
}

void LinuxShell::keepReady(const QString& commandLine) {
  const QStringList parts = splitCommandLine(commandLine);
  if (parts.isEmpty()) return;
  const QString& program = parts.front();
  if (hasDriveLetter(program) || program.startsWith(u'\\')) localProgram(program);
}

int LinuxShell::runningPrograms() const { return children_->running(); }

void LinuxShell::quit() {
  // The whole program ends, every window's process with this one.
  if (endProgram_) endProgram_();
  QCoreApplication::exit(0);
}

}  // namespace vendolin
