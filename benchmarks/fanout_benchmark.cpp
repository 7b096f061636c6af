// A signal server's fan-out as the trader feels it: from a signal file written into the button
// panel's folder until the last of N clients (1, 100, 1,000) on 127.0.0.1 holds its code
// message, and the processor time the server took for it. The button panel runs on the
// program's Linux services with reception started. Beside it, in the same run and in turns,
// its peers serve the same clients the same way (greeting, signal file told by inotify, read,
// deleted, "NN CODE H.MM.SS" to every client): a C epoll server, and where they are installed
// Python's asyncio and Node's net. Then the button panel alone, in blocks with and without the
// MetaStock source `Form1` open on a desktop of forty windows, which must not slow it.
// Prints the medians, the 90th percentiles and the ratios.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "app/windowtable.h"
#include "benchdesktop.h"
#include "common/settings.h"
#include "common/textrecord.h"
#include "common/timetext.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "sources/pulsantiera.h"
#include "tsservers/signalserver.h"

namespace {

using namespace vendolin::bench;

// One server measured: where its signal files go, its clients, and what was measured.
struct Target {
  QString name;
  quint16 port = 0;
  QString folder;
  pid_t pid = 0;  // the process whose time counts
  pid_t tid = 0;  // the thread whose time counts, 0 for the whole process
  std::unique_ptr<LoopbackClients> clients;
  qint64 expected = 0;
  std::vector<double> ms;
  std::vector<double> cpuMs;

  void clear() {
    clients.reset();
    expected = 0;
    ms.clear();
    cpuMs.clear();
  }
};

// Lets the program's events run until the clients are done or the time is out; the event loop
// sleeps on the clients' descriptor meanwhile.
bool waitForClients(LoopbackClients& clients, qint64 expected, int timeoutMs) {
  if (clients.doneFor.load() == expected) return true;
  QEventLoop loop;
  QSocketNotifier done(clients.doneFd(), QSocketNotifier::Read);
  QObject::connect(&done, &QSocketNotifier::activated, &loop, [&] {
    clients.takeDone();
    if (clients.doneFor.load() == expected) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (clients.doneFor.load() != expected) loop.exec();
  return clients.doneFor.load() == expected;
}

// Connects `count` clients and waits for every greeting.
bool connectClients(Target& t, int count) {
  t.clients = std::make_unique<LoopbackClients>(count, t.port);
  t.expected = 14;
  t.clients->expected = t.expected;
  return !t.clients->failed && waitForClients(*t.clients, t.expected, 60000);
}

// One signal file to the target, until every client holds the code message.
bool oneSignal(Target& t) {
  // "07 SB " and the time of day as the servers write it.
  const qint64 length = 6 + vendolin::timeText(QTime::currentTime()).size();
  t.expected += length;
  t.clients->expected = t.expected;
  const QString path = QDir(t.folder).filePath(QStringLiteral("ts7.txt"));
  const qint64 cpu0 = cpuNs(t.pid, t.tid);
  const qint64 start = monotonicNs();
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("SB\r\n");
  }
  if (!waitForClients(*t.clients, t.expected, 20000)) return false;
  const qint64 cpu1 = cpuNs(t.pid, t.tid);
  t.ms.push_back(double(t.clients->doneNs.load() - start) / 1e6);
  t.cpuMs.push_back(double(cpu1 - cpu0) / 1e6);
  // The file is gone before the next one comes.
  for (int i = 0; i < 2000 && QFile::exists(path); ++i) runEvents(1);
  return !QFile::exists(path);
}

void printTarget(const Target& t) {
  std::printf("  %-28s median %8.3f ms   p90 %8.3f ms   cpu %7.3f ms/signal\n",
              qPrintable(t.name), median(t.ms), percentile(t.ms, 0.9), median(t.cpuMs));
}

int run(const RunOptions& options) {
  vendolin::raiseOpenFilesLimit();
  const std::unique_ptr<BenchDesktop> desktop = BenchDesktop::start();

  QTemporaryDir root;
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root.path());
  services->dialogs = std::make_unique<PrintedDialogs>();
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                              QStringLiteral("0"));
  writeAlertTitles(*services);

  vendolin::sources::Pulsantiera panel(*services);
  panel.setAttribute(Qt::WA_DeleteOnClose, false);
  panel.Form_Load();
  panel.Command7_Click();  // "START"
  if (!panel.receiving() || !panel.sckServer->isListening()) {
    std::fprintf(stderr, "the button panel does not receive\n");
    return 1;
  }

