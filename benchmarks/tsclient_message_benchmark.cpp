// The road of a signal-server message through the client, as the trader feels it: from the
// server's write of a position line until the macro player has started. The program is the
// built `vendolin --window TSClient` on a private X server, one row ticked on a macro platform
// (no delay, no question); its macro player is a small stand-in that tells the time it started
// at. The server is the benchmark's. Beside it, in the same run and in turns, its peer: a C
// client that starts the same stand-in with posix_spawn for each line it reads.
// Prints the medians, the 90th percentiles and the ratio.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/settings.h"
#include "common/textrecord.h"
#include "peerbench.h"
#include "programrun.h"
#include "receivers/tsclientconfig.h"
#include "support/loopbacksignalserver.h"

namespace {

using namespace vendolin::bench;
using vendolin::receivers::TSClientConfigValues;

// Where the stand-ins tell when they started: a datagram socket of the benchmark's.
class StartedTimes {
 public:
  explicit StartedTimes(const QString& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, QFile::encodeName(path).constData(), sizeof at.sun_path - 1);
    ok = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~StartedTimes() { ::close(fd_); }

  // Lets the program's events run until a stand-in tells its start; its time, or 0 when none
  // came in time.
  qint64 next(int timeoutMs) {
    QEventLoop loop;
    QSocketNotifier told(fd_, QSocketNotifier::Read);
    qint64 ns = 0;
    QObject::connect(&told, &QSocketNotifier::activated, &loop, [&] {
      if (::recv(fd_, &ns, sizeof ns, 0) == sizeof ns) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (::recv(fd_, &ns, sizeof ns, 0) != sizeof ns) {
      ns = 0;
      loop.exec();
    }
    return ns;
  }

  bool ok = false;

 private:
  int fd_ = -1;
};

QString positionLine(int i) {
  return QStringLiteral("03 A 2026/12/14 10.30.%1   Posizione attuale    (10000)   %2")
      .arg(i % 60, 2, 10, QLatin1Char('0'))
      .arg(i % 2 ? QStringLiteral("-1 SHORT") : QStringLiteral("1 LONG"));
}

int run(const RunOptions& options) {
  QTemporaryDir root;
  const QString standIn = besideBenchmark(QStringLiteral("bench_started"));
  const QString startedSocket = root.filePath(QStringLiteral("started.sock"));
  StartedTimes started(startedSocket);
  if (!started.ok || !QFileInfo(standIn).isExecutable()) {
    std::fprintf(stderr, "the stand-in or its socket is missing\n");
    return 1;
  }
  qputenv("VENDOLIN_BENCH_STARTED", QFile::encodeName(startedSocket));
  const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(0);
  if (!display) return 1;

  const QString data = root.filePath(QStringLiteral("data"));
  // The macro player of the line the client builds: c:\vendolin\Meproc.exe.
  const QString player = dataFile(data, QStringLiteral("c:\\vendolin\\Meproc.exe"));
  if (!QFile::copy(standIn, player) ||
      !QFile::setPermissions(player, QFile::ReadOwner | QFile::ExeOwner)) {
    std::fprintf(stderr, "the macro player cannot be put in place\n");
    return 1;
  }

  vendolin::test::LoopbackSignalServer ourServer;
  vendolin::test::LoopbackSignalServer peerServer;
  if (!ourServer.listen() || !peerServer.listen()) return 1;
  writeSettings(data, {{QString::fromLatin1(vendolin::setting::kClientServerPort),
                        QString::number(ourServer.port())}});
  TSClientConfigValues v;
  v.platform = QStringLiteral("T3");
  v.esegui = true;
  v.listaservers = QStringLiteral("127.0.0.1");
  for (int k = 1; k <= vendolin::receivers::kChannelRows; ++k)
    v.rows[k].canale = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
  v.rows[3].execute = true;
  v.rows[3].simbolotol = QStringLiteral("FIB");
  v.rows[3].pezzi = QStringLiteral("1");
  vendolin::writeRecordsAtomically(
      vendolin::receivers::tsclientConfigRecords(v),
      dataFile(data, QString::fromLatin1(vendolin::receivers::kTSClientConfigPath)));

  // The program as the trader runs it, its timers on.
  ProgramRun program(display->display(), data, {QStringLiteral("TSClient")},
                     {QStringLiteral("PATH=") + quietOpenerFolder(root.path()) + u':' +
                      qEnvironmentVariable("PATH")});
  if (!program.started() || !ourServer.waitForAccepted(1, 30000)) {
    std::fprintf(stderr, "the client did not connect\n");
    return 1;
  }
  runEvents(1500);  // the greeting handled, the window settled
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedChannels);
  peer.start(besideBenchmark(QStringLiteral("bench_spawnclient")),
             {QString::number(peerServer.port()), standIn, QStringLiteral("/MXE"),
              QStringLiteral("/VN2:1")});
  if (!peer.waitForStarted() || !peerServer.waitForAccepted(1)) {
    std::fprintf(stderr, "the C client did not connect\n");
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < options.rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool ourTurn = (turn == 0) == (round % 2 == 0);
      vendolin::test::LoopbackSignalServer& server = ourTurn ? ourServer : peerServer;
      const qint64 start = monotonicNs();
      server.send(positionLine(round));
      const qint64 at = started.next(10000);
      if (at == 0) {
        std::fprintf(stderr, "no macro player started (%s)\n", ourTurn ? "program" : "C client");
        return 1;
      }
      (ourTurn ? ours : theirs).push_back(double(at - start) / 1e6);
      runEvents(20);
    }
  }
  peer.kill();
  peer.waitForFinished();

  std::printf("Position line written by a server -> macro player started:\n");
  printTimes("vendolin --window TSClient", ours);
  printTimes("C client with posix_spawn", theirs);
  printRatio("TSClient / C client", median(ours), median(theirs), "<= 1.3");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 200, 5));
}
