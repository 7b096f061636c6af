// The Excel position server turns a saved change of a position cell into a line for every
// client. This measures, with 50 clients on 127.0.0.1 read by another thread, the time from
// the save of the workbook (the saved file renamed into place, as a spreadsheet program
// replaces it) until every client holds the whole line, over 20 saves that move the first
// row's position between 1 and 0. The saves come at random moments of the workbook links'
// safety-net look; it prints the median, the 90th percentile and the slowest.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/cp1252.h"
#include "eventbenchmark.h"
#include "loopbackclients.h"
#include "platform/services.h"
#include "platform/workbookdde.h"
#include "sources/excel.h"
#include "support/workbooks.h"
#include "tsservers/signalserver.h"

namespace {

using namespace vendolin::bench;
using vendolin::sources::Excel;

constexpr int kClients = 50;
constexpr int kSaves = 20;
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0, 0));

// The time of day stays put, so every line of a position is known before it is sent.
class StillClock final : public vendolin::Clock {
 public:
  QDateTime now() const override { return kNow; }
  qint64 monotonicMs() const override { return system_.monotonicMs(); }
  void sleepMs(int milliseconds) override { system_.sleepMs(milliseconds); }
  void waitForEvents(qint64 endMs) override { system_.waitForEvents(endMs); }
  void shortSpin() override { system_.shortSpin(); }

 private:
  vendolin::SystemClock system_;
};

// The spreadsheet program is not started, and no sound is played.
class NoShell final : public vendolin::Shell {
 public:
  bool open(const QString&, const QString&, vendolin::OpenerEnded) override { return true; }
  bool start(const QString&, vendolin::WindowStyle) override { return true; }
  void quit() override {}
};
class NoSound final : public vendolin::Sound {
 public:
  void play(const QString&) override {}
  void beep() override {}
};

// Lets the program's events run for a while.
void runEventsFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_SavedPositionToEveryClient(benchmark::State& state) {
  QTemporaryDir root;
  vendolin::Services services(root.path());
  services.clock = std::make_unique<StillClock>();
  services.dialogs = std::make_unique<PrintedDialogs>();
  services.shell = std::make_unique<NoShell>();
  services.sound = std::make_unique<NoSound>();
  services.dde = std::make_unique<vendolin::WorkbookDdeLink>(services.paths);
  services.settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                             QStringLiteral("0"));

  // The two saves, made once beside the workbook.
  const QString book = services.paths.forWriting(QString::fromLatin1(Excel::kWorkbook));
  const QString saved[2] = {root.filePath(QStringLiteral("flat.xls")),
                            root.filePath(QStringLiteral("long.xls"))};
  for (int p = 0; p < 2; ++p) {
    if (!vendolin::test::makeWorkbook(saved[p], {{QStringLiteral("Foglio1"), {{4, 4, p}}}})) {
      state.SkipWithError("the workbooks could not be written");
      return;
    }
  }
  QFile::copy(saved[0], book);

  Excel window(services);
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.Form_Load();
  LoopbackClients clients(kClients, window.sckServer->serverPort());
  if (clients.failed ||
      !processEventsUntil([&] { return window.sckServer->clients().size() == kClients; }, 60000)) {
    state.SkipWithError("the clients could not connect");
    return;
  }
  qint64 expected = kGreeting.size();
  QByteArray streams = kGreeting;
  clients.expected = expected;
  if (!processEventsUntil([&] { return clients.doneFor.load() == expected; }, 60000)) {
    state.SkipWithError("the greetings did not arrive");
    return;
  }

  std::vector<double> ms;
  int position = 0;
  for (auto _ : state) {
    runEventsFor(static_cast<int>(QRandomGenerator::global()->bounded(300)));
    position = 1 - position;
    const QByteArray line = vendolin::toCp1252(
        vendolin::sources::excelPositionLine(0, QString::number(position), kNow.date(), kNow.time())
            .text);
    expected += line.size();
    streams += line;
    clients.expected = expected;
    const QString saving = book + QStringLiteral(".saving");
    QFile::remove(saving);
    QFile::copy(saved[position], saving);
    const qint64 start = nowNs();
    if (std::rename(QFile::encodeName(saving).constData(), QFile::encodeName(book).constData()) !=
        0) {
      state.SkipWithError("the workbook could not be saved");
      return;
    }
    if (!processEventsUntil([&] { return clients.doneFor.load() == expected; }, 10000)) {
      state.SkipWithError("a line did not arrive");
      return;
    }
    const double seconds = double(clients.doneNs.load() - start) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
  }
  if (!clients.streamsAre(streams)) {
    state.SkipWithError("a client received other bytes than the greeting and the lines");
    return;
  }
  reportTimes(
      state, ms,
      QStringLiteral("A saved position to %1 clients, %2 saves").arg(kClients).arg(ms.size()));
}

BENCHMARK(BM_SavedPositionToEveryClient)
    ->Iterations(kSaves)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
