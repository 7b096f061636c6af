// The Strategy Runner minipad driver on the recording desktop and the fake clock.
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

#include "drivers/srunnerminipad.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

const char* operationName(MinipadOperation op) {
  switch (op) {
    case MinipadOperation::Buy:
      return "buy";
    case MinipadOperation::Sell:
      return "sell";
    case MinipadOperation::TradeOut:
      return "trade-out";
    case MinipadOperation::CancelAll:
      return "cancel-all";
    case MinipadOperation::Reverse:
      return "reverse";
  }
  return "?";
}

// A golden trace of tests/drivers/golden: one line of the recording desktop's trace a line;
// blank lines and lines beginning with "#" are notes for the reader.
std::string golden(const char* name) {
  QFile f(QStringLiteral(VENDOLIN_GOLDEN_DIR "/%1.trace").arg(QString::fromUtf8(name)));
  if (!f.open(QIODevice::ReadOnly)) return "cannot read the golden trace " + std::string(name);
  QStringList lines;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.isEmpty() && !line.startsWith('#')) lines.append(QString::fromUtf8(line));
  return lines.join(u'\n').toStdString();
}

// The first numbers of a coordinate file whose pair k is (10k, k), one pair a line.
QByteArray coordinates(int count) {
  QByteArray out;
  for (int n = 1; n <= count; ++n) {
    if (n > 1) out += n % 2 ? "\r\n" : ",";
    out += QByteArray::number(n % 2 ? (n + 1) / 2 * 10 : n / 2);
  }
  return out;
}

const QString kTailEnd = QStringLiteral(
    "!!! Tale finestra va aperta manualmente ad ogni nuovo avvio di Strategy Runner.");

class MinipadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeCoordinates(coordinates(32));
    pad = fake.desktop->addWindow(QStringLiteral("ES(12345)"), {100, 50});
    barePad = fake.desktop->addWindow(QStringLiteral("ES"), {300, 200});
  }

  void writeCoordinates(const QByteArray& content) {
    QFile f(coordinateFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  QString coordinateFile() const {
    return fake.services->paths.forWriting(QString::fromUtf8(kMinipadCoordinateFile));
  }

  // The order inputs the provider window sets for a channel of symbol ES and account 12345.
  static OrderInputs order() {
    OrderInputs in;
    in.tol = QStringLiteral("Strategy Runner");
    in.simbolotoll = QStringLiteral("ES(12345)");
    in.simbolotoll2 = QStringLiteral("ES");
    in.pezzidaeseguire = 2;
    in.prezzoingresso = QStringLiteral("9600,50");
    in.profitto = QStringLiteral("10,5");
    in.stoploss = QStringLiteral(" 12,500");
    return in;
  }

  DriverOutcome run(MinipadOperation op, const OrderInputs& inputs, double speed1 = 10) {
    std::optional<DriverOutcome> outcome = runMinipadOutcome(*fake.services, op, inputs, speed1);
    EXPECT_TRUE(outcome) << "the run was queued";
    return outcome.value_or(DriverOutcome{});
  }

  std::string trace() const { return fake.desktop->trace().join(u'\n').toStdString(); }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  WindowHandle pad = kNoWindow;
  WindowHandle barePad = kNoWindow;
};

struct GoldenCase {
  MinipadOperation operation;
  double speed;
  const char* golden;
};

TEST_F(MinipadTest, WholeRunsMatchTheirGoldenTraces) {
  // A speed that is no positive number runs at the box's default of 10.
  for (const GoldenCase& c : {GoldenCase{MinipadOperation::Sell, 10, "sell_srunner"},
                              GoldenCase{MinipadOperation::Buy, 10, "buy_srunner"},
                              GoldenCase{MinipadOperation::TradeOut, 10, "tradeout_srunner"},
                              GoldenCase{MinipadOperation::CancelAll, 10, "cancelall_srunner"},
                              GoldenCase{MinipadOperation::Sell, 0, "sell_srunner"},
                              GoldenCase{MinipadOperation::CancelAll, -3, "cancelall_srunner"}}) {
    SCOPED_TRACE(std::string(operationName(c.operation)) + " at speed " + std::to_string(c.speed));
    fake.desktop->clearTrace();
    const DriverOutcome outcome = run(c.operation, order(), c.speed);
    EXPECT_TRUE(outcome.done) << outcome.failures.join(u", ").toStdString();
    EXPECT_EQ(trace(), golden(c.golden));
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
    EXPECT_EQ(fake.desktop->window(pad)->state, test::RecordingDesktop::State::Minimized);
  }
}

TEST_F(MinipadTest, BuyAndSellLeaveTheTypedTextsAndJumpAtZero) {
  for (const MinipadOperation op : {MinipadOperation::Buy, MinipadOperation::Sell}) {
    OrderInputs asked = order();
    asked.jump = 1;
    const DriverOutcome outcome = run(op, asked);
    EXPECT_EQ(outcome.inputs.pezzidaeseguire, OrderValue(QStringLiteral("2")));
    EXPECT_EQ(outcome.inputs.prezzoingresso, OrderValue(QStringLiteral("9600.50")));
    EXPECT_EQ(outcome.inputs.profitto, OrderValue(QStringLiteral("10,5")));
    EXPECT_EQ(outcome.inputs.stoploss, OrderValue(QStringLiteral("12.500")));
    EXPECT_EQ(outcome.inputs.jump, 0);
    EXPECT_EQ(asked.jump, 1);  // the caller's own inputs stay as they were
  }
}

TEST_F(MinipadTest, ATestRunDoesEverythingButTheSendClick) {
  for (const MinipadOperation op : {MinipadOperation::Buy, MinipadOperation::Sell}) {
    SCOPED_TRACE(operationName(op));
    fake.desktop->clearTrace();
    const DriverOutcome real = run(op, order());
    const QStringList realInputs = fake.desktop->inputTrace();
    fake.desktop->clearTrace();
    OrderInputs test = order();
    test.jump = 1;
    const DriverOutcome outcome = run(op, test);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.inputs.jump, 0);
    // The same input events without the last click; the cursor stays on send (pair 13).
    QStringList expected = realInputs;
    expected.removeAt(expected.lastIndexOf(QStringLiteral("click")));
    EXPECT_EQ(fake.desktop->inputTrace(), expected);
    EXPECT_EQ(fake.desktop->cursor(), QPoint(230, 63));
    EXPECT_EQ(fake.desktop->inputTrace().last(), QStringLiteral("minimize 1"));
    EXPECT_TRUE(real.done);
  }
}

