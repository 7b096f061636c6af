// The Excel position server turns a saved change of a position cell into a line for every
// client. This measures the time from the save of the workbook (the saved file renamed into
// place, as a spreadsheet program replaces it, at a random moment) until each of 50 clients on
// 127.0.0.1 holds the whole line, saves that move the first row's position between 1 and 0.
// The program is the built `vendolin --window Excel` on a private X server; the clients are
// the benchmark's, read by a thread of their own. Beside it, in the same run and in turns, its
// peer: a C server that reads the same workbook with FreeXL in its own process when told of
// the save by inotify. Prints the medians, the 90th percentiles and the difference.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>

#include "common/cp1252.h"
#include "common/settings.h"
#include "loopbackclients.h"
#include "peerbench.h"
#include "programrun.h"
#include "sources/excel.h"
#include "sources/excelline.h"
#include "support/workbooks.h"

namespace {

using namespace vendolin::bench;

constexpr int kClients = 50;

// One server measured: its workbook and its clients.
struct Target {
  QString name;
  QString book;  // the workbook file it watches
  std::unique_ptr<LoopbackClients> clients;
  qint64 expected = 0;
  std::vector<double> ms;
};

// One save of the workbook with the position given, until every client holds its line.
bool oneSave(Target& t, const QString& saved, int position) {
  const QByteArray line = vendolin::toCp1252(
      vendolin::sources::excelPositionLine(0, QString::number(position), QDate::currentDate(),
                                           QTime::currentTime())
          .text);
  t.expected += line.size();
  t.clients->expected = t.expected;
  const QString saving = t.book + QStringLiteral(".saving");
  QFile::remove(saving);
  if (!QFile::copy(saved, saving)) return false;
  const qint64 start = monotonicNs();
  if (std::rename(QFile::encodeName(saving).constData(), QFile::encodeName(t.book).constData()) !=
      0)
    return false;
  if (!waitForClients(*t.clients, t.expected, 10000)) return false;
  t.ms.push_back(double(t.clients->doneNs.load() - start) / 1e6);
  return true;
}

int run(const RunOptions& options) {
  QTemporaryDir root;
  // The two saves, made once.
  const QString saved[2] = {root.filePath(QStringLiteral("flat.xls")),
                            root.filePath(QStringLiteral("long.xls"))};
  for (int p = 0; p < 2; ++p) {
    if (!vendolin::test::makeWorkbook(saved[p], {{QStringLiteral("Foglio1"), {{4, 4, p}}}})) {
      std::fprintf(stderr, "the workbooks could not be written\n");
      return 1;
    }
  }
  const std::unique_ptr<BenchDisplay> display = BenchDisplay::start(0);
  if (!display) return 1;

  const QString data = root.filePath(QStringLiteral("data"));
  writeSettings(data, {{QString::fromLatin1(vendolin::setting::kServerPort), QStringLiteral("0")}});
  Target ours;
  ours.name = QStringLiteral("vendolin --window Excel");
  ours.book = dataFile(data, QString::fromLatin1(vendolin::sources::Excel::kWorkbook));
  QFile::copy(saved[0], ours.book);
  ProgramRun program(display->display(), data, {QStringLiteral("Excel")},
                     {QStringLiteral("PATH=") + quietOpenerFolder(root.path()) + u':' +
                      qEnvironmentVariable("PATH")});
  const std::vector<quint16> ports = program.waitForPorts(1, 30000);
  if (ports.size() != 1) {
    std::fprintf(stderr, "the Excel server does not listen\n");
    return 1;
  }

  Target theirs;
  theirs.name = QStringLiteral("C server with FreeXL");
  const QString peerFolder = root.filePath(QStringLiteral("peer"));
  QDir().mkpath(peerFolder);
  theirs.book = QDir(peerFolder).filePath(QStringLiteral("vendolin.xls"));
  QFile::copy(saved[0], theirs.book);
  PeerProcess peer(theirs.name, besideBenchmark(QStringLiteral("bench_excelserver")),
                   {QStringLiteral("0"), peerFolder});
  if (peer.port() == 0) {
    std::fprintf(stderr, "the C server did not start\n");
    return 1;
  }

  for (auto [t, port] : {std::pair{&ours, ports.front()}, std::pair{&theirs, peer.port()}}) {
    t->clients = std::make_unique<LoopbackClients>(kClients, port);
    t->expected = kGreeting.size();
    t->clients->expected = t->expected;
    if (t->clients->failed || !waitForClients(*t->clients, t->expected, 30000)) {
      std::fprintf(stderr, "%s: the clients were not all greeted\n", qPrintable(t->name));
      return 1;
    }
  }
  runEvents(1000);

  int position = 0;
  for (int round = 0; round < options.rounds; ++round) {
    position = 1 - position;
    for (int turn = 0; turn < 2; ++turn) {
      Target& t = (turn == 0) == (round % 2 == 0) ? ours : theirs;
      // At any moment of the program's looks.
      runEvents(int(QRandomGenerator::global()->bounded(300)));
      if (!oneSave(t, saved[position], position)) {
        std::fprintf(stderr, "%s: a line did not reach every client\n", qPrintable(t.name));
        return 1;
      }
    }
  }
  std::printf("A saved workbook -> the position line at %d clients:\n", kClients);
  printTimes(qPrintable(ours.name), ours.ms);
  printTimes(qPrintable(theirs.name), theirs.ms);
  std::printf("  %-44s %+.3f ms   goal <= +5 ms\n", "vendolin - C server (medians)",
              median(ours.ms) - median(theirs.ms));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  return run(RunOptions::parse(argc, argv, 40, 3));
}
