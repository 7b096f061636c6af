// Every driver and every copy on the recording desktop, with a click of the order that cannot
// land (a window of another program kept on top comes up over its point): the order stops
// there, nothing after it is clicked or typed, and the user reads which step stopped it, what
// had been done and that the order's final button was not pressed. And a click that lands on a
// window of the platform's own program (a list it dropped down) goes on as on the platform.
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

#include "drivers/jtrader.h"
#include "drivers/quicktrade.h"
#include "drivers/srunnerminipad.h"
#include "drivers/srunnerwindow.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

// The platforms' windows of every driver, each with its coordinate file; JTrader's function key
// opens its ticket at the next round of events.
class Platforms {
 public:
  explicit Platforms(const QString& root) : fake(root) {
    write(QString::fromUtf8(kMinipadCoordinateFile), numbered(32));
    write(kSRunnerWindowCoordinateFile, numbered(12));
    write(QStringLiteral("c:\\vendolin\\jtrader\\coordinate.txt"), "375,355");
    for (const QuickTradeWindow w : {QuickTradeWindow::Web_keria, QuickTradeWindow::TSClient}) {
      for (const QuickTradeOrder o : {QuickTradeOrder::Buy, QuickTradeOrder::Sell})
        write(quickTradeCoordinateFile(quickTradeProfile(w), o), numbered(12, 100));
    }
    fake.desktop->addWindow(QStringLiteral("ES(12345)"), {100, 50});
    fake.desktop->addWindow(QStringLiteral("ES"), {300, 200});
    fake.desktop->addWindow(QStringLiteral("SR ES 03-27"), {100, 50});
    fake.desktop->addWindow(QStringLiteral("Window 1"), {10, 40});
    fake.desktop->addWindow(QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx"), {50, 80});
    fake.desktop->setOnEvents([this] {
      const QStringList& trace = fake.desktop->trace();
      if (trace.contains(QStringLiteral("keys \"{F2}\" wait")) &&
          !fake.desktop->findWindow(QStringLiteral("Trade (1)")))
        fake.desktop->addWindow(QStringLiteral("Trade (1)"), {320, 210});
    });
    inputs.simbolotoll = QStringLiteral("ES(12345)");
    inputs.simbolotoll2 = QStringLiteral("ES");
    inputs.pezzidaeseguire = 2;
    inputs.contratti = 2.0;
    inputs.variazione = 2;
    inputs.prezzoingresso = QStringLiteral("9600,50");
    inputs.profitto = QStringLiteral("10,5");
    inputs.stoploss = QStringLiteral("12,5");
  }

  void write(const QString& windowsPath, const QByteArray& bytes) {
    QFile f(fake.services->paths.forWriting(windowsPath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  // `count` numbers: pair k is (10k + base, k + base).
  static QByteArray numbered(int count, int base = 0) {
    QByteArray out;
    for (int n = 1; n <= count; ++n) {
      if (n > 1) out += ',';
      out += QByteArray::number(n % 2 ? (n + 1) / 2 * 10 + base : n / 2 + base);
    }
    return out;
  }

  test::FakeServices fake;
  OrderInputs inputs;
};

using Run = std::function<void(Services&, OrderInputs, DriverDone)>;

struct StopCase {
  const char* name;
  Run run;
  QString title;    // the window its inputs name
  int coveredMove;  // the cursor's move whose click is covered
  const char* finalStep;
  int doneBefore;  // steps done on the platform before it (keys in a row are one)
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

Run minipad(MinipadOperation op) {
  return [op](Services& s, OrderInputs in, DriverDone done) {
    runMinipad(s, op, in, 10, std::move(done));
  };
}
Run srunner(const SRunnerWindowProfile& profile, SRunnerWindowOperation op) {
  return [&profile, op](Services& s, OrderInputs in, DriverDone done) {
    in.simbolotoll = QStringLiteral("SR ES 03-27");
    runSRunnerWindow(s, profile, op, in, std::move(done));
  };
}
Run jtrader(JTraderWindow window, JTraderOrder order) {
  return [window, order](Services& s, OrderInputs in, DriverDone done) {
    in.simbolotoll = QStringLiteral("F2");
    runJTrader(s, jtraderProfile(window), order, in, std::move(done));
  };
}
Run quickTrade(QuickTradeWindow window, QuickTradeOrder order) {
  return [window, order](Services& s, OrderInputs in, DriverDone done) {
    in.simbolotoll = QStringLiteral("FIB");
    runQuickTrade(s, quickTradeProfile(window), order, in, std::move(done));
  };
}

std::vector<StopCase> stopCases() {
  using MO = MinipadOperation;
  using SO = SRunnerWindowOperation;
  return {
      // The pad's pair 4 (an item of the order type's list, say): no quantity, no Send.
      {"MinipadBuy", minipad(MO::Buy), "ES(12345)", 3, "pulsante Send (coppia 13)", 2},
      {"MinipadSell", minipad(MO::Sell), "ES(12345)", 6, "pulsante Send (coppia 13)", 10},
      {"MinipadTradeOut", minipad(MO::TradeOut), "ES(12345)", 2,
       "finestra \"ES(12345)\": pulsante Trade out (coppia 14)", 1},
      {"MinipadCancelAll", minipad(MO::CancelAll), "ES(12345)", 1,
       "pulsante Cancel all (coppia 15)", 0},
      // The client's quantity field: no quantity, no Buy, after its cancel-all.
      {"TSClientBuy", srunner(kSRunnerWindowTSClient, SO::Buy), "SR ES 03-27", 2,
       "pulsante Buy (coppia 2)", 1},
      {"TSClientSell", srunner(kSRunnerWindowTSClient, SO::Sell), "SR ES 03-27", 3,
       "pulsante Sell (coppia 3)", 4},
      {"TSClientTradeOut", srunner(kSRunnerWindowTSClient, SO::TradeOut), "SR ES 03-27", 1,
       "pulsante Trade out (coppia 4)", 0},
      {"Vendolin3Buy", srunner(kSRunnerWindowVendolin3, SO::Buy), "SR ES 03-27", 2,
       "pulsante Buy (coppia 2)", 3},
      {"ExcelSell", srunner(kSRunnerWindowExcel, SO::Sell), "SR ES 03-27", 1,
       "pulsante Sell (coppia 3)", 0},
      // "Window 1": no function key, no ticket.
      {"JTraderTSClientBuy", jtrader(JTraderWindow::TSClient, JTraderOrder::Buy), "Window 1", 1,
       "finestra \"Trade (1)\": pulsante di acquisto (170,375)", 0},
      // The ticket's first sell click: not the second.
      {"JTraderWebKeriaSell", jtrader(JTraderWindow::Web_keria, JTraderOrder::Sell), "Trade (1)", 2,
       "finestra \"Trade (1)\": secondo clic di vendita (170,375)", 4},
      {"JTraderVendolin3Buy", jtrader(JTraderWindow::Vendolin3, JTraderOrder::Buy), "Trade (1)", 2,
       "finestra \"Trade (1)\": pulsante di acquisto (170,375)", 4},
      // The quantity field: no quantity, none of the later points.
      {"QuickTradeWebKeriaBuy", quickTrade(QuickTradeWindow::Web_keria, QuickTradeOrder::Buy),
       "Quick Trade - QuickTrade_Vendolin.rdx", 3, "punto 6 (ultima azione dell'ordine)", 4},
      {"QuickTradeTSClientSell", quickTrade(QuickTradeWindow::TSClient, QuickTradeOrder::Sell),
       "Quick Trade - QuickTrade_Vendolin.rdx", 5, "punto 6 (ultima azione dell'ordine)", 8},
  };
}

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, AClickRefusedInTheMiddleHasNothingAfterIt) {
  const StopCase& c = GetParam();
  test::TempDir dir;
  Platforms scene(dir.path());
  scene.fake.desktop->coverAtMove(c.coveredMove);
  std::optional<DriverOutcome> outcome;
  c.run(*scene.fake.services, scene.inputs, [&](const DriverOutcome& o) { outcome = o; });
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->done);

  // After the covered point's move: the run raised its window once to clear it, and then
  // nothing: no click, no key, no move, no minimize.
  const QStringList input = scene.fake.desktop->inputTrace();
  qsizetype at = -1;
  for (int moves = 0; moves < c.coveredMove; ++moves)
    at = input.indexOf(QRegularExpression(QStringLiteral("move .*")), at + 1);
  ASSERT_GE(at, 0) << input.join(u'\n').toStdString();
  const QStringList after = input.mid(at + 1);
  ASSERT_EQ(after.size(), 1) << input.join(u'\n').toStdString();
  EXPECT_TRUE(after[0].startsWith(u"raise ")) << after[0].toStdString();

  EXPECT_EQ(outcome->failures.last(), QStringLiteral("click covered"));
  EXPECT_EQ(outcome->onPlatform.size(), c.doneBefore)
      << outcome->onPlatform.join(u'\n').toStdString();
  const QStringList texts = scene.fake.dialogs->texts();
  ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
  const QString& text = texts[0];
  EXPECT_TRUE(text.startsWith(QStringLiteral(
      "Attenzione: l'ordine sulla piattaforma si è fermato a un passo non riuscito; dopo di esso "
      "non è stato fatto nessun clic e non è stato premuto nessun tasto.\nPasso non riuscito: ")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(", coperto da un'altra finestra\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nNon è stato premuto: %1, quindi l'ordine non è "
                                           "stato inviato.\n")
                                .arg(QString::fromUtf8(c.finalStep))))
      << text.toStdString();
  // The history's reasons end with the same, on one line.
  EXPECT_TRUE(outcome->reasons.last().endsWith(QStringLiteral("; non premuto: ") +
                                               QString::fromUtf8(c.finalStep)))
      << outcome->reasons.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, StoppedRun, ::testing::ValuesIn(stopCases()), test::ByName());

// The pad's pair 3 opens its order type's list, a window of the pad's own program laid over
// the pad, and pair 4 picks an item in it: the click lands there, and the order goes on to its
// Send. A point where no window is at all stops the order, told as such (not as covered).
TEST(PlatformsOwnWindows, ADroppedDownListTakesTheClickAPlaceWithNoWindowDoesNot) {
  for (const bool bare : {false, true}) {
    test::TempDir dir;
    Platforms scene(dir.path());
    test::RecordingDesktop& desktop = *scene.fake.desktop;
    const WindowHandle pad = desktop.findWindow(QStringLiteral("ES(12345)"));
    // Pair 4 is (40, 4) from the pad's origin (100, 50).
    if (bare)
      desktop.addBareArea(QRect(135, 50, 10, 10));
    else
      desktop.addOwnWindow(pad, QStringLiteral(""), QRect(120, 50, 60, 40));
    std::optional<DriverOutcome> outcome;
    runMinipad(*scene.fake.services, MinipadOperation::Buy, scene.inputs, 10,
               [&](const DriverOutcome& o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->done, !bare) << outcome->reasons.join(u'\n').toStdString();
    const QStringList input = desktop.inputTrace();
    if (!bare) {
      EXPECT_EQ(input.filter(QStringLiteral("click")).size(), 12)
          << input.join(u'\n').toStdString();
      EXPECT_TRUE(desktop.typed().contains(QStringLiteral("2")));
      continue;
    }
    EXPECT_EQ(input.last(), QStringLiteral("move 140,54")) << input.join(u'\n').toStdString();
    EXPECT_EQ(outcome->failures.last(), QStringLiteral("click on no window"));
    EXPECT_EQ(outcome->reasons.first(),
              QStringLiteral("finestra \"ES(12345)\": clic del mouse su coppia 4 nel punto 140,54, "
                             "dove non c'è nessuna finestra"));
  }
}

}  // namespace
}  // namespace vendolin
