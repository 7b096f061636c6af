// One polling tick of the provider window over eight receiving channels whose records do not
// change, against a local HTTP server; and the share of one core the window uses while it
// polls every three seconds with nothing new to do.
#include <QTemporaryDir>

#include "common/textrecord.h"
#include "eventbenchmark.h"
#include "platform/services.h"
#include "provider/web_keria.h"
#include "support/localservers.h"

namespace {

using vendolin::Services;
using vendolin::provider::ProviderConfigValues;
using vendolin::provider::Web_keria;
using vendolin::test::LocalServer;

struct Setup {
  QTemporaryDir root;
  QTemporaryDir site;
  std::unique_ptr<LocalServer> server;
  std::unique_ptr<Services> services;
  std::unique_ptr<Web_keria> window;

  bool make() {
    for (int n = 1; n <= 8; ++n) {
      QString record(98, u' ');
      record.replace(0, 2, QStringLiteral("ES"));
      record.replace(20, 6, QStringLiteral("09:0%1C").arg(n));
      QFile f(site.filePath(QStringLiteral("VUQ/vuq01/C_%1.txt").arg(n, 2, 10, QLatin1Char('0'))));
      QDir().mkpath(site.filePath(QStringLiteral("VUQ/vuq01")));
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write((u'#' + record + QStringLiteral("\r\n")).toLatin1());
    }
    server = LocalServer::promptFiles(site.path());
    if (!server) return false;
    services = vendolin::makeLinuxServices(root.path());
    services->settings.setValue(QString::fromLatin1(vendolin::setting::kProviderHost),
                                server->address());
    ProviderConfigValues v;
    v.platform = QStringLiteral("Strategy Runner");
    v.alarmDelay = QStringLiteral("120");
    for (int n = 1; n <= 8; ++n) {
      v.channels[n].receive = true;
      v.channels[n].canale = QStringLiteral("0%1").arg(n);
      v.channels[n].room = QStringLiteral("01");
      v.channels[n].risk = QStringLiteral("20");
    }
    vendolin::writeRecordsAtomically(
        vendolin::provider::providerConfigRecords(v),
        services->paths.forWriting(QString::fromLatin1(vendolin::provider::kConfigPath)));
    window = std::make_unique<Web_keria>(*services);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
    window->Timer1->stop();
    window->Timer1_Timer();  // the first tick logs what is there
    window->Timer1->stop();
    return true;
  }
};

void BM_PollingTickUnchanged(benchmark::State& state) {
  Setup s;
  if (!s.make()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    s.window->Timer1_Timer();
    s.window->Timer1->stop();
  }
}
BENCHMARK(BM_PollingTickUnchanged)->Unit(benchmark::kMillisecond);

// The window left polling on its own timer for a while; reports the CPU share of one core.
void BM_IdlePollingCpuShare(benchmark::State& state) {
  Setup s;
  if (!s.make()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int seconds = static_cast<int>(state.range(0));
  double share = 0;
  for (auto _ : state) {
    s.window->Timer1->start();
    share = vendolin::bench::cpuShareWhileEventsRun(seconds, state);
  }
  state.counters["cpu_share_percent"] = share * 100;
}
BENCHMARK(BM_IdlePollingCpuShare)
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
