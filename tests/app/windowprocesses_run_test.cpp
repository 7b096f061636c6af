// The program's window processes as a user meets them, each run on a private display: the end
// signals (from a terminal that stops background output, a hang-up the program was told to
// ignore, SIGTERM while twelve windows load or stand), a window process that ends for a fault
// or does not show, the launcher pressed right after a window's close, and every kind of window
// started many times side by side, with a desktop session bus that does not answer.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "programondisplay.h"
#include "app/windowtable.h"
#include "common/settings.h"
#include "platform/desktop.h"
#include "platform/windowprocesses.h"
#include "provider/web_keria.h"
#include "support/buses.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {


// What xdotool prints on the display, a line a window.
QStringList xdotool(const test::XServer& server, const QStringList& arguments) {
  QProcess x;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), server.display());
  x.setProcessEnvironment(env);
  x.start(QStringLiteral("xdotool"), arguments);
  if (!x.waitForFinished(10000)) return {};
  return QString::fromLatin1(x.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A D-Bus daemon of the test's own that has stopped answering (SIGSTOP), as a desktop's
// session bus that is busy or hung: a client connects and then waits.
class StalledBus : public test::BusDaemon {
 public:
  StalledBus() { stall(); }
};

// How the program is started.
struct StartAs {
  bool ownGroup = false;       // in a process group of its own, as a terminal's job
  bool ignoreHangUp = false;   // with SIGHUP ignored, as nohup starts it
  bool stopOnOutput = false;   // on a pseudo-terminal of its own with `stty tostop`
  QProcessEnvironment env;     // the environment; the display's when empty
};

// The built program on a private display (shared by the runs of a test), with a data root, a
// home and a temporary folder of its own, started with fork and exec so a test can set what a
// terminal or nohup would. Its error output is kept in a file; on a pseudo-terminal, what the
// terminal shows is read as it comes, so no writer waits.
class Program {
 public:
  explicit Program(const test::XServer& server) : server_(server) {
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    // The signal servers listen on a port the system chooses: runs side by side never meet.
    Settings(root.path() + QStringLiteral("/settings.ini"))
        .setValue(QString::fromLatin1(setting::kServerPort), QStringLiteral("0"));
  }
  ~Program() {
    if (pid_ > 0) {
      for (const pid_t p : windowProcesses()) ::kill(p, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (reader_.joinable()) reader_.join();
  }

  bool start(const QStringList& windows, const StartAs& as = {}) {
    QProcessEnvironment env = as.env.isEmpty() ? displayEnvironment(server_, home) : as.env;
    std::vector<QByteArray> envBytes;
    for (const QString& e : env.toStringList()) envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes) envp.push_back(e.data());
    envp.push_back(nullptr);
    QList<QByteArray> args = {VENDOLIN_PROGRAM, "--root", root.path().toLocal8Bit()};
    for (const QString& w : windows) args << "--window" << w.toLatin1();
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray errPath = errorFile().toLocal8Bit();

    QByteArray terminal;
    if (as.stopOnOutput) {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
      terminal = ::ptsname(master_);
      termios t{};
      if (::tcgetattr(master_, &t) != 0) return false;
      t.c_lflag |= TOSTOP | ISIG;
      if (::tcsetattr(master_, TCSANOW, &t) != 0) return false;
    }
    // Only calls that are safe between fork and exec in the child.
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (as.stopOnOutput) {
        ::setsid();
        const int fd = ::open(terminal.constData(), O_RDWR);  // the session's terminal
        if (fd < 0) ::_exit(126);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (fd > 2) ::close(fd);
      } else {
        if (as.ownGroup) ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDONLY);
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(null, 0);
        ::dup2(err, 2);
      }
      if (as.ignoreHangUp) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, nullptr);
      }
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (as.stopOnOutput) {
      reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
          const ssize_t n = ::read(master_, buffer, sizeof buffer);
          if (n > 0) {
            const std::lock_guard<std::mutex> lock(terminalMutex_);
            terminal_.append(buffer, n);
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          return;  // EIO once the terminal's last user has gone
        }
      });
    }
    return true;
  }

  pid_t pid() const { return pid_; }

  // The window processes (and notice processes) the program runs now.
  std::vector<pid_t> windowProcesses() const {
    std::vector<pid_t> out;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid_));
    if (!children.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& p : children.readAll().simplified().split(' '))
      if (!p.isEmpty()) out.push_back(p.toInt());
    return out;
  }

  // The windows a process shows on the screen (mapped and viewable).
  QStringList shownWindows(pid_t process) const {
    return xdotool(server_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(process)});
  }

  // Until `count` window processes run and each shows a window; false when not within the time.
  bool waitUntilShown(size_t count, int milliseconds = 30000) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
      const std::vector<pid_t> processes = windowProcesses();
      size_t shown = 0;
      for (const pid_t p : processes) shown += shownWindows(p).isEmpty() ? 0 : 1;
      if (processes.size() >= count && shown >= count) return true;
      QThread::msleep(50);
    }
    return false;
  }

  // The program's status once it has ended within the time; none when it has not.
  std::optional<int> waitForEnd(int milliseconds) {
    QElapsedTimer t;
    t.start();
    do {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      QThread::msleep(20);
    } while (t.elapsed() < milliseconds);
    return std::nullopt;
  }

  bool running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

  // Whether the process is stopped (by SIGTTOU, say).
  static bool stopped(pid_t process) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && (line[close + 2] == 'T' || line[close + 2] == 't');
  }

  // Until what the terminal has shown contains `text`; false when not within the time.
  bool waitForTerminal(const QByteArray& text, int milliseconds) const {
    QElapsedTimer t;
    t.start();
    do {
      if (terminal().contains(text)) return true;
      QThread::msleep(20);
    } while (t.elapsed() < milliseconds);
    return false;
  }
  QByteArray terminal() const {
    const std::lock_guard<std::mutex> lock(terminalMutex_);
    return terminal_;
  }

  // Types on the terminal (Ctrl+C is "\x03").
  void type(const QByteArray& bytes) const {
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.constData(), bytes.size());
  }

  QString errorFile() const { return home.file(QStringLiteral("errors")); }
  QString errors() const { return QString::fromLocal8Bit(test::TempDir::read(errorFile())); }

  test::TempDir root;
  test::TempDir home;

 private:
  const test::XServer& server_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::thread reader_;
  mutable std::mutex terminalMutex_;
  QByteArray terminal_;  // what the terminal has shown
};

