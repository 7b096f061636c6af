#pragma once

// A trader's desktop for the benchmarks whose windows look at the desktop (the MetaStock
// sources list its windows at every tick): a private X server with some forty windows of other
// programs, made the program's display ($DISPLAY) for as long as it lives; and the alert
// titles those sources look for.
#include <QByteArray>

#include <memory>

namespace vendolin {
class Services;
namespace test {
class XServer;
}
}  // namespace vendolin

namespace vendolin::bench {

class BenchDesktop {
 public:
  static constexpr int kWindows = 40;

  // Null when no X server could be started (said on the standard error).
  static std::unique_ptr<BenchDesktop> start();
  ~BenchDesktop();
  BenchDesktop(const BenchDesktop&) = delete;
  BenchDesktop& operator=(const BenchDesktop&) = delete;

 private:
  BenchDesktop();
  std::unique_ptr<test::XServer> server_;
  QByteArray saved_;
};

// The alert titles the MetaStock sources look for at every tick: three systems of four alerts.
void writeAlertTitles(Services& services);

}  // namespace vendolin::bench
