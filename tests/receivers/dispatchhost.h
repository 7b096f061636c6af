#pragma once

#include <QCheckBox>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "drivers/golden.h"
#include "receivers/orderdispatch.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin::receivers::test {

using vendolin::test::RecordingDesktop;

inline const QString kSRunnerTitle = QStringLiteral("ES 03-27 Globex");
inline const QString kQuickTradeTitle = QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx");

// The instrument a row names on each platform: JTrader's function key, the Strategy Runner
// window's title, a symbol elsewhere.
inline QString symbolFor(const QString& tol) {
  if (tol == u"Jtrader") return QStringLiteral("F2");
  if (tol == u"Strategy Runner") return kSRunnerTitle;
  if (tol == u"QuickTrade") return QStringLiteral("FIB");
  return QStringLiteral("EURUSD");
}

// The platforms' windows on a recording desktop, as the dispatch meets them: JTrader's
// "Window 1" (a function key opens the ticket "Trade (1)", a close request closes it), the
// Strategy Runner order window and the QuickTrade window, each with the user's coordinate file.
class RecordedPlatforms {
 public:
  explicit RecordedPlatforms(vendolin::test::FakeServices& fake) : fake_(fake) {
    fake.desktop->addWindow(QStringLiteral("Window 1"), {10, 40});
    fake.desktop->addWindow(kSRunnerTitle, {100, 50});
    fake.desktop->addWindow(kQuickTradeTitle, {50, 80});
    write("c:\\vendolin\\jtrader\\coordinate.txt", "380,360\r\n");
    write("c:\\vendolin\\srunner\\coordinate.txt", "10,1,20,2,30,3,40,4,50,5,60,6\r\n");
    write("c:\\vendolin\\quicktrade\\coordinate_buy.txt",
          "100,130,200,230,300,330,400,430,500,530,600,630\r\n");
    write("c:\\vendolin\\quicktrade\\coordinate_sell.txt",
          "10,30,20,40,30,50,40,60,50,70,60,80\r\n");
    fake.desktop->setOnEvents([this] { platformEvents(); });
  }
  RecordedPlatforms(const RecordedPlatforms&) = delete;
  RecordedPlatforms& operator=(const RecordedPlatforms&) = delete;

  void write(const char* windowsPath, const QByteArray& bytes) {
    QFile f(fake_.services->paths.forWriting(QString::fromLatin1(windowsPath)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // The lines of the executed-signals log.
  QStringList log() const {
    const QString path = fake_.services->paths.toLocal(kExecutedSignalsLog);
    if (!QFile::exists(path)) return {};
    RecordReader reader(fromCp1252(vendolin::test::TempDir::read(path)));
    QStringList lines;
    while (std::optional<QStringList> record = reader.nextRecord())
      lines.append(record->join(u','));
    return lines;
  }

  // What the dispatch did, in one listing: the desktop's steps (boxes and pauses included),
  // then each command line started and each log line written.
  QStringList record() const {
    QStringList out = vendolin::test::steps(fake_.desktop->trace());
    for (const auto& s : fake_.shell->started)
      out.append((s.style == WindowStyle::MinimizedFocus ? QStringLiteral("start minimized ")
                                                         : QStringLiteral("start ")) +
                 s.commandLine);
    for (const QString& line : log()) out.append(QStringLiteral("log ") + line);
    // A box's text may hold line breaks: the listing is compared line by line.
    return out.join(u'\n').split(u'\n');
  }

  // The command lines started, in order.
  QStringList started() const {
    QStringList out;
    for (const auto& s : fake_.shell->started) out.append(s.commandLine);
    return out;
  }

  // Runs once at the next round of events (a message or a click handled while the dispatch
  // waits).
  void duringNextEvents(std::function<void()> action) { onceOnEvents_ = std::move(action); }

  // Told at every round of events, after the platforms.
  std::function<void()> onEvents;

 private:
  void platformEvents() {
    RecordingDesktop& d = *fake_.desktop;
    const RecordingDesktop::Window* open = ticket_ == kNoWindow ? nullptr : d.window(ticket_);
    if (open && open->closeRequests > 0) {
      d.removeWindow(ticket_);
      open = nullptr;
    }
    if (!open) {
      ticket_ = kNoWindow;
      const QStringList& trace = d.trace();
      for (qsizetype i = trace.size() - 1; i >= 0; --i) {
        if (!trace[i].startsWith(u"keys ")) continue;
        if (trace[i].startsWith(u"keys \"{F"))
          ticket_ = d.addWindow(QStringLiteral("Trade (1)"), {320, 210});
        break;
      }
    }
    if (onceOnEvents_) std::exchange(onceOnEvents_, nullptr)();
    if (onEvents) onEvents();
  }

  vendolin::test::FakeServices& fake_;
  WindowHandle ticket_ = kNoWindow;
  std::function<void()> onceOnEvents_;
};

// The driver's steps of a dispatch's golden listing, without its question and log line: what
// the same driver run on the same values leaves when another routine asks for it.
inline QStringList goldenDriverSteps(const QString& name) {
  QStringList out;
  for (const QString& line : vendolin::test::goldenSteps(name))
    if (!line.startsWith(u"question ") && !line.startsWith(u"log ")) out.append(line);
  return out;
}

// A data root of the test's own with the doubles of the services on it.
struct FakeRoot {
  vendolin::test::TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
};

// A receiver window reduced to what its dispatch uses ("Conferma ordine" ticked, the silence
// timer running), with the platforms' windows open.
class DispatchHost : public FakeRoot, public RecordedPlatforms {
 public:
  explicit DispatchHost(ReceiverWindow window)
      : RecordedPlatforms(fake), widget(std::make_unique<QWidget>()) {
    conferma = new QCheckBox(widget.get());
    conferma->setChecked(true);
    Timer3 = new QTimer(widget.get());
    Timer3->setInterval(10000);
    Timer3->start();
    dispatcher = new OrderDispatcher(*fake.services, window, widget.get());
    dispatcher->setConfirmation(conferma);
    dispatcher->setSilenceTimer(Timer3);
    canale = window == ReceiverWindow::Web ? QStringLiteral("04") : QStringLiteral("4");
  }

  // A change of row 4 on the platform: a buy of 2 from flat, or a sell of 2 to flat.
  DispatchOrder order(const QString& tol, bool buy) const {
    DispatchOrder o;
    o.row = 4;
    o.canale = canale;
    o.tol = tol;
    o.simbolotoll = symbolFor(tol);
    o.simbolo = o.simbolotoll;
    o.contratti = 2;
    o.variazione = buy ? 2 : -2;
    o.posizione = buy ? 2 : 0;
    o.chiudi = buy ? 0 : 1;
    o.segnaleinterotrim = QStringLiteral("04 A 2026/12/14 9.59.58 Posizione attuale ") +
                          (buy ? QStringLiteral("LONG") : QStringLiteral("FLAT"));
    return o;
  }

  DispatchEnd run(bool automatic, DispatchOrder o) {
    return automatic ? dispatcher->eseguo(std::move(o)) : dispatcher->eseguomanu(std::move(o));
  }

  std::unique_ptr<QWidget> widget;
  QCheckBox* conferma = nullptr;
  QTimer* Timer3 = nullptr;
  OrderDispatcher* dispatcher = nullptr;
  QString canale;
};

}  // namespace vendolin::receivers::test
