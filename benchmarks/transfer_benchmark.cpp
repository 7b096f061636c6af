// One polling tick of the provider window downloads eight channel files of about a hundred
// bytes. This measures those eight downloads from a local HTTP server through the URL download
// of the transfer service, beside the same eight downloads made by the curl command-line tool
// (one process per file), and prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/curltransfer.h"
#include "support/localservers.h"

extern char** environ;

namespace {

using vendolin::test::LocalServer;

constexpr int kChannels = 8;

struct Tick {
  QTemporaryDir dir;
  std::unique_ptr<LocalServer> server;
  std::vector<QString> urls;
  std::vector<QString> locals;
};
Tick* tick = nullptr;

// A provider channel file: one leading character and a 98-character record.
QByteArray channelFile(int channel) {
  QByteArray record = QByteArray(" ") + QByteArray::number(channel).rightJustified(6, '0');
  return record.leftJustified(99, ' ');
}

bool prepare(Tick& t) {
  if (!t.dir.isValid()) return false;
  const QString web = t.dir.filePath(QStringLiteral("web/VUQ/vuq01"));
  QDir().mkpath(web);
  QDir().mkpath(t.dir.filePath(QStringLiteral("local")));
  t.server = LocalServer::promptFiles(t.dir.filePath(QStringLiteral("web")));
  if (!t.server) return false;
  for (int channel = 1; channel <= kChannels; ++channel) {
    const QString name = QStringLiteral("C_%1.txt").arg(channel, 2, 10, QLatin1Char('0'));
    QFile f(web + u'/' + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(channelFile(channel)) < 0) return false;
    t.urls.push_back(t.server->address() + QStringLiteral("/VUQ/vuq01/") + name);
    t.locals.push_back(t.dir.filePath(QStringLiteral("local/") + name));
  }
  return true;
}

void BM_UrlDownload(benchmark::State& state) {
  vendolin::Settings settings(tick->dir.filePath(QStringLiteral("settings.ini")));
  vendolin::CurlTransfer transfer(settings);
  for (auto _ : state) {
    for (int i = 0; i < kChannels; ++i) {
      const vendolin::TransferResult r = transfer.download(tick->urls[i], tick->locals[i]);
      if (!r.ok) {
        state.SkipWithError(r.error.toStdString().c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
}

bool runCurl(const QString& url, const QString& local) {
  const std::string u = url.toStdString();
  const std::string l = local.toStdString();
  std::vector<std::string> args{"curl", "-s", "-f", "-H", "Cache-Control: no-cache", "-o", l, u};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CurlCommandLine(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kChannels; ++i) {
      if (!runCurl(tick->urls[i], tick->locals[i])) {
        state.SkipWithError("curl failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
}

BENCHMARK(BM_UrlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, followed by the ratio of the two tick times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        tickMs_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto url = tickMs_.find("BM_UrlDownload");
    const auto curl = tickMs_.find("BM_CurlCommandLine");
    if (url == tickMs_.end() || curl == tickMs_.end() || curl->second <= 0) return;
    std::printf(
        "Eight downloads of one tick: URL download %.3f ms, curl command line %.3f ms, "
        "ratio %.3f\n",
        url->second, curl->second, url->second / curl->second);
  }

 private:
  std::map<std::string, double> tickMs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  QCoreApplication app(argc, argv);
  Tick t;
  if (!prepare(t)) {
    std::fprintf(stderr, "the local HTTP server or its files could not be prepared\n");
    return 1;
  }
  tick = &t;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