TEST_F(MinipadTest, ATestTradeOutOrCancelAllClicksNoButton) {
  // The same input events as the real run without its clicks and its Ctrl+X: the cursor is
  // left on the button and the pad minimized, nothing acts on it.
  struct Case {
    MinipadOperation op;
    QPoint lastButton;  // where the cursor is left: pair 14 or 15 of the account pad
  };
  for (const Case& c : {Case{MinipadOperation::TradeOut, {240, 64}},
                        Case{MinipadOperation::CancelAll, {250, 65}}}) {
    SCOPED_TRACE(operationName(c.op));
    fake.desktop->clearTrace();
    ASSERT_TRUE(run(c.op, order()).done);
    QStringList expected = fake.desktop->inputTrace();
    expected.removeAll(QStringLiteral("click"));
    expected.removeAll(QStringLiteral("keys \"^x\""));
    fake.desktop->clearTrace();
    OrderInputs test = order();
    test.jump = 1;
    const DriverOutcome outcome = run(c.op, test);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.inputs.jump, 0);
    EXPECT_EQ(fake.desktop->inputTrace(), expected);
    EXPECT_FALSE(fake.desktop->inputTrace().contains(QStringLiteral("click")));
    EXPECT_FALSE(fake.desktop->inputTrace().contains(QStringLiteral("keys \"^x\"")));
    EXPECT_EQ(fake.desktop->cursor(), c.lastButton);
  }
}

TEST_F(MinipadTest, ReverseClicksFortyNinePixelsAboveTheSellButtonOfTheBarePad) {
  const DriverOutcome outcome = run(MinipadOperation::Reverse, order());
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(fake.desktop->trace(), QStringList({"find \"ES\" -> 2", "events", "raise 2", "show 2",
                                                "events", "origin 2 -> 300,200", "move 320,153",
                                                "events", "click", "sleep 100", "events"}));
  // Reverse reads only the first 8 numbers.
  writeCoordinates(coordinates(8));
  EXPECT_TRUE(run(MinipadOperation::Reverse, order()).done);
}

