// A signal server's fan-out as the trader feels it: from a signal file written into the button
// panel's folder until the last of N clients (1, 100, 1,000) on 127.0.0.1 holds its code
// message, and the processor time the server took for it. The program is the built
// `vendolin --window Pulsantiera` on a private X server of forty other windows, its reception
// started with a click on "START"; the clients are the benchmark's, read by a thread of their
// own. Beside it, in the same run and in turns, its peers serve the same clients the same way
// (greeting, signal file told by inotify, read, deleted, "NN CODE H.MM.SS" to every client): a
// C epoll server, and where they are installed Python's asyncio and Node's net; and the
// program again with the MetaStock source `Form1` open beside the button panel, which must not
// slow it. Prints the medians, the 90th percentiles and the ratios.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "common/settings.h"
#include "common/timetext.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "programrun.h"
#include "sources/pulsantiera.h"

namespace {

using namespace vendolin::bench;

// One server measured: where its signal files go, its clients, and what was measured.
struct Target {
  QString name;
  quint16 port = 0;
  QString folder;
  std::function<qint64()> cpu;  // the processor time of the server's processes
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
  const qint64 cpu0 = t.cpu();
  const qint64 start = monotonicNs();
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("SB\r\n");
  }
  if (!waitForClients(*t.clients, t.expected, 20000)) return false;
  const qint64 cpu1 = t.cpu();
  t.ms.push_back(double(t.clients->doneNs.load() - start) / 1e6);
  t.cpuMs.push_back(double(cpu1 - cpu0) / 1e6);
  // The file is gone before the next one comes.
  for (int i = 0; i < 2000 && QFile::exists(path); ++i) runEvents(1);
  return !QFile::exists(path);
}

void printTarget(const Target& t) {
  std::printf("  %-34s median %8.3f ms   p90 %8.3f ms   cpu %7.3f ms/signal\n",
              qPrintable(t.name), median(t.ms), percentile(t.ms, 0.9), median(t.cpuMs));
}

// The button panel's "START" as the window lays it out: the point to click inside it.
QPoint startButton() {
  QTemporaryDir scratch;
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(scratch.path());
  vendolin::sources::Pulsantiera panel(*services);
  panel.setAttribute(Qt::WA_DeleteOnClose, false);
  return panel.Command7->geometry().center();
}

// The program with the button panel (and the other windows named) on a display of its own,
// its reception started: the target, or none when it did not come to that.
struct ProgramTarget {
  std::unique_ptr<BenchDisplay> display;
  QTemporaryDir root;
  std::unique_ptr<ProgramRun> run;
};
std::unique_ptr<Target> startProgram(ProgramTarget& p, const QString& name,
                                     const QStringList& windows) {
  p.display = BenchDisplay::start(40);
  if (!p.display) return nullptr;
  const QString data = p.root.filePath(QStringLiteral("data"));
  writeSettings(data, {{QString::fromLatin1(vendolin::setting::kServerPort), QStringLiteral("0")}});
  writeAlertTitles(data);
  p.run = std::make_unique<ProgramRun>(p.display->display(), data, windows);
  const std::vector<quint16> ports = p.run->waitForPorts(1, 30000);
  const vendolin::WindowHandle window = p.run->waitForWindow(
      QString::fromLatin1(vendolin::sources::Pulsantiera::kCaption), 30000);
  if (ports.size() != 1 || window == vendolin::kNoWindow) {
    std::fprintf(stderr, "%s: the button panel did not open\n", qPrintable(name));
    return nullptr;
  }
  runEvents(1000);
  if (!p.run->click(window, startButton())) {
    std::fprintf(stderr, "%s: \"START\" could not be clicked\n", qPrintable(name));
    return nullptr;
  }
  runEvents(500);
  auto t = std::make_unique<Target>();
  t->name = name;
  t->port = ports.front();
  t->folder = QFileInfo(dataFile(data, QStringLiteral("c:\\vendolin\\ts7.txt"))).absolutePath();
  ProgramRun* run = p.run.get();
  t->cpu = [run] { return run->cpuNs(); };
  return t;
}

int run(const RunOptions& options) {
  vendolin::raiseOpenFilesLimit();
  ProgramTarget alone;
  ProgramTarget withForm1;
  std::vector<std::unique_ptr<Target>> targets;
  std::unique_ptr<Target> program =
      startProgram(alone, QStringLiteral("vendolin --window Pulsantiera"),
                   {QStringLiteral("Pulsantiera")});
  if (!program) return 1;
  targets.push_back(std::move(program));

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
    t->cpu = [pid = peer->pid()] { return cpuNs(pid); };
    targets.push_back(std::move(t));
    peers.push_back(std::move(peer));
  }
  const std::size_t peerCount = targets.size() - 1;
  std::unique_ptr<Target> beside =
      startProgram(withForm1, QStringLiteral("the same, Form1 open beside"),
                   {QStringLiteral("Pulsantiera"), QStringLiteral("Form1")});
  if (!beside) return 1;
  targets.push_back(std::move(beside));

  const std::vector<int> counts = {1, 100, 1000};
  for (const int count : counts) {
    for (auto& t : targets) {
      t->clear();
      if (!connectClients(*t, count)) {
        std::fprintf(stderr, "%s: the %d clients were not all %s\n", qPrintable(t->name), count,
                     t->clients && t->clients->failed ? "connected" : "greeted");
        return 1;
      }
    }
    runEvents(500);
    for (int round = 0; round < options.rounds; ++round) {
      for (std::size_t i = 0; i < targets.size(); ++i) {
        Target& t = *targets[(i + std::size_t(round)) % targets.size()];
        if (!oneSignal(t)) {
          std::fprintf(stderr, "%s: a message did not reach every client\n", qPrintable(t.name));
          return 1;
        }
        runEvents(7);  // signals come at any moment of the windows' ticks
      }
    }
    std::printf("Signal file -> last of %d client%s:\n", count, count == 1 ? "" : "s");
    for (const auto& t : targets) printTarget(*t);
    const Target& ours = *targets.front();
    for (std::size_t i = 1; i <= peerCount; ++i) {
      const QByteArray what = ("button panel / " + targets[i]->name).toUtf8();
      const bool asyncio = targets[i]->name.startsWith(u"Python");
      printRatio(what.constData(), median(ours.ms), median(targets[i]->ms),
                 count != 1000 ? "" : i == 1 ? "<= 1.3" : asyncio ? "<= 1.0" : "");
    }
    printRatio("with Form1 / without", median(targets.back()->ms), median(ours.ms), "< 1.2");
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