bool gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// Every process gone within the time.
bool allGone(const std::vector<pid_t>& processes, int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds) {
    bool all = true;
    for (const pid_t p : processes) all = all && gone(p);
    if (all) return true;
    QThread::msleep(20);
  }
  return false;
}

std::unique_ptr<test::XServer> display() {
  QString why;
  std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  EXPECT_TRUE(server) << why.toStdString();
  return server;
}

// Started as nohup starts it, the program goes on when its terminal hangs up (SIGHUP to its
// whole process group): every window process with it. SIGTERM still ends it.
TEST(WindowProcessesRunTest, AHangUpIgnoredAtTheStartLeavesEveryWindowOpen) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  Program program(*server);
  StartAs nohup;
  nohup.ownGroup = true;
  nohup.ignoreHangUp = true;
  ASSERT_TRUE(program.start({QStringLiteral("Client"), QStringLiteral("Web")}, nohup));
  ASSERT_TRUE(program.waitUntilShown(2)) << program.errors().toStdString();
  const std::vector<pid_t> windows = program.windowProcesses();
  ::kill(-program.pid(), SIGHUP);
  QThread::msleep(1500);
  EXPECT_TRUE(program.running());
  for (const pid_t p : windows) EXPECT_FALSE(program.shownWindows(p).isEmpty()) << p;
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.waitForEnd(15000), 0);
  EXPECT_TRUE(allGone(windows, 5000));
}

// On a terminal with `stty tostop`, where a process of a background group stops at its first
// write: every window shows, what each window process writes as it starts (Qt's warnings) is on
// the terminal, none is stopped, and Ctrl+C on the terminal ends the program well.
TEST(WindowProcessesRunTest, UnderTostopTheWindowsShowAndCtrlCEndsTheProgram) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  Program program(*server);
  StartAs terminal;
  terminal.stopOnOutput = true;
  terminal.env = displayEnvironment(*server, program.home);
  terminal.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));  // Qt writes a warning at each start
  // Each of Qt's messages begins with the writer's process id, whatever Qt's words.
  terminal.env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                      QStringLiteral("from %{pid}: %{message}"));
  ASSERT_TRUE(program.start({QStringLiteral("Client"), QStringLiteral("Web")}, terminal));
  const bool shown = program.waitUntilShown(2);
  for (const pid_t p : program.windowProcesses())
    EXPECT_FALSE(Program::stopped(p)) << "window process " << p << " stopped";
  ASSERT_TRUE(shown);
  const std::vector<pid_t> windows = program.windowProcesses();
  for (const pid_t p : windows) {
    EXPECT_TRUE(program.waitForTerminal("from " + QByteArray::number(p) + ": ", 5000))
        << "nothing of window process " << p << " on the terminal:\n"
        << program.terminal().toStdString();
  }
  program.type("\x03");
  EXPECT_EQ(program.waitForEnd(15000), 0);
  EXPECT_TRUE(allGone(windows, 5000));
}

