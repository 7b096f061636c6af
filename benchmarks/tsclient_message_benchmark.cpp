// The road of a signal-server message through the client: from the server's write of a
// position line to the order's hand-over, for the signal-server client window on a loopback
// server, with one row ticked on a macro platform (no delay, no question), its macro line
// started on a shell that notes the time. A thousand lines, sent one by one, each reversing the
// row's position; prints the median, the 99th percentile and the slowest.
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/textrecord.h"
#include "eventbenchmark.h"
#include "loopbackclients.h"
#include "platform/services.h"
#include "receivers/tsclient.h"
#include "support/eventwait.h"
#include "support/loopbacksignalserver.h"

namespace {

using vendolin::bench::nowNs;
using vendolin::bench::percentile;
using vendolin::receivers::TSClient;
using vendolin::receivers::TSClientConfigValues;

constexpr int kMessages = 1000;

// Notes when each program is started, and starts none.
class TimingShell final : public vendolin::Shell {
 public:
  bool open(const QString&, const QString&, vendolin::OpenerEnded) override { return true; }
  bool start(const QString&, vendolin::WindowStyle) override {
    startedNs.push_back(nowNs());
    return true;
  }
  void quit() override {}
  std::vector<qint64> startedNs;
};

void BM_PositionLineToHandOver(benchmark::State& state) {
  QTemporaryDir root;
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root.path());
  auto shellOwned = std::make_unique<TimingShell>();
  TimingShell& shell = *shellOwned;
  services->shell = std::move(shellOwned);
  services->dialogs = std::make_unique<vendolin::bench::PrintedDialogs>();

  vendolin::test::LoopbackSignalServer server;
  if (!server.listen()) {
    state.SkipWithError("the server does not listen");
    return;
  }
  services->settings.setValue(QString::fromLatin1(vendolin::setting::kClientServerPort),
                              QString::number(server.port()));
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
  if (!server.waitForAccepted(1) ||
      !vendolin::test::runEventsUntil([&] { return !window.oraarrivosegnale.isEmpty(); }, 10000)) {
    state.SkipWithError("the client did not connect");
    return;
  }

  std::vector<double> ms;
  for (auto _ : state) {
    const int i = static_cast<int>(ms.size());
    const QString line =
        QStringLiteral("03 A 2026/12/14 10.30.%1   Posizione attuale    (10000)   %2")
            .arg(i % 60, 2, 10, QLatin1Char('0'))
            .arg(i % 2 ? QStringLiteral("-1 SHORT") : QStringLiteral("1 LONG"));
    const size_t before = shell.startedNs.size();
    const qint64 start = nowNs();
    server.send(line);
    if (!vendolin::test::runEventsUntil([&] { return shell.startedNs.size() > before; }, 10000)) {
      state.SkipWithError("a line was not handed over");
      return;
    }
    const double seconds = double(shell.startedNs[before] - start) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
  }
  if (window.List1->count() < kMessages) {
    state.SkipWithError("a line did not reach the board");
    return;
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  std::printf("%zu position lines, write to hand-over: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.99),
              *std::max_element(ms.begin(), ms.end()));
}

BENCHMARK(BM_PositionLineToHandOver)
    ->Iterations(kMessages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
