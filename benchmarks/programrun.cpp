#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/drivepaths.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "peerbench.h"
#include "platform/desktop.h"
#include "support/xserver.h"

extern char** environ;

namespace vendolin::bench {

std::unique_ptr<BenchDisplay> BenchDisplay::start(int otherWindows) {
  QString why;
  std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  if (!server) {
    std::fprintf(stderr, "no private X server: %s\n", qPrintable(why));
    return nullptr;
  }
  std::unique_ptr<BenchDisplay> display(new BenchDisplay);
  display->server_ = std::move(server);
  if (otherWindows > 0 && !display->addWindows(otherWindows)) return nullptr;
  return display;
}

BenchDisplay::~BenchDisplay() = default;

const QString& BenchDisplay::display() const { return server_->display(); }

bool BenchDisplay::addWindows(int count) {
  if (!server_->addWindows(count, QStringLiteral("Grafico %1.").arg(windows_), 300, 200))
    return false;
  windows_ += count;
  return true;
}

pid_t BenchDisplay::serverPid() const { return server_->serverPid(); }

QString dataFile(const QString& dataRoot, const QString& windowsPath) {
  return DrivePaths(dataRoot).forWriting(windowsPath);
}

void writeSettings(const QString& dataRoot, const QList<std::pair<QString, QString>>& values) {
  Settings settings(QDir(dataRoot).filePath(QStringLiteral("settings.ini")));
  for (const auto& [key, value] : values) settings.setValue(key, value);
}

void writeAlertTitles(const QString& dataRoot) {
  QList<QList<Field>> titles;
  for (int system = 1; system <= 3; ++system) {
    QList<Field> record;
    for (const char* kind : {"Buy", "Sell", "Buy Exit", "Sell Exit"})
      record << Field::text(QStringLiteral("Alert %1 sistema %2").arg(kind).arg(system));
    record << Field::text(QStringLiteral("F%1").arg(system)) << Field::text(QStringLiteral("1"));
    titles << record;
  }
  writeRecordsAtomically(titles,
                         dataFile(dataRoot, QStringLiteral("c:\\vendolin\\vendolin_signals.txt")));
}

QString quietOpenerFolder(const QString& under) {
  const QString folder = QDir(under).filePath(QStringLiteral("bin"));
  QDir().mkpath(folder);
  const QString opener = QDir(folder).filePath(QStringLiteral("xdg-open"));
  QFile f(opener);
  if (f.open(QIODevice::WriteOnly)) f.write("#!/bin/sh\nexit 0\n");
  f.close();
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

std::vector<pid_t> descendantsOf(pid_t pid) {
  std::vector<pid_t> out;
  std::vector<pid_t> look{pid};
  while (!look.empty()) {
    const pid_t p = look.back();
    look.pop_back();
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(p));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& word : f.readAll().simplified().split(' ')) {
      if (word.isEmpty()) continue;
      const pid_t child = pid_t(word.toInt());
      out.push_back(child);
      look.push_back(child);
    }
  }
  return out;
}

qint64 residentKiBOf(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

ProgramRun::ProgramRun(const QString& display, const QString& dataRoot,
                       const QStringList& windows, const QStringList& environment)
    : display_(display) {
  QList<QByteArray> words{QByteArrayLiteral(VENDOLIN_PROGRAM), "--root", QFile::encodeName(dataRoot)};
  for (const QString& w : windows) words << "--window" << w.toLocal8Bit();
  std::vector<char*> argv;
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The program's environment: the benchmark's, on the private display, with Qt's own
  // platform (the benchmark runs offscreen), and what the benchmark adds.
  QList<QByteArray> env;
  QSet<QByteArray> replaced{"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
  for (const QString& e : environment) replaced.insert(e.section(u'=', 0, 0).toLocal8Bit());
  for (char** e = environ; *e; ++e) {
    const QByteArray entry(*e);
    if (!replaced.contains(entry.left(entry.indexOf('=')))) env << entry;
  }
  env << "DISPLAY=" + display.toLocal8Bit();
  for (const QString& e : environment) env << e.toLocal8Bit();
  std::vector<char*> envp;
  for (QByteArray& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  else std::fprintf(stderr, "the program did not start\n");
}

ProgramRun::~ProgramRun() {
  desktop_.reset();
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const pid_t p : descendantsOf(pid_)) ::kill(p, SIGKILL);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::vector<pid_t> ProgramRun::processes() const {
  if (pid_ <= 0) return {};
  std::vector<pid_t> out{pid_};
  for (const pid_t p : descendantsOf(pid_)) out.push_back(p);
  return out;
}

qint64 ProgramRun::cpuNs() const {
  qint64 total = 0;
  for (const pid_t p : processes()) total += bench::cpuNs(p);
  return total;
}

std::vector<quint16> ProgramRun::listeningPorts() const {
  // The sockets the processes hold, by inode, and the listening ones among the system's.
  QSet<QByteArray> inodes;
  for (const pid_t p : processes()) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(p));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
      const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
      if (target.contains(QStringLiteral("socket:[")))
        inodes.insert(target.section(u'[', 1).chopped(1).toLatin1());
    }
  }
  std::vector<quint16> ports;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> cols = lines[i].simplified().split(' ');
      // local address, remote address, state (0A: listening), ..., inode
      if (cols.size() < 10 || cols[3] != "0A" || !inodes.contains(cols[9])) continue;
      ports.push_back(quint16(cols[1].mid(cols[1].lastIndexOf(':') + 1).toUInt(nullptr, 16)));
    }
  }
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

std::vector<quint16> ProgramRun::waitForPorts(std::size_t count, int timeoutMs) {
  const qint64 end = monotonicNs() + qint64(timeoutMs) * 1000000;
  std::vector<quint16> ports = listeningPorts();
  while (ports.size() < count && monotonicNs() < end) {
    runEvents(50);
    ports = listeningPorts();
  }
  return ports;
}

XlibDesktop& ProgramRun::desktop() {
  if (!desktop_) desktop_ = std::make_unique<XlibDesktop>(display_);
  return *desktop_;
}

WindowHandle ProgramRun::waitForWindow(const QString& title, int timeoutMs) {
  const qint64 end = monotonicNs() + qint64(timeoutMs) * 1000000;
  while (true) {
    if (const WindowHandle w = desktop().findWindow(title)) return w;
    if (monotonicNs() > end) return kNoWindow;
    runEvents(50);
  }
}

bool ProgramRun::click(WindowHandle window, QPoint inside) {
  const std::optional<QPoint> origin = desktop().clientOrigin(window);
  if (!origin) return false;
  desktop().raise(window);
  return desktop().moveCursor(*origin + inside) && desktop().leftClick();
}

}  // namespace vendolin::bench
