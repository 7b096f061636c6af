// One polling tick of the trading-room receiver over fifteen ticked rows whose room lines do
// not change, against a local HTTP server; and the share of one core the window uses while it
// polls every second and fetches the news by FTP every two seconds.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/textrecord.h"
#include "eventbenchmark.h"
#include "platform/services.h"
#include "receivers/web.h"
#include "support/localservers.h"

namespace {

using vendolin::Services;
using vendolin::receivers::kChannelRows;
using vendolin::receivers::Web;
using vendolin::receivers::WebConfigValues;
using vendolin::test::LocalServer;

struct Setup {
  QTemporaryDir root;
  QTemporaryDir site;
  QTemporaryDir vendorSite;
  std::unique_ptr<LocalServer> server;
  std::unique_ptr<LocalServer> vendor;
  std::unique_ptr<Services> services;
  std::unique_ptr<Web> window;

  bool make() {
    QDir().mkpath(site.filePath(QStringLiteral("VUQ/VUQ01")));
    for (int n = 1; n <= kChannelRows; ++n) {
      QFile f(site.filePath(QStringLiteral("VUQ/VUQ01/C_%1.txt").arg(n, 2, 10, QLatin1Char('0'))));
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write(QStringLiteral("\"%1 A 2026/12/14 9.59.58 Posizione attuale LONG\"\r\n")
                  .arg(n, 2, 10, QLatin1Char('0'))
                  .toLatin1());
    }
    QDir().mkpath(vendorSite.filePath(QStringLiteral("top/mdb-database/_vendolin")));
    QFile news(vendorSite.filePath(QStringLiteral("top/mdb-database/_vendolin/news.txt")));
    if (!news.open(QIODevice::WriteOnly)) return false;
    news.write("\"Mercati aperti, buon trading\"\r\n");
    news.close();
    server = LocalServer::promptFiles(site.path());
    if (!server) return false;
    services = vendolin::makeLinuxServices(root.path());
    vendor = vendolin::test::serveVendorSite(services->settings, vendorSite.path());
    if (!vendor) return false;
    services->settings.setValue(QString::fromLatin1(vendolin::setting::kVendorWebAddress),
                                server->address());
    WebConfigValues v;
    v.platform = QStringLiteral("Jtrader");
    for (int n = 1; n <= kChannelRows; ++n) {
      v.rows[n].receive = true;
      v.rows[n].canale = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
      v.rows[n].room = QStringLiteral("01");
      v.rows[n].pezzi = QStringLiteral("1");
    }
    vendolin::writeRecordsAtomically(
        vendolin::receivers::webConfigRecords(v),
        services->paths.forWriting(QString::fromLatin1(vendolin::receivers::kWebConfigPath)));
    window = std::make_unique<Web>(*services);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->Form_Load();
    window->Timer2->stop();
    window->Timer1_Timer();  // the first tick shows the lines and moves the rows
    window->Timer1->stop();
    return window->List1->count() == kChannelRows;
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
  if (s.window->List1->count() != kChannelRows) state.SkipWithError("a line was taken as new");
}
BENCHMARK(BM_PollingTickUnchanged)->Unit(benchmark::kMillisecond);

// The window left polling and fetching the news on its own timers for a while; reports the
// CPU share of one core and how many news fetches brought the news.
void BM_PollingAndNewsCpuShare(benchmark::State& state) {
  Setup s;
  if (!s.make()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const int seconds = static_cast<int>(state.range(0));
  double share = 0;
  for (auto _ : state) {
    s.window->Timer1->start();
    s.window->Timer2->start();
    share = vendolin::bench::cpuShareWhileEventsRun(seconds, state);
  }
  if (s.window->Text1->text().isEmpty()) state.SkipWithError("the news never arrived");
  state.counters["cpu_share_percent"] = share * 100;
}
BENCHMARK(BM_PollingAndNewsCpuShare)
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

VENDOLIN_QT_BENCHMARK_MAIN()
