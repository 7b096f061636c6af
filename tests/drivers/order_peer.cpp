// One window's process placing one order, as the program's window processes do, on the display
// of $DISPLAY with its real boxes (QT_QPA_PLATFORM=xcb), once the file GO exists:
//   order_peer ROOT ORDER GO [ASK_AFTER_MS]
// ORDER is "jtrader-press", Web's JTrader buy (key F2, one contract) asked for by a user's
// press, whose failures are told in a box; or "srunner-signal", TSClient's Strategy Runner buy
// of 3 on "SR ES 03-27" asked for by a signal, whose failures are a notice. With ASK_AFTER_MS,
// that long after the order was asked for an event of the window (a press's handler) asks
// "Eseguo l'ordine ?", and the question stays open until it is answered.
// It writes one line for each step, with the milliseconds since GO:
//   asked MS            the order is asked for
//   box ID MS TEXT      a box or a notice opened (its X window and the first line of its text)
//   done 1|0 MS WHY     the order's outcome is known (1: it did all it was asked) and, when
//                       it was not done, why
// and ends once the outcome is known, all of it told and no box is open: 0 when the order was
// done, else 1.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>

#include "drivers/jtrader.h"
#include "drivers/srunnerwindow.h"
#include "platform/services.h"

namespace {

void say(const QString& line) {
  std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // It ends when it says, not when its last box closes nor when the work it handed over is done.
  app.setQuitOnLastWindowClosed(false);
  app.setQuitLockEnabled(false);
  if (argc != 4 && argc != 5) return 2;
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString order = QString::fromLocal8Bit(argv[2]);
  const QString go = QString::fromLocal8Bit(argv[3]);
  const std::optional<int> askAfterMs =
      argc == 5 ? std::optional<int>(QString::fromLocal8Bit(argv[4]).toInt()) : std::nullopt;
  if (order != u"jtrader-press" && order != u"srunner-signal") return 2;

  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);
  // The window that asks for the order, on the screen as a window process's is (its boxes are
  // boxes, not the notices of a process whose windows have closed), in a corner out of the way.
  QWidget window;
  window.setWindowTitle(order == u"jtrader-press" ? QStringLiteral("Web")
                                                  : QStringLiteral("TSClient"));
  window.setGeometry(order == u"jtrader-press" ? 1160 : 1040, 960, 100, 40);
  window.show();
  while (!QFile::exists(go)) QThread::usleep(200);
  QElapsedTimer since;
  since.start();
  const auto ms = [&since] { return QString::number(since.elapsed()); };

  // Every box and notice that opens, once.
  QSet<WId> seen;
  QTimer boxes;
  std::optional<bool> done;
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    bool open = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      open = true;
      if (seen.contains(box->winId())) continue;
      seen.insert(box->winId());
      say(QStringLiteral("box %1 %2 %3")
              .arg(box->winId())
              .arg(ms(), box->text().section(u'\n', 0, 0)));
    }
    // A box may still wait for the desktop to come up in: the run is the process's until all it
    // tells has been told.
    if (done && !open && services->handOvers.pending() == 0) app.exit(*done ? 0 : 1);
  });
  boxes.start(20);

  QTimer::singleShot(0, [&] {
    if (askAfterMs) {
      QTimer::singleShot(*askAfterMs,
                         [&] { services->dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?")); });
    }
    const auto heard = [&](const vendolin::DriverOutcome& o) {
      done = o.done;
      say(QStringLiteral("done %1 %2 %3").arg(o.done ? 1 : 0).arg(ms(), o.reasons.join(u" | ")));
    };
    vendolin::OrderInputs in;
    say(QStringLiteral("asked %1").arg(ms()));
    if (order == u"jtrader-press") {
      in.simbolotoll = QStringLiteral("F2");
      in.contratti = 1.0;
      vendolin::runJTrader(*services, vendolin::jtraderProfile(vendolin::JTraderWindow::Web),
                           vendolin::JTraderOrder::Buy, in, heard);
    } else {
      const vendolin::Dialogs::AutomaticWork signal(*services->dialogs);
      in.simbolotoll = QStringLiteral("SR ES 03-27");
      in.variazione = 3;
      vendolin::runSRunnerWindow(*services, vendolin::kSRunnerWindowTSClient,
                                 vendolin::SRunnerWindowOperation::Buy, in, heard);
    }
  });
  return app.exec();
}
