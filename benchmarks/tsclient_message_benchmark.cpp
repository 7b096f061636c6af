// The road of a signal-server message through the client, as the trader feels it: from the
// server's write of a position line until the macro player has started, a real program started
// by the program's own shell. The signal-server client window runs on the program's Linux
// services with one row ticked on a macro platform (no delay, no question); its macro player is
// a small stand-in that tells the time it started at. Beside it, in the same run and in turns,
// its peer: a C client that starts the same stand-in with posix_spawn for each line it reads.
// Prints the medians, the 90th percentiles and the ratio.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/textrecord.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "platform/services.h"
#include "receivers/tsclient.h"
#include "support/eventwait.h"
#include "support/loopbacksignalserver.h"

namespace {

using namespace vendolin::bench;
using vendolin::receivers::TSClient;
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
  StartedTimes started(root.filePath(QStringLiteral("started.sock")));
  if (!started.ok || !QFileInfo(standIn).isExecutable()) {
    std::fprintf(stderr, "the stand-in or its socket is missing\n");
    return 1;
  }
  qputenv("VENDOLIN_BENCH_STARTED", QFile::encodeName(root.filePath(QStringLiteral("started.sock"))));

  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root.path());
  services->dialogs = std::make_unique<PrintedDialogs>();
  // The macro player of the line the client builds: c:\vendolin\Meproc.exe.
  const QString player = services->paths.forWriting(QStringLiteral("c:\\vendolin\\Meproc.exe"));
  if (!QFile::copy(standIn, player) ||
      !QFile::setPermissions(player, QFile::ReadOwner | QFile::ExeOwner)) {
    std::fprintf(stderr, "the macro player cannot be put in place\n");
    return 1;
  }

  vendolin::test::LoopbackSignalServer ourServer;
  vendolin::test::LoopbackSignalServer peerServer;
  if (!ourServer.listen() || !peerServer.listen()) return 1;
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kClientServerPort),
                              QString::number(ourServer.port()));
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
      services->paths.forWriting(QString::fromLatin1(vendolin::receivers::kTSClientConfigPath)));

  // The window as the program runs it, its timers on.
  TSClient window(*services);
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.Form_Load();
  if (!ourServer.waitForAccepted(1) ||
      !vendolin::test::runEventsUntil([&] { return !window.oraarrivosegnale.isEmpty(); }, 10000)) {
    std::fprintf(stderr, "the client did not connect\n");
    return 1;
  }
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
    }
  }
  peer.kill();
  peer.waitForFinished();

  std::printf("Position line written by a server -> macro player started:\n");
  printTimes("signal-server client (TSClient)", ours);
  printTimes("C client with posix_spawn", theirs);
  printRatio("TSClient / C client", median(ours), median(theirs), "<= 1.5");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 200, 5));
}
