#include "support/xserver.h"

#include <QByteArray>
#include <QList>

#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vendolin::test {
namespace {

constexpr int kStartTimeoutMs = 15000;

// Starts a program found on PATH with the environment plus `extraEnv`; its output goes to
// /dev/null except the descriptor kept open for it. 0 when it could not start.
pid_t spawn(const QList<QByteArray>& args, const QList<QByteArray>& extraEnv, int keepFd = -1) {
  std::vector<char*> argv;
  for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const QByteArray& x : extraEnv)
      replaced = replaced || QByteArray(*e).startsWith(x.left(x.indexOf('=') + 1));
    if (!replaced) envp.push_back(*e);
  }
  for (const QByteArray& x : extraEnv) envp.push_back(const_cast<char*>(x.constData()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  (void)keepFd;  // inherited: it is opened without close-on-exec
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own, so that a terminal's signals do not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : 0;
}

// Waits for the program's end; true when it ended with status 0.
bool finishedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The display number that Xvfb writes to the descriptor once it accepts clients.
QByteArray readDisplayNumber(int fd) {
  QByteArray number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number.append(c);
  }
  return {};
}

}  // namespace

std::unique_ptr<XServer> XServer::start(bool withWindowManager, QString* why) {
  return launch({}, withWindowManager, why);
}

std::unique_ptr<XServer> XServer::startOn(const QString& display, QString* why) {
  return launch(display.toLatin1(), false, why);
}

bool XServer::run(const QList<QByteArray>& args) const {
  const pid_t pid = spawn(args, {"DISPLAY=" + display_.toLatin1()});
  return pid && finishedWell(pid);
}

std::unique_ptr<XServer> XServer::launch(const QByteArray& display, bool withWindowManager,
                                         QString* why) {
  auto fail = [why](const QString& text) {
    if (why) *why = text;
    return nullptr;
  };
  int fds[2];
  if (pipe(fds) != 0) return fail(QStringLiteral("no pipe"));
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::unique_ptr<XServer> x(new XServer);
  // Without a number given, Xvfb takes the first free one and says which.
  QList<QByteArray> args = {"Xvfb",      "-displayfd", QByteArray::number(fds[1]),
                            "-screen",   "0",          "1280x1024x24",
                            "-nolisten", "tcp",        "-noreset"};
  if (!display.isEmpty()) args.insert(1, display);
  x->server_ = spawn(args, {}, fds[1]);
  close(fds[1]);
  const QByteArray number = x->server_ ? readDisplayNumber(fds[0]) : QByteArray();
  close(fds[0]);
  if (number.isEmpty()) return fail(QStringLiteral("Xvfb did not start"));
  x->display_ = QStringLiteral(":") + QString::fromLatin1(number);
  if (!withWindowManager) return x;

  const QByteArray displayEnv = "DISPLAY=" + x->display_.toLatin1();
  x->manager_ = spawn({"openbox", "--sm-disable"}, {displayEnv});
  if (!x->manager_) return fail(QStringLiteral("openbox did not start"));
  // The manager is ready once it has announced itself on the root window.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    const pid_t probe = spawn({"sh", "-c",
                               "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && "
                               "xprop -root _NET_CLIENT_LIST | grep -q '_NET_CLIENT_LIST('"},
                              {displayEnv});
    if (probe && finishedWell(probe)) return x;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fail(QStringLiteral("openbox did not take the display"));
}

bool XServer::addWindows(int count, const QString& titlePrefix, int width, int height) {
  if (!windowsConnection_) windowsConnection_ = XOpenDisplay(display_.toLocal8Bit().constData());
  Display* display = static_cast<Display*>(windowsConnection_);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  for (int i = 0; i < count; ++i) {
    const Window w = XCreateSimpleWindow(display, root, 10 + i, 10 + i, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 1, 0, 0);
    XStoreName(display, w, (titlePrefix + QString::number(i)).toUtf8().constData());
    if (i % 4 != 3) XMapWindow(display, w);
  }
  XSync(display, False);
  return true;
}

XServer::~XServer() {
  if (windowsConnection_) XCloseDisplay(static_cast<Display*>(windowsConnection_));
  stop(manager_);
  stop(server_);
}

}  // namespace vendolin::test
