// What the program costs while nothing happens, as the built `vendolin` on a private X server:
// the MetaStock sources `Form1` and `MSServer` looking for their alerts on a desktop of 0, 10
// and 40 windows of other programs; then every window of the program open (the TradeStation
// windows on a table of their own) on a desktop of forty windows, idle, and the same with
// 1,000 idle clients connected to its signal servers, beside the C epoll server with as many.
// Prints the share of one core the program's processes took, and the X server's; beside the
// MetaStock sources, a C ticker taking the same looks (benchmarks/peers/alertticker.c).
#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/windowtable.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "programrun.h"
#include "sources/alertfiles.h"
#include "tsservers/alertstable.h"
#include "tsservers/alertswatch.h"

namespace {

using namespace vendolin::bench;

// The share of one core the program, the X server and a peer took while the benchmark slept.
struct Shares {
  double program = 0;
  double xserver = 0;
  double peer = 0;
};
Shares idleFor(int seconds, const ProgramRun& program, pid_t xserver, pid_t peer) {
  const qint64 ours0 = program.cpuNs();
  const qint64 x0 = cpuNs(xserver);
  const qint64 peer0 = peer ? cpuNs(peer) : 0;
  const qint64 start = monotonicNs();
  runEvents(seconds * 1000);
  const double wall = double(monotonicNs() - start);
  return {double(program.cpuNs() - ours0) / wall, double(cpuNs(xserver) - x0) / wall,
          peer ? double(cpuNs(peer) - peer0) / wall : 0};
}

// Clients that connect and then only hold their connection (they read nothing).
class IdleClients {
 public:
  bool connect(quint16 port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      fds_.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
      // The server accepts as its events run: a backlog of 1,024 at most waits meanwhile.
      if (i % 200 == 199) runEvents(50);
    }
    return true;
  }
  ~IdleClients() {
    for (const int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

void printShare(const char* what, const Shares& s, const char* goal) {
  std::printf("  %-46s %6.3f %% of a core   (X server %6.3f %%)%s%s\n", what, s.program * 100,
              s.xserver * 100, goal ? "   goal " : "", goal ? goal : "");
}

int run(const RunOptions& options) {
  vendolin::raiseOpenFilesLimit();
  const int seconds = options.quick ? 3 : 30;
  std::printf("Idle, %d s each:\n", seconds);

  // The MetaStock sources on desktops of more and more windows.
  {
    const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(0);
    if (!display) return 1;
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    writeSettings(data,
                  {{QString::fromLatin1(vendolin::setting::kServerPort), QStringLiteral("0")}});
    writeAlertTitles(data);
    ProgramRun program(display->display(), data,
                       {QStringLiteral("Form1"), QStringLiteral("MSServer")});
    if (!program.started() || program.waitForPorts(1, 30000).empty()) {
      std::fprintf(stderr, "the MetaStock sources did not open\n");
      return 1;
    }
    // Beside them, on the same desktop and at the same time, the C ticker taking the same
    // looks at the same files.
    PeerProcess ticker(QStringLiteral("C ticker"), besideBenchmark(QStringLiteral("bench_alertticker")),
                       {dataFile(data, vendolin::sources::kAlertTitlesFile),
                        dataFile(data, vendolin::sources::kPreviousPositionsFile)},
                       {QStringLiteral("DISPLAY=") + display->display()});
    if (ticker.pid() == 0) {
      std::fprintf(stderr, "the C ticker did not start\n");
      return 1;
    }
    runEvents(3000);
    for (const int more : {0, 10, 30}) {
      if (more > 0 && !display->addWindows(more)) return 1;
      runEvents(1000);
      const Shares s = idleFor(seconds, program, display->serverPid(), ticker.pid());
      const QByteArray what =
          QStringLiteral("Form1 + MSServer, %1 other windows").arg(display->windows()).toUtf8();
      printShare(what.constData(), s, display->windows() == 40 ? "< 0.5 %" : nullptr);
      std::printf("  %-46s %6.3f %% of a core\n", "C ticker, the same looks", s.peer * 100);
      printRatio("Form1 + MSServer / C ticker", s.program, s.peer,
                 display->windows() == 40 ? "<= 1.5" : nullptr);
    }
  }

  // Every window of the program.
  const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(40);
  if (!display) return 1;
  QTemporaryDir root;
  const QString data = root.filePath(QStringLiteral("data"));
  writeSettings(data, {{QString::fromLatin1(vendolin::setting::kServerPort), QStringLiteral("0")},
                       {QString::fromLatin1(vendolin::setting::kAlertsOdbcConnection),
                        QString::fromLatin1(vendolin::test::kSqliteAlertsConnection)}});
  const QString table = root.filePath(QStringLiteral("alerts.mdb"));
  vendolin::test::AlertsTable alerts(table);
  alerts.add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  vendolin::writeRecordsAtomically(
      {{vendolin::Field::text(table)}},
      dataFile(data, QString::fromLatin1(vendolin::tsservers::kAlertsPathFile)));
  writeAlertTitles(data);
  QStringList windows;
  for (const vendolin::app::NamedWindow& w : vendolin::app::namedWindows()) windows << w.name;
  ProgramRun program(display->display(), data, windows,
                     {QStringLiteral("PATH=") + quietOpenerFolder(root.path()) + u':' +
                      qEnvironmentVariable("PATH")});
  const std::vector<quint16> ports = program.waitForPorts(4, 60000);
  if (ports.size() != 4) {
    std::fprintf(stderr, "the four signal servers do not listen (%zu ports)\n", ports.size());
    return 1;
  }
  runEvents(5000);

  PeerProcess peer(QStringLiteral("C epoll server"),
                   besideBenchmark(QStringLiteral("bench_fanoutserver")),
                   {QStringLiteral("0"), root.path()});
  const Shares none = idleFor(seconds, program, display->serverPid(), peer.pid());
  const QByteArray all = QStringLiteral("all %1 windows, no client").arg(windows.size()).toUtf8();
  printShare(all.constData(), none, "< 1 %");

  constexpr int kClients = 1000;
  IdleClients ours;
  IdleClients theirs;
  for (const quint16 port : ports)
    if (!ours.connect(port, kClients / int(ports.size()))) return 1;
  if (peer.port() == 0 || !theirs.connect(peer.port(), kClients)) return 1;
  runEvents(3000);
  const Shares clients = idleFor(seconds, program, display->serverPid(), peer.pid());
  const QByteArray withClients =
      QStringLiteral("all %1 windows, %2 idle clients").arg(windows.size()).arg(kClients).toUtf8();
  printShare(withClients.constData(), clients, "as without");
  std::printf("  %-46s %6.3f %% of a core\n", "C epoll server, 1000 idle clients",
              clients.peer * 100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 1, 1));
}