// With every kind of window open, or still loading (a load's box about to open, or open),
// SIGTERM ends every process within seconds.
TEST(WindowProcessesRunTest, SigtermEndsAllTwelveWindowsWithinSeconds) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  QStringList all;
  for (const app::WindowRow& row : app::windowRows()) all.append(QString::fromLatin1(row.name));
  ASSERT_EQ(all.size(), 12);
  for (const int after : {300, 1200, -1}) {
    SCOPED_TRACE(after < 0 ? std::string("all shown") : std::to_string(after) + " ms");
    Program program(*server);
    ASSERT_TRUE(program.start(all));
    if (after < 0)
      ASSERT_TRUE(program.waitUntilShown(12)) << program.errors().toStdString();
    else
      QThread::msleep(after);
    const std::vector<pid_t> windows = program.windowProcesses();
    ::kill(program.pid(), SIGTERM);
    QElapsedTimer t;
    t.start();
    const std::optional<int> status = program.waitForEnd(10000);
    EXPECT_TRUE(status.has_value()) << "still running after 10 s";
    EXPECT_TRUE(allGone(windows, 1000));
    EXPECT_LT(t.elapsed(), 10000);
  }
}

// A window process killed by a fault (an abort, as a failed assertion or Qt's fatal message
// ends one; the sanitized build's own handler takes the others) is told in a notice: by the
// other window's process, or, with no other window, by a notice process that keeps the program
// until its OK.
TEST(WindowProcessesRunTest, AWindowProcessEndedByAFaultIsToldInANotice) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  {
    SCOPED_TRACE("beside another window");
    Program program(*server);
    ASSERT_TRUE(program.start({QStringLiteral("Client"), QStringLiteral("Web")}));
    ASSERT_TRUE(program.waitUntilShown(2));
    const std::vector<pid_t> windows = program.windowProcesses();
    const int before = program.shownWindows(windows[0]).size();
    ::kill(windows[1], SIGABRT);
    QElapsedTimer t;
    t.start();
    while (program.shownWindows(windows[0]).size() <= before && t.elapsed() < 10000)
      QThread::msleep(50);
    EXPECT_EQ(program.shownWindows(windows[0]).size(), before + 1);  // the notice
    EXPECT_TRUE(program.errors().contains(QStringLiteral("terminato per un errore (segnale 6, interruzione per un errore interno")))
        << program.errors().toStdString();
    EXPECT_EQ(program.windowProcesses().size(), 1u);  // no notice process
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForEnd(15000), 1);
  }
  {
    SCOPED_TRACE("alone");
    Program program(*server);
    ASSERT_TRUE(program.start({QStringLiteral("Web")}));
    ASSERT_TRUE(program.waitUntilShown(1));
    const pid_t web = program.windowProcesses().at(0);
    ::kill(web, SIGABRT);
    ASSERT_TRUE(allGone({web}, 10000));
    // The notice process shows the notice, and the program waits for its OK.
    ASSERT_TRUE(program.waitUntilShown(1));
    const pid_t notice = program.windowProcesses().at(0);
    EXPECT_NE(notice, web);
    QThread::msleep(500);
    EXPECT_TRUE(program.running());
    const QString box = program.shownWindows(notice).value(0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server->display());
    QProcess ok;
    ok.setProcessEnvironment(env);
    ok.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                         box, QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(ok.waitForFinished(10000));
    EXPECT_EQ(program.waitForEnd(15000), 1);
  }
}

