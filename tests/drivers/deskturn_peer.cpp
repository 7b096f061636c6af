// A window's process of the program on the data root ROOT, doing one thing the tests of the
// desktop's turn (and of what the processes of one data root tell) need, as a window's process
// does it: through the process's driver queue and Linux services, with a board as a window
// registers it. Once done it writes each line its board got ("board: ...") and the text of each
// notice open ("notice: ...") on its output.
//
//   deskturn_peer order ROOT TITLE QUANTITY GO  a buy of QUANTITY on the Strategy Runner order
//                                               window titled TITLE, once the file GO exists (so
//                                               two such processes ask at the same moment); 0
//                                               when the run did all it was asked
//   deskturn_peer runs ROOT NAME COUNT LOG GO   COUNT runs once GO exists, the first asked for
//                                               at once and the others while it runs (they
//                                               queue), each writing "NAME i" on a line of LOG
//                                               as it starts and holding the desktop half a
//                                               second
//   deskturn_peer hold ROOT NAME                takes the desktop's turn as the process of the
//                                               windows NAME, writes "held" and keeps it until
//                                               it is killed
//   deskturn_peer settings ROOT GO              reads the data root's settings.ini once GO
//                                               exists
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "drivers/driverqueue.h"
#include "drivers/srunnerwindow.h"
#include "platform/services.h"

namespace {

void waitFor(const QString& go) {
  while (!QFile::exists(go)) QThread::usleep(200);
}

// The peers of one round (one GO file) each leave a mark beside GO as they start and another
// once their work is done: a peer reports only once every peer of its round has done its work,
// so what a process that ended early had marked standing cannot pass to one that came later.
QString roundMark(const QString& go, const char* what) {
  return go +
         QStringLiteral(".%1.%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

int roundMarks(const QString& go, const char* what) {
  const QFileInfo info(go);
  return QDir(info.absolutePath())
      .entryList({info.fileName() + QStringLiteral(".%1.*").arg(QLatin1String(what))}, QDir::Files)
      .size();
}

bool touch(const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }

void joinRound(const QString& go) {
  touch(roundMark(go, "peer"));
  waitFor(go);
}

void runEventsFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// What the process's board got and the notices it shows, once every peer of the round GO has
// done its work (30 s at most).
void report(const QStringList& board, const QString& go) {
  touch(roundMark(go, "done"));
  QElapsedTimer waited;
  waited.start();
  while (roundMarks(go, "done") < roundMarks(go, "peer") && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  runEventsFor(500);  // what other processes find meanwhile, and their marks, stand
  for (const QString& line : board) std::printf("board: %s\n", line.toUtf8().constData());
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
      std::printf("notice: %s\n", box->text().toUtf8().constData());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() < 2) return 2;
  const QString& mode = args[0];
  const QString& root = args[1];

  if (mode == u"hold" && args.size() == 3) {
    vendolin::FileTurns turns(root);
    turns.setOwnName(args[2]);
    if (!turns.tryTake(vendolin::Shared::Desktop)) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(60);
  }

  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);
  QObject window;
  QStringList board;
  services->addSettingsBoard(&window, [&board](const QString& line) { board.append(line); });
  // As a signal asks: what fails is a notice, never a box that waits for somebody.
  const vendolin::Dialogs::AutomaticWork automatic(*services->dialogs);

  if (mode == u"order" && args.size() == 5) {
    joinRound(args[4]);
    vendolin::OrderInputs in;
    in.simbolotoll = args[2];
    in.variazione = args[3].toDouble();
    std::optional<bool> done;
    vendolin::runSRunnerWindow(*services, vendolin::kSRunnerWindowTSClient,
                               vendolin::SRunnerWindowOperation::Buy, in,
                               [&done](const vendolin::DriverOutcome& o) { done = o.done; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report(board, args[4]);
    return *done ? 0 : 1;
  }
  if (mode == u"runs" && args.size() == 6) {
    const QString name = args[2];
    const int count = args[3].toInt();
    const QString log = args[4];
    joinRound(args[5]);
    int done = 0;
    const auto ask = [&](int i) {
      vendolin::DriverQueue::of(*services).run(
          vendolin::OrderInputs(),
          [name, i, log](vendolin::DriverContext& c) {
            QFile file(log);
            if (!file.open(QIODevice::Append)) return false;
            file.write(QStringLiteral("%1 %2\n").arg(name).arg(i).toUtf8());
            file.close();
            c.processEvents();  // the first run's events ask for the others: they queue
            c.pause(500);
            return true;
          },
          [&done](const vendolin::DriverOutcome&) { ++done; });
    };
    QTimer::singleShot(0, [&] {
      for (int i = 2; i <= count; ++i) ask(i);
    });
    ask(1);
    while (done < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report(board, args[5]);
    return 0;
  }
  if (mode == u"settings" && args.size() == 3) {
    joinRound(args[2]);
    services->settings.refresh();
    report(board, args[2]);
    return 0;
  }
  return 2;
}
