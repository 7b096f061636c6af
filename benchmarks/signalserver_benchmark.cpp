// A signal server sends each position line to every connected client. This measures, with
// 1,000 clients on 127.0.0.1 served by another thread, the time from the send of a 70-byte
// position line until every client holds the whole line, over 50 sends, and prints the
// median, the 90th percentile and the slowest.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/cp1252.h"
#include "common/settings.h"
#include "loopbackclients.h"
#include "platform/openfiles.h"
#include "platform/services.h"
#include "serving/signalserver.h"

namespace {

using namespace vendolin::bench;

constexpr int kSends = 50;
// A position line of 70 characters.
const QString kLine =
    QStringLiteral("03 A 2026/12/14 10.30.05  Posizione attuale   (10000)   Short -2 SHORT");

void BM_PositionLineToEveryClient(benchmark::State& state) {
  const int clientCount = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  vendolin::Services services(dir.path());
  services.clock = std::make_unique<vendolin::SystemClock>();
  services.dialogs = std::make_unique<PrintedDialogs>();
  services.settings.setValue(QString::fromLatin1(vendolin::setting::kServerPort),
                             QStringLiteral("0"));
  vendolin::serving::SignalServer server(services, vendolin::serving::kSignalServerTSServer);
  if (!server.listen()) {
    state.SkipWithError("the server does not listen");
    return;
  }

  LoopbackClients clients(clientCount, server.serverPort());
  qint64 expected = kGreeting.size();
  clients.expected = expected;
  if (const char* why = greetEveryClient(clients, server, clientCount)) {
    state.SkipWithError(why);
    return;
  }

  std::vector<double> ms;
  for (auto _ : state) {
    expected += kLine.size();
    clients.expected = expected;
    const qint64 start = nowNs();
    server.sendToAll(kLine);
    if (!processEventsUntil([&] { return clients.doneFor.load() == expected; }, 60000)) {
      state.SkipWithError("a line did not arrive");
      return;
    }
    const double seconds = double(clients.doneNs.load() - start) / 1e9;
    state.SetIterationTime(seconds);
    ms.push_back(seconds * 1000);
  }
  QByteArray streams = kGreeting;
  for (std::size_t i = 0; i < ms.size(); ++i) streams += vendolin::toCp1252(kLine);
  if (!clients.streamsAre(streams)) {
    state.SkipWithError("a client received other bytes than the greeting and the lines");
    return;
  }
  reportTimes(state, ms,
              QStringLiteral("A %1-byte line to %2 clients, %3 sends")
                  .arg(kLine.size())
                  .arg(clientCount)
                  .arg(ms.size()));
}

BENCHMARK(BM_PositionLineToEveryClient)
    ->Arg(1000)
    ->Iterations(kSends)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Two sockets per client in one process: more than the usual 1,024 open files.
  vendolin::raiseOpenFilesLimit();
  benchmark::Initialize(&argc, argv);
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