// Every kind of window, started again and again, six programs at a time, shows its window:
// on a machine loaded by the other starts (and the suite beside), and with the desktop's
// session bus stopped. A window's start used to wait on the session bus, with no limit, before
// its window showed (Qt's accessibility asked it at the first widget text), and a busy or hung
// bus held it for as long, without a word.
TEST(WindowProcessesRunTest, EveryKindShowsItsWindowAtEveryStart) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  const StalledBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  QStringList starts;
  for (int round = 0; round < 4; ++round)
    for (const app::WindowRow& row : app::windowRows()) starts.append(QString::fromLatin1(row.name));

  struct Start {
    QString kind;
    std::unique_ptr<Program> program;
    QElapsedTimer since;
  };
  std::vector<Start> running;
  QStringList unseen;
  int seen = 0;
  qint64 slowest = 0;
  const auto end = [&](Start& s) {
    ::kill(s.program->pid(), SIGTERM);
    EXPECT_EQ(s.program->waitForEnd(10000), 0) << s.kind.toStdString();
  };
  while (!starts.isEmpty() || !running.empty()) {
    while (running.size() < 6 && !starts.isEmpty()) {
      Start s{starts.takeFirst(), std::make_unique<Program>(*server), {}};
      StartAs as;
      as.env = displayEnvironment(*server, s.program->home);
      as.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
      ASSERT_TRUE(s.program->start({s.kind}, as));
      s.since.start();
      running.push_back(std::move(s));
    }
    for (auto it = running.begin(); it != running.end();) {
      const std::vector<pid_t> windows = it->program->windowProcesses();
      const bool shown = !windows.empty() && !it->program->shownWindows(windows[0]).isEmpty();
      if (shown || it->since.elapsed() > 10000) {
        if (shown) {
          ++seen;
          slowest = std::max(slowest, it->since.elapsed());
        } else {
          unseen.append(it->kind);
        }
        end(*it);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    QThread::msleep(20);
  }
  EXPECT_EQ(unseen, QStringList()) << seen << " seen, the slowest in " << slowest << " ms";
  EXPECT_EQ(seen, 48);
}

// A window process stuck before its window shows (here on an accessibility bus the user named
// that answers the opening of a connection and then nothing more, as a bus that hangs right
// after the start has heard it answer) is told within seconds of the limit, naming its window,
// in a notice of a process of its own, since no window shows. An end signal closes the notice;
// the stuck process cannot close, and a second end signal ends the program at once.
TEST(WindowProcessesRunTest, AWindowThatDoesNotShowIsToldAndASecondSignalEndsIt) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  const test::BusStandIn bus(test::BusStandIn::Manner::Answers,
                             "OK 0123456789abcdef0123456789abcdef\r\n");
  ASSERT_FALSE(bus.address().empty());
  Program program(*server);
  StartAs as;
  as.env = displayEnvironment(*server, program.home);
  as.env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QString::fromStdString(bus.address()));
  ASSERT_TRUE(program.start({QStringLiteral("Pulsantiera")}, as));
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(program.waitUntilShown(1, 20000) && program.windowProcesses().size() == 2)
      << program.errors().toStdString();
  EXPECT_GE(t.elapsed(), kWindowShowLimitMs - 500);
  const std::vector<pid_t> processes = program.windowProcesses();
  EXPECT_TRUE(program.shownWindows(processes[0]).isEmpty());  // still stuck
  EXPECT_TRUE(program.errors().contains(
      QStringLiteral("vendolin: la finestra Pulsantiera non si è ancora aperta 10 secondi dopo "
                     "l'avvio del suo processo (numero %1)")
          .arg(processes[0])))
      << program.errors().toStdString();

  ::kill(program.pid(), SIGTERM);
  EXPECT_TRUE(allGone({processes[1]}, 10000));  // the notice closed
  EXPECT_FALSE(program.waitForEnd(1000).has_value());
  ::kill(program.pid(), SIGTERM);
  EXPECT_TRUE(program.waitForEnd(5000).has_value());
  EXPECT_TRUE(allGone(processes, 5000));
}

