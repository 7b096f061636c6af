// The QuickTrade driver of both windows against golden traces of the recording desktop.
#include <QFile>

#include <gtest/gtest.h>

#include "drivers/quicktrade.h"
#include "golden.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::goldenSteps;
using test::steps;

const QString kTitle = QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx");

// The QuickTrade window with its client area at (50, 80); the buy file's points lie 24 pixels
// lower than they are clicked, the sell file's first point above the client area.
class QuickTradeScene {
 public:
  explicit QuickTradeScene(const QString& root) : fake(root) {
    window = fake.desktop->addWindow(kTitle, {50, 80});
    inputs.simbolotoll = QStringLiteral("FIB");
    inputs.pezzidaeseguire = QStringLiteral("kept");
    for (const QuickTradeWindow w : {QuickTradeWindow::Web_keria, QuickTradeWindow::TSClient}) {
      write(w, QuickTradeOrder::Buy, "100,130,200,230,300,330,400,430,500,530,600,630\r\n");
      write(w, QuickTradeOrder::Sell,
            "10,20\r\n30,40\r\n50,60\r\n70,80\r\n90,100\r\n110,120\r\n999");
    }
  }

  void write(QuickTradeWindow w, QuickTradeOrder order, const QByteArray& bytes) {
    QFile f(fake.services->paths.forWriting(quickTradeCoordinateFile(quickTradeProfile(w), order)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  DriverOutcome order(QuickTradeWindow w, QuickTradeOrder order) {
    DriverOutcome outcome;
    const bool done = runQuickTrade(*fake.services, quickTradeProfile(w), order, inputs,
                                    [&](const DriverOutcome& o) { outcome = o; });
    EXPECT_EQ(done, outcome.done);
    return outcome;
  }

  test::FakeServices fake;
  OrderInputs inputs;
  WindowHandle window = kNoWindow;
};

struct GoldenCase {
  QuickTradeWindow window;
  QuickTradeOrder order;
  double variazione;
  int pausesMs;
  OrderValue pezzidaeseguire;  // as the call leaves it
};

class QuickTradeGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(QuickTradeGolden, EntersTheOrderAsItsWindowDoes) {
  const GoldenCase& c = GetParam();
  test::TempDir dir;
  QuickTradeScene scene(dir.path());
  scene.inputs.variazione = c.variazione;
  const DriverOutcome outcome = scene.order(c.window, c.order);
  EXPECT_TRUE(outcome.done) << outcome.failures.join(u'\n').toStdString();
  EXPECT_EQ(steps(scene.fake.desktop->trace()),
            goldenSteps(c.order == QuickTradeOrder::Buy ? QStringLiteral("quicktrade-buy")
                                                        : QStringLiteral("quicktrade-sell")));
  EXPECT_EQ(scene.fake.clock->sleptMs(), c.pausesMs);
  EXPECT_EQ(outcome.inputs.pezzidaeseguire, c.pezzidaeseguire);
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

// A window the manager will not activate: raising and showing it fail and the order goes on
// with the same steps, each click and key looked at before it goes; every one went, so the order
// is done, and the user is told once, at the end, which requests failed on the window.
TEST_P(QuickTradeGolden, ARefusedActivationGoesOnAndIsToldOnce) {
  const GoldenCase& c = GetParam();
  test::TempDir dir;
  QuickTradeScene scene(dir.path());
  scene.fake.desktop->refuseActivation(scene.window);
  scene.inputs.variazione = c.variazione;
  const DriverOutcome outcome = scene.order(c.window, c.order);
  EXPECT_TRUE(outcome.done);
  QStringList golden =
      goldenSteps(c.order == QuickTradeOrder::Buy ? QStringLiteral("quicktrade-buy")
                                                  : QStringLiteral("quicktrade-sell"));
  for (QString& line : golden) {
    if (line == u"raise 1" || line == u"show 1") line += QStringLiteral(" -> refused");
  }
  const QStringList trace = steps(scene.fake.desktop->trace());
  EXPECT_EQ(trace.mid(0, trace.size() - 1), golden);
  const QList<FailedStepNote> told = {{QStringLiteral("portare in primo piano"), kTitle},
                                      {QStringLiteral("mostrare a dimensione normale"), kTitle}};
  EXPECT_EQ(trace.last(), QStringLiteral("message \"%1\"").arg(failedStepsMessage(told)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, QuickTradeGolden,
    ::testing::Values(GoldenCase{QuickTradeWindow::Web_keria, QuickTradeOrder::Buy, 3, 1560, 3.0},
                      GoldenCase{QuickTradeWindow::Web_keria, QuickTradeOrder::Sell, -3, 1760, 3.0},
                      GoldenCase{QuickTradeWindow::TSClient, QuickTradeOrder::Buy, 3, 1560,
                                 QStringLiteral("kept")},
                      // The sign plays no part: the operation called is the side.
                      GoldenCase{QuickTradeWindow::TSClient, QuickTradeOrder::Sell, 3, 1760,
                                 QStringLiteral("kept")}),
    [](const auto& p) {
      return quickTradeProfile(p.param.window).window.toStdString() +
             (p.param.order == QuickTradeOrder::Buy ? "_buy" : "_sell");
    });

class QuickTradeTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  QuickTradeScene scene{dir.path()};
};

TEST_F(QuickTradeTest, NoWindowShowsTheMessageAndTouchesNothing) {
  scene.fake.desktop->removeWindow(scene.window);
  struct Case {
    QuickTradeWindow window;
    const char* text;
  };
  for (const Case& c :
       {Case{QuickTradeWindow::Web_keria,
             "Attenzione Finestra Quick Trade - QuickTrade_Vendolin.rdx  non trovata !!! Tale "
             "finestra va aperta manualmente ad ogni nuovo avvio di Strategy Runner."},
        Case{QuickTradeWindow::TSClient,
             "Attenzione Finestra Quick Trade - QuickTrade_Vendolin.rdx  non trovata !!!"}}) {
    for (const QuickTradeOrder order : {QuickTradeOrder::Buy, QuickTradeOrder::Sell}) {
      scene.fake.desktop->clearTrace();
      scene.fake.dialogs->clear();
      scene.inputs.variazione = 5;
      const DriverOutcome outcome = scene.order(c.window, order);
      EXPECT_FALSE(outcome.done);
      EXPECT_TRUE(scene.fake.desktop->inputTrace().isEmpty());
      EXPECT_EQ(scene.fake.dialogs->texts(), QStringList({QString::fromUtf8(c.text)}));
      EXPECT_EQ(outcome.inputs.pezzidaeseguire, OrderValue(QStringLiteral("kept")));
    }
  }
}

TEST_F(QuickTradeTest, ACoordinateFileWithoutTwelveNumbersRefusesTheOrder) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* says;
  };
  for (const Case& c : {Case{nullptr, "manca o non si può leggere"},
                        Case{"1,2,3,4,5,6,7,8,9,10,11", "non ha tutti i 12 numeri"},
                        Case{"1,2,3,4,5,6,7,8,9,10,11,dodici", "contiene \"dodici\""}}) {
    for (const QuickTradeWindow w : {QuickTradeWindow::Web_keria, QuickTradeWindow::TSClient}) {
      for (const QuickTradeOrder order : {QuickTradeOrder::Buy, QuickTradeOrder::Sell}) {
        const QString path = scene.fake.services->paths.toLocal(
            quickTradeCoordinateFile(quickTradeProfile(w), order));
        if (c.content) {
          scene.write(w, order, c.content);
        } else {
          QFile::remove(path);
        }
        scene.fake.desktop->clearTrace();
        scene.fake.dialogs->clear();
        EXPECT_FALSE(scene.order(w, order).done);
        // The message is all the order did: the window was not even looked for.
        EXPECT_EQ(steps(scene.fake.desktop->trace()).size(), 1);
        ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
        EXPECT_TRUE(scene.fake.dialogs->texts().first().contains(path));
        EXPECT_TRUE(scene.fake.dialogs->texts().first().contains(QString::fromUtf8(c.says)));
      }
    }
  }
}

TEST_F(QuickTradeTest, EmptySymbolAndNoChangeStillClickEveryPoint) {
  scene.inputs.simbolotoll.clear();
  scene.inputs.variazione = 0;
  EXPECT_TRUE(scene.order(QuickTradeWindow::Web_keria, QuickTradeOrder::Buy).done);
  QStringList golden = goldenSteps(QStringLiteral("quicktrade-buy"));
  golden.removeOne(QStringLiteral("keys \"FIB\""));
  golden.replace(golden.indexOf(QStringLiteral("keys \"3\"")), QStringLiteral("keys \"0\""));
  EXPECT_EQ(steps(scene.fake.desktop->trace()), golden);
}

TEST_F(QuickTradeTest, AnEditedFileTakesEffectAtTheNextOrder) {
  scene.inputs.variazione = 1;
  EXPECT_TRUE(scene.order(QuickTradeWindow::TSClient, QuickTradeOrder::Buy).done);
  scene.write(QuickTradeWindow::TSClient, QuickTradeOrder::Buy, "0,24,0,24,0,24,0,24,0,24,0,24");
  scene.fake.desktop->clearTrace();
  EXPECT_TRUE(scene.order(QuickTradeWindow::TSClient, QuickTradeOrder::Buy).done);
  // y 24 is the top edge of the client area.
  const QStringList moves = scene.fake.desktop->trace().filter(QStringLiteral("move "));
  EXPECT_EQ(moves, QStringList(6, QStringLiteral("move 50,80")));
}

TEST_F(QuickTradeTest, AWindowClosedMidOrderGetsNoFurtherClickOrKey) {
  // QuickTrade closes once the symbol has been typed.
  scene.fake.desktop->setOnEvents([this] {
    if (scene.fake.desktop->trace().contains(QStringLiteral("keys \"FIB\"")))
      scene.fake.desktop->removeWindow(scene.window);
  });
  struct Case {
    QuickTradeWindow window;
    QuickTradeOrder order;
  };
  for (const Case& c : {Case{QuickTradeWindow::Web_keria, QuickTradeOrder::Sell},
                        Case{QuickTradeWindow::TSClient, QuickTradeOrder::Buy},
                        Case{QuickTradeWindow::TSClient, QuickTradeOrder::Sell}}) {
    scene.window = scene.fake.desktop->addWindow(kTitle, {50, 80});
    scene.fake.desktop->clearTrace();
    scene.inputs.variazione = 2;
    const DriverOutcome outcome = scene.order(c.window, c.order);
    EXPECT_FALSE(outcome.done);
    const QStringList input = scene.fake.desktop->inputTrace();
    // The last input is the symbol's click on point 2, made before the window went away.
    const qsizetype symbol = input.indexOf(QStringLiteral("keys \"FIB\""));
    ASSERT_GE(symbol, 0);
    EXPECT_EQ(input.mid(symbol + 1).filter(QStringLiteral("click")).size(), 0)
        << input.join(u'\n').toStdString();
    EXPECT_EQ(input.mid(symbol + 1).filter(QStringLiteral("keys")).size(), 0);
    // Every copy ends at the first step that cannot go, and names what it did not do.
    EXPECT_EQ(outcome.failures, QStringList({"click"}));
    EXPECT_TRUE(outcome.reasons.last().endsWith(
        QStringLiteral("; non premuto: punto 6 (ultima azione dell'ordine)")))
        << outcome.reasons.join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace vendolin