struct TypedCase {
  const char* name;
  OrderValue quantity, entry, target, stop;
  QStringList typed;  // quantity, entry, target, stop as keys
};

TEST_F(MinipadTest, TypesTheValuesAsTheirTextsWithPointsWhereTheOrderSays) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  const TypedCase cases[] = {
      {"texts of the B button",
       QStringLiteral("1"),
       QStringLiteral("9600,50"),
       QStringLiteral("10.500"),
       QStringLiteral("12,500"),
       {"1", "9600.50", "10.500", "12.500"}},
      {"a target keeps its comma; the stop loses its leading blanks",
       3,
       QStringLiteral("9600,50"),
       QStringLiteral("10,5"),
       QStringLiteral("   12,500"),
       {"3", "9600.50", "10,5", "12.500"}},
      {"numbers in the system's format",
       2,
       9600.5,
       10.25,
       9580.75,
       {"2", "9600.5", "10,25", "9580.75"}},
      {"key syntax typed literally",
       QStringLiteral("1"),
       QStringLiteral("^x"),
       QStringLiteral("{ENTER}"),
       QStringLiteral("+%"),
       {"1", "{^}x", "{{}ENTER{}}", "+%"}},
      {"empty values type nothing", QString(), QString(), QString(), QString(), {"", "", "", ""}},
  };
  for (const TypedCase& c : cases) {
    for (const MinipadOperation op : {MinipadOperation::Buy, MinipadOperation::Sell}) {
      SCOPED_TRACE(std::string(c.name) + ", " + operationName(op));
      fake.desktop->clearTrace();
      OrderInputs in = order();
      in.pezzidaeseguire = c.quantity;
      in.prezzoingresso = c.entry;
      in.profitto = c.target;
      in.stoploss = c.stop;
      const DriverOutcome outcome = run(op, in);
      EXPECT_TRUE(outcome.done) << outcome.failures.join(u", ").toStdString();
      EXPECT_EQ(fake.desktop->typed(), c.typed);
    }
  }
  QLocale::setDefault(before);
}

TEST(MinipadTitle, IsCutAfterTheFirstClosingBracket) {
  struct Case {
    const char* simbolotoll;
    const char* title;
  };
  for (const Case& c :
       {Case{"ES(12345)", "ES(12345)"}, Case{"ES (M)(12345)", "ES (M)"},
        Case{"ES(12345) ", "ES(12345)"}, Case{"NQ", "NQ"}, Case{")", ")"}, Case{"", ""}}) {
    EXPECT_EQ(minipadTitle(QString::fromUtf8(c.simbolotoll)), QString::fromUtf8(c.title))
        << c.simbolotoll;
  }
}

TEST_F(MinipadTest, BuyAndSellLookForTheCutTitleTheButtonsForTheWholeOne) {
  fake.desktop->addWindow(QStringLiteral("ES (M)"), {0, 0});
  fake.desktop->addWindow(QStringLiteral("ES (M)(12345)"), {0, 0});
  OrderInputs in = order();
  in.simbolotoll = QStringLiteral("ES (M)(12345)");
  for (const MinipadOperation op :
       {MinipadOperation::Buy, MinipadOperation::Sell, MinipadOperation::CancelAll}) {
    fake.desktop->clearTrace();
    EXPECT_TRUE(run(op, in).done);
    const QString searched =
        op == MinipadOperation::CancelAll ? in.simbolotoll : QStringLiteral("ES (M)");
    EXPECT_TRUE(fake.desktop->trace().contains(QStringLiteral("find \"%1\" -> ").arg(searched) +
                                               (op == MinipadOperation::CancelAll ? "4" : "3")))
        << operationName(op) << "\n"
        << trace();
  }
}