// In a desktop session nobody sets AT_SPI_BUS_ADDRESS: the accessibility bus launcher publishes
// its bus on the root window (`AT_SPI_BUS`). A window process offers its window to screen
// readers on that bus, or on the one the user names in AT_SPI_BUS_ADDRESS (which comes first),
// once the bus has answered, and never waits on the session bus (stopped here); a bus that does
// not answer costs its start at most the probe's bound, and is told on the error output.
TEST(WindowProcessesRunTest, AnAccessibilityBusIsTakenWhenItAnswers) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  const StalledBus session;
  ASSERT_FALSE(session.address().isEmpty()) << "dbus-daemon did not start";
  struct Case {
    const char* what;
    bool named;    // in AT_SPI_BUS_ADDRESS, the root window publishing another bus that answers
    bool stopped;  // the bus has stopped answering (SIGSTOP)
    const char* whose;
  };
  const Case cases[] = {
      {"published, answering", false, false, "del desktop"},
      {"published, stopped", false, true, "del desktop"},
      {"named, answering", true, false, "indicato in AT_SPI_BUS_ADDRESS"},
      {"named, stopped", true, true, "indicato in AT_SPI_BUS_ADDRESS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BusDaemon accessibility;
    test::BusDaemon desktops;
    ASSERT_FALSE(accessibility.address().isEmpty() || desktops.address().isEmpty())
        << "dbus-daemon did not start";
    if (c.stopped) accessibility.stall();
    const QString published = c.named ? desktops.address() : accessibility.address();
    ASSERT_TRUE(server->run({"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                             published.toLatin1()}));
    Program program(*server);
    StartAs as;
    as.env = displayEnvironment(*server, program.home);
    as.env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    if (c.named) as.env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), accessibility.address());
    as.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(program.start({QStringLiteral("Client")}, as));
    ASSERT_TRUE(program.waitUntilShown(1, 10000)) << program.errors().toStdString();
    EXPECT_LT(t.elapsed(), 5000);
    const pid_t window = program.windowProcesses().at(0);
    const QString told = QStringLiteral(
                             "vendolin: il bus dell'accessibilità %1 (%2) non ha risposto entro "
                             "1000 ms: le finestre di questo processo restano senza "
                             "accessibilità per i lettori di schermo.")
                             .arg(QLatin1String(c.whose), accessibility.address());
    if (c.stopped) {
      EXPECT_TRUE(program.errors().contains(told)) << program.errors().toStdString();
    } else {
      EXPECT_TRUE(accessibility.clientProcesses().contains(window));
      EXPECT_FALSE(program.errors().contains(QStringLiteral("accessibilità")))
          << program.errors().toStdString();
    }
    if (c.named) {
      EXPECT_FALSE(desktops.clientProcesses().contains(window));
    }
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.waitForEnd(15000), 0);
  }
}

// The launcher's "Ricezione Segnali" pressed right after the provider window's close (its
// process still ending) opens the provider window anew, in a new process, every time.
TEST(WindowProcessesRunTest, TheLauncherOpensTheProviderWindowRightAfterItsClose) {
  const std::unique_ptr<test::XServer> server = display();
  ASSERT_TRUE(server);
  Program program(*server);
  ASSERT_TRUE(program.start({QStringLiteral("Client"), QStringLiteral("Web_keria")}));
  ASSERT_TRUE(program.waitUntilShown(2)) << program.errors().toStdString();
  XlibDesktop desktop(server->display());
  const QString providerTitle = QString::fromLatin1(provider::Web_keria::kCaption);
  const WindowHandle launcher = waitForWindow(desktop, QStringLiteral("Vendolin per Keria"));
  ASSERT_NE(launcher, kNoWindow);
  const std::optional<QPoint> origin = desktop.clientOrigin(launcher);
  ASSERT_TRUE(origin);
  // The middle of "Ricezione Segnali": its frame at 180, 855 twips, the button at 240, 330 in
  // it, 3360 by 495 twips.
  const QPoint button = *origin + QPoint((180 + 240 + 3360 / 2) / 15, (855 + 330 + 495 / 2) / 15);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const WindowHandle provider = waitForWindow(desktop, providerTitle);
    ASSERT_NE(provider, kNoWindow);
    const QString pid = xdotool(*server, {QStringLiteral("getwindowpid"),
                                          QString::number(provider)})
                            .value(0);
    ASSERT_FALSE(pid.isEmpty());
    // Away from the launcher's button, so the click reaches the button even while the
    // provider window is still on the screen.
    xdotool(*server, {QStringLiteral("windowmove"), QString::number(provider),
                      QStringLiteral("600"), QStringLiteral("500")});
    QThread::msleep(200);
    ASSERT_TRUE(desktop.postCloseRequest(provider));
    ASSERT_TRUE(desktop.moveCursor(button));
    ASSERT_TRUE(desktop.leftClick());
    // A provider window of another process.
    QElapsedTimer t;
    t.start();
    bool reopened = false;
    while (!reopened && t.elapsed() < 15000) {
      for (const QString& w : xdotool(*server, {QStringLiteral("search"),
                                                QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"),
                                                QStringLiteral("^") + providerTitle + u'$'})) {
        const QString other =
            xdotool(*server, {QStringLiteral("getwindowpid"), w}).value(0);
        reopened = reopened || (!other.isEmpty() && other != pid);
      }
      if (!reopened) QThread::msleep(50);
    }
    EXPECT_TRUE(reopened) << program.errors().toStdString();
  }
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.waitForEnd(15000), 0);
}

}  // namespace
}  // namespace vendolin
