// What the program costs while nothing happens: every window of the program open on its Linux
// services (the TradeStation windows on a table of their own, the MetaStock sources looking for
// their alerts on a desktop of forty windows), idle, then the same with 1,000 idle clients
// connected to its signal servers; beside it, the C epoll server with as many idle clients.
// Prints the share of one core each took. `--each` also measures each window alone.
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "app/windowtable.h"
#include "benchdesktop.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "sources/excel.h"
#include "sources/metastocksource.h"
#include "sources/pulsantiera.h"
#include "tsservers/alertswatch.h"
#include "tsservers/alertstable.h"
#include "tsservers/signalserver.h"
#include "tsservers/tsserver.h"

namespace {

using namespace vendolin::bench;

// Boxes and notices are counted, not shown.
class QuietDialogs final : public vendolin::Dialogs {
 public:
  void message(const QString&, const QString&, vendolin::BoxIcon) override { ++shown; }
  int askYesNo(const QString&, const QString&) override {
    ++shown;
    return vendolin::kAnswerNo;
  }
  std::optional<QString> input(const QString&, const QString&, const QString&) override {
    ++shown;
    return std::nullopt;
  }
  void notice(const QString&, const QString&, const QString&, vendolin::BoxIcon) override {
    ++shown;
  }
  int shown = 0;
};

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one core this process (every thread) and the peer took while events ran.
struct Shares {
  double program = 0;
  double peer = 0;
};
Shares idleFor(int seconds, pid_t peer) {
  const double cpu0 = processCpuSeconds();
  const qint64 peer0 = peer ? cpuNs(peer) : 0;
  const qint64 start = monotonicNs();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double wall = double(monotonicNs() - start) / 1e9;
  return {(processCpuSeconds() - cpu0) / wall,
          peer ? double(cpuNs(peer) - peer0) / 1e9 / wall : 0};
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

// The signal servers of the open windows.
std::vector<vendolin::tsservers::SignalServer*> signalServers(vendolin::app::WindowTable& table) {
  std::vector<vendolin::tsservers::SignalServer*> out;
  if (auto* w = qobject_cast<vendolin::sources::Pulsantiera*>(table.window(u"Pulsantiera")))
    out.push_back(w->sckServer);
  if (auto* w = qobject_cast<vendolin::sources::MSServer*>(table.window(u"MSServer")))
    out.push_back(w->sckServer);
  if (auto* w = qobject_cast<vendolin::sources::Excel*>(table.window(u"Excel")))
    out.push_back(w->sckServer);
  if (auto* w = qobject_cast<vendolin::tsservers::TSServer*>(table.window(u"TSServer")))
    out.push_back(w->sckServer);
  return out;
}

int run(const RunOptions& options, bool each) {
  vendolin::raiseOpenFilesLimit();
  const std::unique_ptr<BenchDesktop> desktop = BenchDesktop::start();
  const int seconds = options.quick ? 2 : 30;

  QTemporaryDir root;
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root.path());
  services->dialogs = std::make_unique<QuietDialogs>();
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                              QStringLiteral("0"));
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kAlertsOdbcConnection),
                              QString::fromLatin1(vendolin::test::kSqliteAlertsConnection));
  const QString table = root.filePath(QStringLiteral("alerts.mdb"));
  vendolin::test::AlertsTable alerts(table);
  alerts.add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  vendolin::writeRecordsAtomically(
      {{vendolin::Field::text(table)}},
      services->paths.forWriting(QString::fromLatin1(vendolin::tsservers::kAlertsPathFile)));
  writeAlertTitles(*services);

  std::printf("Idle, %d s each%s:\n", seconds,
              desktop ? ", on a desktop of 40 windows" : ", no desktop");
  if (each) {
    for (const vendolin::app::WindowRow& row : vendolin::app::windowRows()) {
      vendolin::app::WindowTable alone(*services);
      QWidget* w = alone.open(QString::fromLatin1(row.name));
      runEvents(1000);
      const Shares s = idleFor(seconds, 0);
      std::printf("  %-44s %6.3f %% of a core%s\n", row.name, s.program * 100,
                  w ? "" : " (its load closed it)");
    }
  }

  vendolin::app::WindowTable windows(*services);
  int open = 0;
  for (const vendolin::app::WindowRow& row : vendolin::app::windowRows())
    if (windows.open(QString::fromLatin1(row.name))) ++open;
  runEvents(3000);

  PeerProcess peer(QStringLiteral("C epoll server"),
                   besideBenchmark(QStringLiteral("bench_fanoutserver")),
                   {QStringLiteral("0"), root.path()});
  const Shares none = idleFor(seconds, peer.pid());
  std::printf("  %d windows open, no client:%*s %6.3f %% of a core   (goal < 0.5 %%)\n", open,
              open < 10 ? 15 : 14, "", none.program * 100);

  const std::vector<vendolin::tsservers::SignalServer*> servers = signalServers(windows);
  constexpr int kClients = 1000;
  IdleClients ours;
  IdleClients theirs;
  const int each_ = servers.empty() ? 0 : kClients / int(servers.size());
  for (vendolin::tsservers::SignalServer* server : servers)
    if (!ours.connect(server->serverPort(), each_)) return 1;
  if (peer.port() == 0 || !theirs.connect(peer.port(), kClients)) return 1;
  runEvents(3000);
  std::size_t connected = 0;
  for (vendolin::tsservers::SignalServer* server : servers) connected += server->clients().size();
  const Shares clients = idleFor(seconds, peer.pid());
  std::printf("  %d windows open, %zu idle clients:%*s %6.3f %% of a core   (goal: as without)\n",
              open, connected, 6, "", clients.program * 100);
  std::printf("  C epoll server, %d idle clients:%*s %6.3f %% of a core\n", kClients, 10, "",
              clients.peer * 100);
  printRatio("with clients / without", clients.program, none.program, "about 1");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bool each = false;
  for (int i = 1; i < argc; ++i) each = each || std::strcmp(argv[i], "--each") == 0;
  return run(RunOptions::parse(argc, argv, 1, 1), each);
}