TEST(MinipadPace, StepPauseFromTheExecutionSpeed) {
  struct Case {
    double speed;
    int step;
    int afterSide;
  };
  for (const Case& c :
       {Case{10, 100, 200}, Case{16, 62, 162}, Case{20, 50, 150}, Case{1, 1000, 1100},
        Case{3, 333, 433}, Case{10.5, 95, 195}, Case{80, 50, 150},  // faster than the box offers
        Case{0.01, 1000, 1100},
        // no speed: the box's default
        Case{0, 100, 200}, Case{-5, 100, 200}, Case{std::nan(""), 100, 200},
        Case{HUGE_VAL, 100, 200}}) {
    const MinipadPace pace = minipadPace(c.speed);
    EXPECT_EQ(pace.step, c.step) << c.speed;
    EXPECT_EQ(pace.afterSide, c.afterSide) << c.speed;
  }
}

struct RefusalCase {
  const char* name;
  MinipadOperation operation;
  QByteArray coordinates;  // empty: no file (all 32 numbers when a window is taken away)
  const char* removed;     // the window taken away, or nullptr
  QString message;         // "%1" is the coordinate file's local path
};

TEST_F(MinipadTest, RefusalsTouchNoWindowAndSayWhy) {
  const QString missing = QStringLiteral(
      "Attenzione: il file delle coordinate %1 manca o non si può leggere. "
      "L'ordine non è stato eseguito.");
  const QString shortFile = QStringLiteral(
      "Attenzione: il file delle coordinate %1 non ha tutti i %2 numeri che servono (ne ha %3). "
      "L'ordine non è stato eseguito.");
  const QByteArray thirty = coordinates(30);
  const QByteArray seven = coordinates(7);
  const QByteArray notANumber = coordinates(3) + ",1O," + coordinates(28);
  const RefusalCase cases[] = {
      {"buy, pad absent",
       MinipadOperation::Buy,
       {},
       "ES(12345)",
       QStringLiteral("Attenzione Finestra ES(12345)  non trovata - (Buy) ") + kTailEnd},
      {"sell, pad absent",
       MinipadOperation::Sell,
       {},
       "ES(12345)",
       QStringLiteral("Attenzione Finestra ES(12345)  non trovata - (Sell)") + kTailEnd},
      {"trade-out, bare pad absent",
       MinipadOperation::TradeOut,
       {},
       "ES",
       QStringLiteral("Attenzione Finestra ES  non trovata -(Trade_out) ") + kTailEnd},
      {"cancel-all, pad absent",
       MinipadOperation::CancelAll,
       {},
       "ES(12345)",
       QStringLiteral("Attenzione Finestra ES(12345)  non trovata - (Cancel_all)") + kTailEnd},
      {"reverse, bare pad absent",
       MinipadOperation::Reverse,
       {},
       "ES",
       QStringLiteral("Attenzione Finestra ES  non trovata (reverse)") + kTailEnd},
      {"buy, file missing", MinipadOperation::Buy, {}, nullptr, missing},
      {"sell, file missing", MinipadOperation::Sell, {}, nullptr, missing},
      {"trade-out, file missing", MinipadOperation::TradeOut, {}, nullptr, missing},
      {"cancel-all, file missing", MinipadOperation::CancelAll, {}, nullptr, missing},
      {"reverse, file missing", MinipadOperation::Reverse, {}, nullptr, missing},
      {"buy, 30 numbers", MinipadOperation::Buy, thirty, nullptr, shortFile.arg("%1", "32", "30")},
      {"sell, 30 numbers", MinipadOperation::Sell, thirty, nullptr,
       shortFile.arg("%1", "32", "30")},
      {"trade-out, 7 numbers", MinipadOperation::TradeOut, seven, nullptr,
       shortFile.arg("%1", "30", "7")},
      {"cancel-all, 7 numbers", MinipadOperation::CancelAll, seven, nullptr,
       shortFile.arg("%1", "30", "7")},
      {"reverse, 7 numbers", MinipadOperation::Reverse, seven, nullptr,
       shortFile.arg("%1", "8", "7")},
      {"sell, a letter among the numbers", MinipadOperation::Sell, notANumber, nullptr,
       QStringLiteral("Attenzione: il file delle coordinate %1 contiene \"1O\" al posto del "
                      "numero 4. L'ordine non è stato eseguito.")},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir caseDir;
    test::FakeServices services(caseDir.path());
    const QString file =
        services.services->paths.forWriting(QString::fromUtf8(kMinipadCoordinateFile));
    const QByteArray content = c.removed ? coordinates(32) : c.coordinates;
    if (!content.isEmpty()) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    for (const char* title : {"ES(12345)", "ES"})
      if (!c.removed || qstrcmp(title, c.removed) != 0)
        services.desktop->addWindow(QString::fromUtf8(title), {100, 50});
    OrderInputs in = order();
    in.jump = 1;
    const std::optional<DriverOutcome> outcome =
        runMinipadOutcome(*services.services, c.operation, in, 10);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(services.desktop->inputTrace(), QStringList())
        << services.desktop->trace().join(u'\n').toStdString();
    EXPECT_EQ(services.dialogs->texts(),
              QStringList({QString(c.message).replace(QStringLiteral("%1"), file)}));
    if (c.operation == MinipadOperation::Buy || c.operation == MinipadOperation::Sell) {
      EXPECT_EQ(outcome->inputs.jump, 0);
    }
  }
}