  std::vector<std::unique_ptr<Target>> targets;
  auto ours = std::make_unique<Target>();
  ours->name = QStringLiteral("button panel (Pulsantiera)");
  ours->port = panel.sckServer->serverPort();
  ours->folder = QFileInfo(services->paths.forWriting(QStringLiteral("c:\\vendolin\\ts7.txt")))
                     .absolutePath();
  ours->pid = ::getpid();
  ours->tid = threadId();
  Target& program = *ours;
  targets.push_back(std::move(ours));

  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<std::unique_ptr<PeerProcess>> peers;
  struct PeerKind {
    const char* name;
    const char* needs;  // a program on $PATH, or null
    QString program;
    QStringList arguments;
  };
  const std::vector<PeerKind> kinds = {
      {"C epoll server", nullptr, besideBenchmark(QStringLiteral("bench_fanoutserver")), {}},
      {"Python asyncio", "python3", QStringLiteral("python3"),
       {peerScript(QStringLiteral("fanout_asyncio.py"))}},
      {"Node net", "node", QStringLiteral("node"), {peerScript(QStringLiteral("fanout_node.js"))}},
  };
  for (const PeerKind& kind : kinds) {
    if (kind.needs && !onPath(kind.needs)) {
      std::printf("  (%s left out: %s is not installed)\n", kind.name, kind.needs);
      continue;
    }
    folders.push_back(std::make_unique<QTemporaryDir>());
    auto peer = std::make_unique<PeerProcess>(
        QString::fromLatin1(kind.name), kind.program,
        kind.arguments + QStringList{QStringLiteral("0"), folders.back()->path()});
    if (peer->port() == 0) {
      std::printf("  (%s left out: it did not start)\n", kind.name);
      continue;
    }
    auto t = std::make_unique<Target>();
    t->name = peer->name();
    t->port = peer->port();
    t->folder = folders.back()->path();
    t->pid = peer->pid();
    targets.push_back(std::move(t));
    peers.push_back(std::move(peer));
  }

  const std::vector<int> counts = {1, 100, 1000};
  vendolin::app::WindowTable windows(*services);
  for (const int count : counts) {
    for (auto& t : targets) {
      t->clear();
      if (!connectClients(*t, count)) {
        std::fprintf(stderr, "%s: the %d clients were not all %s\n", qPrintable(t->name), count,
                     t->clients && t->clients->failed ? "connected" : "greeted");
        return 1;
      }
    }
    runEvents(200);
    for (int round = 0; round < options.rounds; ++round) {
      for (std::size_t i = 0; i < targets.size(); ++i) {
        Target& t = *targets[(i + std::size_t(round)) % targets.size()];
        if (!oneSignal(t)) {
          std::fprintf(stderr, "%s: a message did not reach every client\n", qPrintable(t.name));
          return 1;
        }
      }
    }
    std::printf("Signal file -> last of %d client%s:\n", count, count == 1 ? "" : "s");
    for (const auto& t : targets) printTarget(*t);
    for (std::size_t i = 1; i < targets.size(); ++i) {
      const QByteArray what = ("button panel / " + targets[i]->name).toUtf8();
      printRatio(what.constData(), median(program.ms), median(targets[i]->ms),
                 count == 1000 && i == 1 ? "<= 1.3" : "");
    }

    // Form1 open beside it, in blocks, the button panel alone.
    if (count == 100) continue;
    std::vector<double> without;
    std::vector<double> with;
    const int blocks = options.quick ? 2 : 6;
    for (int block = 0; block < 2 * blocks; ++block) {
      const bool open = block % 2 == 1;
      QWidget* form1 = open ? windows.open(QStringLiteral("Form1")) : nullptr;
      if (open && !form1) {
        std::fprintf(stderr, "Form1 did not open\n");
        return 1;
      }
      runEvents(1000);
      program.ms.clear();
      for (int round = 0; round < std::max(2, options.rounds / blocks); ++round) {
        if (!oneSignal(program)) return 1;
        runEvents(37);  // signals come at any moment of Form1's ticks
      }
      (open ? with : without).insert((open ? with : without).end(), program.ms.begin(),
                                     program.ms.end());
      if (form1) {
        form1->close();
        runEvents(100);
      }
    }
    std::printf("  button panel with Form1 open%s:\n",
                desktop ? " (desktop of 40 windows)" : " (no desktop)");
    printTimes("  without Form1", without);
    printTimes("  with Form1", with);
    printRatio("  with / without", median(with), median(without), "< 1.2");
  }
  for (auto& t : targets) t->clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 40, 3));
}
