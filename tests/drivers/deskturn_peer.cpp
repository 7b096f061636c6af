// One order in a process of its own, as a window's process places it: a buy of QUANTITY on the
// Strategy Runner order window titled TITLE, through the process's driver queue and the
// desktop's turn of the data root ROOT, once the file GO exists (so that two such processes
// ask at the same moment). Ends with 0 when the run did all it was asked.
//   deskturn_peer ROOT TITLE QUANTITY GO
#include <QApplication>
#include <QFile>
#include <QThread>

#include <optional>

#include "drivers/driverqueue.h"
#include "drivers/srunnerwindow.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) return 2;
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString title = QString::fromLocal8Bit(argv[2]);
  const double quantity = QString::fromLocal8Bit(argv[3]).toDouble();
  const QString go = QString::fromLocal8Bit(argv[4]);

  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);
  // As a signal asks: what fails is a notice, never a box that waits for somebody.
  const vendolin::Dialogs::AutomaticWork automatic(*services->dialogs);
  while (!QFile::exists(go)) QThread::usleep(200);

  vendolin::OrderInputs in;
  in.simbolotoll = title;
  in.variazione = quantity;
  std::optional<bool> done;
  vendolin::runSRunnerWindow(*services, vendolin::kSRunnerWindowTSClient,
                             vendolin::SRunnerWindowOperation::Buy, in,
                             [&done](const vendolin::DriverOutcome& o) { done = o.done; });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return *done ? 0 : 1;
}