TEST_F(MinipadTest, ThirtyNumbersAreEnoughForTradeOutAndCancelAll) {
  writeCoordinates(coordinates(30));
  EXPECT_TRUE(run(MinipadOperation::TradeOut, order()).done);
  fake.desktop->clearTrace();
  EXPECT_TRUE(run(MinipadOperation::CancelAll, order()).done);
  EXPECT_EQ(trace(), golden("cancelall_srunner"));
}

TEST_F(MinipadTest, TradeOutWithoutTheAccountPadHasClickedTheBarePadFirst) {
  fake.desktop->removeWindow(pad);
  const DriverOutcome outcome = run(MinipadOperation::TradeOut, order());
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({"raise 2", "show 2", "raise 2", "show 2", "move 440,214", "click"}));
  // The message tells that the bare pad's button was pressed and the account pad's was not.
  EXPECT_EQ(
      fake.dialogs->texts(),
      QStringList({QStringLiteral("Attenzione Finestra ES(12345)  non trovata - (Trade_out)") +
                   kTailEnd + QStringLiteral("\n\n") +
                   stoppedRunMessage(std::nullopt, {},
                                     {{"finestra \"ES\": clic su pulsante Trade out (coppia 14)"},
                                      "finestra \"ES(12345)\": pulsante Trade out (coppia 14)",
                                      false})}));
  EXPECT_EQ(outcome.onPlatform,
            QStringList({"finestra \"ES\": clic su pulsante Trade out (coppia 14)"}));
  EXPECT_EQ(fake.desktop->window(barePad)->state, test::RecordingDesktop::State::Normal);
}

TEST_F(MinipadTest, APadThatClosesMidRunGetsNothingMore) {
  int events = 0;
  fake.desktop->setOnEvents([&] {
    if (++events == 12) fake.desktop->removeWindow(pad);  // while the quantity is cleared
  });
  const DriverOutcome outcome = run(MinipadOperation::Sell, order());
  EXPECT_FALSE(outcome.done);
  const QStringList inputs = fake.desktop->inputTrace();
  const qsizetype lastKeys = inputs.lastIndexOf(QStringLiteral("keys \"{BACKSPACE}\""));
  ASSERT_GE(lastKeys, 0);
  for (qsizetype i = lastKeys + 1; i < inputs.size(); ++i)
    EXPECT_TRUE(inputs[i].endsWith(QStringLiteral(" -> failed"))) << inputs[i].toStdString();
  EXPECT_FALSE(fake.desktop->typed().contains(QStringLiteral("2")));
}

TEST_F(MinipadTest, AnOrderAskedForDuringARunWaitsForItsEnd) {
  bool asked = false;
  bool queuedAnswer = true;
  std::optional<DriverOutcome> later;
  fake.desktop->setOnEvents([&] {
    if (asked) return;
    asked = true;  // a handler that runs inside the sell orders a cancel-all
    queuedAnswer = runMinipad(*fake.services, MinipadOperation::CancelAll, order(), 10,
                              [&](const DriverOutcome& o) { later = o; });
  });
  const DriverOutcome first = run(MinipadOperation::Sell, order());
  EXPECT_TRUE(first.done);
  EXPECT_FALSE(queuedAnswer);  // not run yet when asked for
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->done);
  EXPECT_EQ(trace(), golden("sell_srunner") + "\n" + golden("cancelall_srunner"));
}

}  // namespace
}  // namespace vendolin
