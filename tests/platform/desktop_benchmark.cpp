// One click and one typed key through the desktop service, beside the same done by the
// xdotool command, on a private X server; and one listing of a desktop of 200 windows, with
// and without a window manager. Run by hand: build/tests/platform/desktop_benchmark
#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "support/xserver.h"

extern char** environ;

namespace {

std::unique_ptr<vendolin::test::XServer> server;

// Runs xdotool with the arguments and waits for it, as a script would.
void xdotool(std::vector<const char*> args, benchmark::State& state) {
  args.insert(args.begin(), "xdotool");
  args.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char* const*>(args.data()),
                   environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError("xdotool failed");
}

void ServiceClick(benchmark::State& state) {
  vendolin::XlibDesktop desktop(server->display());
  desktop.moveCursor({20, 20});
  for (auto _ : state) {
    if (!desktop.leftClick()) state.SkipWithError("click failed");
  }
}

// xdotool waits after a click and between keys unless told not to: both ways are measured.
void XdotoolClick(benchmark::State& state) {
  for (auto _ : state) xdotool({"click", "1"}, state);
}

void XdotoolClickNoDelay(benchmark::State& state) {
  for (auto _ : state) xdotool({"click", "--delay", "0", "1"}, state);
}

void ServiceKey(benchmark::State& state) {
  vendolin::XlibDesktop desktop(server->display());
  for (auto _ : state) {
    if (!desktop.sendKeys(QStringLiteral("a"), false)) state.SkipWithError("key failed");
  }
}

void XdotoolKey(benchmark::State& state) {
  for (auto _ : state) xdotool({"key", "a"}, state);
}

void XdotoolKeyNoDelay(benchmark::State& state) {
  for (auto _ : state) xdotool({"key", "--delay", "0", "a"}, state);
}

// A desktop of 200 top-level windows made with Xlib, each with its own title: three of four
// shown, every fourth never shown (a program's hidden window), on a server of its own.
class ManyWindows {
 public:
  static constexpr int kWindows = 200;

  explicit ManyWindows(bool windowManager) {
    QString why;
    server_ = vendolin::test::XServer::start(windowManager, &why);
    ready_ = server_ && server_->addWindows(kWindows, QStringLiteral("Alert "), 200, 100);
  }
  ManyWindows(const ManyWindows&) = delete;
  ManyWindows& operator=(const ManyWindows&) = delete;

  bool ready() const { return ready_; }
  QString display() const { return server_->display(); }

 private:
  std::unique_ptr<vendolin::test::XServer> server_;
  bool ready_ = false;
};

// Every window listed with its title, as the alert detection lists them three times a tick.
void ServiceListing(benchmark::State& state) {
  static std::map<bool, std::unique_ptr<ManyWindows>> desktops;
  const bool manager = state.range(0) != 0;
  std::unique_ptr<ManyWindows>& scene = desktops[manager];
  if (!scene) scene = std::make_unique<ManyWindows>(manager);
  if (!scene->ready()) {
    state.SkipWithError("no X server");
    return;
  }
  vendolin::XlibDesktop desktop(scene->display());
  // A window manager takes the shown windows in at its own pace: the listing is measured
  // once every window is there.
  for (int tries = 0; tries < 500 && desktop.listWindows().size() < ManyWindows::kWindows;
       ++tries)
    usleep(10000);
  qsizetype listed = 0;
  for (auto _ : state) listed = desktop.listWindows().size();
  if (listed < ManyWindows::kWindows) state.SkipWithError("windows missing from the listing");
  state.counters["windows"] = static_cast<double>(listed);
}

BENCHMARK(ServiceListing)->ArgName("manager")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServiceClick)->Unit(benchmark::kMicrosecond);
BENCHMARK(XdotoolClick)->Unit(benchmark::kMicrosecond);
BENCHMARK(XdotoolClickNoDelay)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServiceKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(XdotoolKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(XdotoolKeyNoDelay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QString why;
  server = vendolin::test::XServer::start(false, &why);
  if (!server) return 1;
  setenv("DISPLAY", server->display().toLocal8Bit().constData(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  server.reset();
  return 0;
}
