// The Strategy Runner order window driver of every window that carries it, on the recording
// desktop: the whole trace of each operation, and the orders it refuses.
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "drivers/srunnerwindow.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using Op = SRunnerWindowOperation;
using State = test::RecordingDesktop::State;

const QString kTitle = QStringLiteral("SR ES 03-27");
// Six points, as a user writes them for the signal-server client.
const QByteArray kTwelve = "20,30,40,50,60,70\r\n80,90,100,110,120,130\r\n";

QStringList lines(const char* text) {
  QStringList out;
  for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) out.append(trimmed);
  }
  return out;
}

// The passes that clear the quantity field.
QStringList clearing(int passes, int waitMs) {
  QStringList out;
  for (int i = 0; i < passes; ++i)
    out << "keys \"{DEL}\""
        << "keys \"{BACKSPACE}\"" << QStringLiteral("sleep %1").arg(waitMs) << "events";
  return out;
}

// The cancel-all that the signal-server client runs before its buy and its sell.
const char* const kCancelAll = R"(
  find "SR ES 03-27" -> 1
  events
  raise 1
  show 1
  events
  origin 1 -> 100,50
  move 220,180
  events
  click
  sleep 100
  events
)";

class SRunnerWindowTest : public ::testing::Test {
 protected:
  void writeCoordinates(const QByteArray& bytes) {
    QFile f(fake.services->paths.forWriting(kSRunnerWindowCoordinateFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  bool run(const SRunnerWindowProfile& profile, Op op, const OrderInputs& in,
           DriverDone done = {}) {
    return runSRunnerWindow(*fake.services, profile, op, in, std::move(done));
  }
  static OrderInputs order(double variazione, OrderValue contratti = {}) {
    OrderInputs in;
    in.simbolotoll = kTitle;
    in.variazione = variazione;
    in.contratti = std::move(contratti);
    return in;
  }
  QStringList trace() const { return fake.desktop->trace(); }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

struct GoldenCase {
  const char* name;
  const SRunnerWindowProfile* profile;
  Op op;
  double variazione;
  OrderValue contratti;
  QStringList trace;
  int pausesMs;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class SRunnerWindowGolden : public SRunnerWindowTest,
                            public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(SRunnerWindowGolden, Trace) {
  const GoldenCase& c = GetParam();
  writeCoordinates(kTwelve);
  fake.desktop->addWindow(kTitle, {100, 50});
  EXPECT_TRUE(run(*c.profile, c.op, order(c.variazione, c.contratti)));
  EXPECT_EQ(trace(), c.trace);
  EXPECT_EQ(fake.clock->sleptMs(), c.pausesMs);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// The one-button operations of the signal-server client: the button's point, nothing typed.
QStringList oneButton(const char* move) {
  return lines(R"(
    find "SR ES 03-27" -> 1
    events
    raise 1
    show 1
    events
    origin 1 -> 100,50)")
         << QString::fromUtf8(move) << lines(R"(
    events
    click
    sleep 100
    events)");
}

// A buy or a sell of the copies that read six numbers: the quantity field at (20, 30 - 24).
// The window, not minimized, is only raised.
QStringList sixNumberOrder(int passes, int waitMs, const char* keys, const char* button) {
  return lines(R"(
    find "SR ES 03-27" -> 1
    events
    raise 1
    events
    origin 1 -> 100,50
    move 120,56
    events
    click
    sleep 100
    events)") +
         clearing(passes, waitMs) + QStringList{QString::fromUtf8(keys)} + lines(R"(
    sleep 100
    events
    origin 1 -> 100,50)") +
         QStringList{QString::fromUtf8(button)} + lines(R"(
    events
    click
    sleep 100
    events)");
}

std::vector<GoldenCase> goldenCases() {
  return {
      {"TSClientBuy",
       &kSRunnerWindowTSClient,
       Op::Buy,
       3,
       {},
       lines(kCancelAll) + lines(R"(
         events
         find "SR ES 03-27" -> 1
         events
         raise 1
         show 1
         events
         origin 1 -> 100,50
         move 120,80
         events
         click
         sleep 100
         events)") +
           clearing(8, 20) + lines(R"(
         keys "3"
         sleep 20
         events
         origin 1 -> 100,50
         move 140,100
         events
         click
         sleep 100
         events)"),
       480},
      // The sell waits after showing the window and between pointing at Sell and clicking.
      {"TSClientSell",
       &kSRunnerWindowTSClient,
       Op::Sell,
       -2,
       {},
       lines(kCancelAll) + lines(R"(
         events
         find "SR ES 03-27" -> 1
         events
         raise 1
         show 1
         sleep 100
         events
         origin 1 -> 100,50
         move 120,80
         events
         click
         sleep 100
         events)") +
           clearing(8, 20) + lines(R"(
         keys "2"
         sleep 20
         events
         origin 1 -> 100,50
         move 160,120
         sleep 100
         events
         click
         sleep 100
         events)"),
       680},
      {"TSClientTradeOut",
       &kSRunnerWindowTSClient,
       Op::TradeOut,
       5,
       {},
       oneButton("move 180,140"),
       100},
      {"TSClientReverse",
       &kSRunnerWindowTSClient,
       Op::Reverse,
       5,
       {},
       oneButton("move 200,160"),
       100},
      {"TSClientCancelAll",
       &kSRunnerWindowTSClient,
       Op::CancelAll,
       5,
       {},
       oneButton("move 220,180"),
       100},
      // The six-number copies: the first three points, each 24 pixels higher; `contratti`
      // typed as it stands; the window shown before it is clicked.
      {"Vendolin3Buy", &kSRunnerWindowVendolin3, Op::Buy, -9, 4.0,
       sixNumberOrder(5, 200, "keys \"4\"", "move 140,76"), 1300},
      {"Vendolin3Sell", &kSRunnerWindowVendolin3, Op::Sell, 9, QStringLiteral("12"),
       sixNumberOrder(5, 200, "keys \"12\"", "move 160,96"), 1300},
      {"ExcelBuy", &kSRunnerWindowExcel, Op::Buy, 0, QStringLiteral("1"),
       sixNumberOrder(8, 20, "keys \"1\"", "move 140,76"), 460},
      {"ExcelSell", &kSRunnerWindowExcel, Op::Sell, 0, 7.0,
       sixNumberOrder(8, 20, "keys \"7\"", "move 160,96"), 460},
  };
}

INSTANTIATE_TEST_SUITE_P(Operations, SRunnerWindowGolden, ::testing::ValuesIn(goldenCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// The quantity typed: the client the size of its change, the other copies `contratti` as it
// stands; a zero change still clicks the button.
TEST_F(SRunnerWindowTest, QuantityTyped) {
  struct Case {
    const SRunnerWindowProfile* profile;
    Op op;
    double variazione;
    OrderValue contratti;
    const char* keys;
    const char* button;
  };
  writeCoordinates(kTwelve);
  fake.desktop->addWindow(kTitle, {100, 50});
  for (const Case& c :
       {Case{&kSRunnerWindowTSClient, Op::Sell, -2, 9.0, "2", "move 160,120"},
        Case{&kSRunnerWindowTSClient, Op::Sell, 0, 9.0, "0", "move 160,120"},
        Case{&kSRunnerWindowTSClient, Op::Buy, 10, {}, "10", "move 140,100"},
        Case{&kSRunnerWindowExcel, Op::Buy, 3, QStringLiteral(" 2 "), " 2 ", "move 140,76"},
        Case{&kSRunnerWindowVendolin3, Op::Sell, -3, 0.0, "0", "move 160,96"}}) {
    fake.desktop->clearTrace();
    EXPECT_TRUE(run(*c.profile, c.op, order(c.variazione, c.contratti)));
    const QStringList input = fake.desktop->inputTrace();
    ASSERT_GE(input.size(), 3);
    EXPECT_EQ(input.mid(input.size() - 3),
              QStringList({QStringLiteral("keys \"%1\"").arg(QString::fromUtf8(c.keys)),
                           QString::fromUtf8(c.button), "click"}))
        << c.profile->window << " " << c.variazione;
  }
}

// A minimized Strategy Runner window is back on the screen before any click, in every copy.
TEST_F(SRunnerWindowTest, AMinimizedWindowIsShownBeforeItIsClicked) {
  writeCoordinates(kTwelve);
  for (const SRunnerWindowProfile* p :
       {&kSRunnerWindowTSClient, &kSRunnerWindowVendolin3, &kSRunnerWindowExcel}) {
    for (const Op op : {Op::Buy, Op::Sell, Op::TradeOut}) {
      if (!hasOperation(*p, op)) continue;
      const WindowHandle w = fake.desktop->addWindow(kTitle, {100, 50}, State::Minimized);
      fake.desktop->clearTrace();
      EXPECT_TRUE(run(*p, op, order(1, 1.0)));
      const QStringList input = fake.desktop->inputTrace();
      const qsizetype shown = input.indexOf(QStringLiteral("show %1").arg(w));
      ASSERT_GE(shown, 0) << p->window;
      EXPECT_LT(shown, input.indexOf(QStringLiteral("click"))) << p->window;
      EXPECT_EQ(fake.desktop->window(w)->state, State::Normal);
      fake.desktop->removeWindow(w);
    }
  }
}

// A maximized window: the signal-server client shows every window in its normal state before
// clicking it; the six-number copies only raise it, so a window the user arranged stays so.
TEST_F(SRunnerWindowTest, OnlyTheClientRestoresAMaximizedWindow) {
  writeCoordinates(kTwelve);
  struct Case {
    const SRunnerWindowProfile* profile;
    State after;
  };
  for (const Case& c : {Case{&kSRunnerWindowTSClient, State::Normal},
                        Case{&kSRunnerWindowVendolin3, State::Maximized},
                        Case{&kSRunnerWindowExcel, State::Maximized}}) {
    for (const Op op : {Op::Buy, Op::Sell}) {
      const WindowHandle w = fake.desktop->addWindow(kTitle, {100, 50}, State::Maximized);
      fake.desktop->clearTrace();
      EXPECT_TRUE(run(*c.profile, op, order(1, 1.0)));
      EXPECT_EQ(fake.desktop->inputTrace().contains(QStringLiteral("show %1").arg(w)),
                c.after == State::Normal)
          << c.profile->window;
      EXPECT_EQ(fake.desktop->window(w)->state, c.after) << c.profile->window;
      fake.desktop->removeWindow(w);
    }
  }
}

// No window with the title: nothing is raised, clicked or typed; the client tells the user
// once (a buy or a sell ends at its cancel-all, which looks for the window first), the other
// copies do not.
TEST_F(SRunnerWindowTest, AMissingWindowIsNeverTouched) {
  struct Case {
    const SRunnerWindowProfile* profile;
    Op op;
    const char* title;
    int messages;
  };
  writeCoordinates(kTwelve);
  fake.desktop->addWindow(QStringLiteral("SR ES 03-27 "), {0, 0});  // a trailing blank differs
  fake.desktop->addWindow(QString(), {0, 0});                       // an empty title names none
  for (const Case& c : {Case{&kSRunnerWindowTSClient, Op::Buy, "SR ES 03-27", 1},
                        Case{&kSRunnerWindowTSClient, Op::Sell, "SR ES 03-27", 1},
                        Case{&kSRunnerWindowTSClient, Op::TradeOut, "SR ES 03-27", 1},
                        Case{&kSRunnerWindowTSClient, Op::Reverse, "SR ES 03-27", 1},
                        Case{&kSRunnerWindowTSClient, Op::CancelAll, "SR ES 03-27", 1},
                        Case{&kSRunnerWindowTSClient, Op::Buy, "", 1},
                        Case{&kSRunnerWindowVendolin3, Op::Buy, "SR ES 03-27", 0},
                        Case{&kSRunnerWindowVendolin3, Op::Sell, "SR ES 03-27", 0},
                        Case{&kSRunnerWindowExcel, Op::Buy, "SR ES 03-27", 0},
                        Case{&kSRunnerWindowExcel, Op::Sell, "", 0}}) {
    fake.desktop->clearTrace();
    fake.dialogs->clear();
    OrderInputs in = order(2, 2.0);
    in.simbolotoll = QString::fromUtf8(c.title);
    DriverOutcome outcome;
    EXPECT_FALSE(run(*c.profile, c.op, in, [&](const DriverOutcome& o) { outcome = o; }));
    EXPECT_TRUE(fake.desktop->inputTrace().isEmpty()) << trace().join('\n').toStdString();
    const QString text =
        QStringLiteral("Attenzione Finestra %1  non trovata !!!").arg(in.simbolotoll);
    EXPECT_EQ(fake.dialogs->texts(), QStringList(c.messages, text)) << c.profile->window;
    EXPECT_TRUE(
        outcome.failures.contains(QStringLiteral("window not found: %1").arg(in.simbolotoll)));
    EXPECT_TRUE(outcome.reasons.contains(
        QStringLiteral("finestra \"%1\" non trovata").arg(in.simbolotoll)));
  }
}

// A coordinate file that cannot give the copy's numbers is refused with one message before any
// window is looked for. A file of six numbers serves the six-number copies alone.
TEST_F(SRunnerWindowTest, ARefusedCoordinateFileTouchesNoWindow) {
  struct Case {
    const char* file;  // nullptr: no file
    const SRunnerWindowProfile* profile;
    Op op;
    bool accepted;
  };
  fake.desktop->addWindow(kTitle, {100, 50});
  for (const Case& c :
       {Case{nullptr, &kSRunnerWindowTSClient, Op::Buy, false},
        Case{nullptr, &kSRunnerWindowTSClient, Op::Sell, false},
        Case{nullptr, &kSRunnerWindowTSClient, Op::CancelAll, false},
        Case{nullptr, &kSRunnerWindowVendolin3, Op::Buy, false},
        Case{"20,30,40,50,60,70", &kSRunnerWindowTSClient, Op::Buy, false},
        Case{"20,30,40,50,60,70", &kSRunnerWindowTSClient, Op::TradeOut, false},
        Case{"20,30,40,50,60,70", &kSRunnerWindowVendolin3, Op::Sell, true},
        Case{"20,30,40,50,60,70", &kSRunnerWindowExcel, Op::Buy, true},
        Case{"20,30,40,50,60", &kSRunnerWindowExcel, Op::Sell, false},
        Case{"20,30,40,x,60,70", &kSRunnerWindowVendolin3, Op::Buy, false},
        Case{"20,30,40,50,60,70,80,90,100,110,120", &kSRunnerWindowTSClient, Op::Reverse, false}}) {
    const QString local = fake.services->paths.forWriting(kSRunnerWindowCoordinateFile);
    QFile::remove(local);
    if (c.file) writeCoordinates(c.file);
    fake.desktop->clearTrace();
    fake.dialogs->clear();
    const QString what = QStringLiteral("%1 %2").arg(QString::fromUtf8(c.profile->window),
                                                     QString::fromUtf8(c.file ? c.file : "none"));
    EXPECT_EQ(run(*c.profile, c.op, order(1, 1.0)), c.accepted) << what.toStdString();
    if (c.accepted) {
      EXPECT_FALSE(fake.desktop->inputTrace().isEmpty());
      continue;
    }
    ASSERT_EQ(trace().size(), 1) << what.toStdString() << "\n" << trace().join('\n').toStdString();
    EXPECT_TRUE(trace().first().startsWith(QStringLiteral("message ")));
    EXPECT_TRUE(fake.dialogs->texts().value(0).contains(local));
  }
}

TEST_F(SRunnerWindowTest, AnOperationTheCopyLacksDoesNothing) {
  writeCoordinates(kTwelve);
  fake.desktop->addWindow(kTitle, {100, 50});
  for (const SRunnerWindowProfile* p : {&kSRunnerWindowVendolin3, &kSRunnerWindowExcel}) {
    for (const Op op : {Op::TradeOut, Op::Reverse, Op::CancelAll}) {
      EXPECT_FALSE(hasOperation(*p, op));
      EXPECT_FALSE(run(*p, op, order(1, 1.0)));
    }
  }
  EXPECT_TRUE(trace().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// The window closes while the quantity is typed: nothing more reaches the screen. Every copy
// ends at the first key that has no window, and tells that its Buy or Sell was not pressed.
TEST_F(SRunnerWindowTest, AWindowClosedMidOrder) {
  writeCoordinates(kTwelve);
  struct Case {
    const SRunnerWindowProfile* profile;
    Op op;
  };
  for (const Case& c :
       {Case{&kSRunnerWindowTSClient, Op::Sell}, Case{&kSRunnerWindowTSClient, Op::Buy},
        Case{&kSRunnerWindowExcel, Op::Sell}}) {
    const WindowHandle w = fake.desktop->addWindow(kTitle, {100, 50});
    fake.desktop->clearTrace();
    int events = 0;
    fake.desktop->setOnEvents([&] {
      // The round of events that follows the click on the quantity field.
      if (++events == (c.profile->cancelAllFirst ? 9 : 4)) fake.desktop->removeWindow(w);
    });
    DriverOutcome outcome;
    EXPECT_FALSE(
        run(*c.profile, c.op, order(3, 3.0), [&](const DriverOutcome& o) { outcome = o; }));
    fake.desktop->setOnEvents({});
    const QStringList input = fake.desktop->inputTrace();
    ASSERT_FALSE(input.isEmpty());
    EXPECT_EQ(input.last(), "click") << c.profile->window;  // the quantity field's, the last
    EXPECT_EQ(input.filter(QStringLiteral("keys")), QStringList()) << c.profile->window;
    EXPECT_EQ(outcome.failures, QStringList({"keys {DEL}"})) << c.profile->window;
    EXPECT_TRUE(outcome.reasons.last().endsWith(
        c.op == Op::Buy ? QStringLiteral("; non premuto: pulsante Buy (coppia 2)")
                        : QStringLiteral("; non premuto: pulsante Sell (coppia 3)")))
        << outcome.reasons.join(u'\n').toStdString();
  }
}

// An order asked for while another runs (from an event the first run processes) waits for it
// and then runs with its own inputs; none interleaves with the other.
TEST_F(SRunnerWindowTest, AnOrderAskedForDuringAnotherWaitsForIt) {
  writeCoordinates(kTwelve);
  fake.desktop->addWindow(kTitle, {100, 50});
  const WindowHandle other = fake.desktop->addWindow(QStringLiteral("SR NQ 03-27"), {0, 0});
  QList<DriverOutcome> finished;
  bool askedInside = false;
  QTimer::singleShot(0, [&] {
    OrderInputs in = order(0, 5.0);
    in.simbolotoll = QStringLiteral("SR NQ 03-27");
    askedInside = !run(kSRunnerWindowVendolin3, Op::Sell, in,
                       [&](const DriverOutcome& o) { finished.append(o); });
  });
  EXPECT_TRUE(run(kSRunnerWindowTSClient, Op::Buy, order(3),
                  [&](const DriverOutcome& o) { finished.append(o); }));
  EXPECT_TRUE(askedInside);
  ASSERT_EQ(finished.size(), 2);
  EXPECT_EQ(finished[0].inputs.simbolotoll, kTitle);
  EXPECT_TRUE(finished[1].done);
  EXPECT_EQ(finished[1].inputs.simbolotoll, QStringLiteral("SR NQ 03-27"));
  // The second order's steps all come after the first order's last click.
  const QStringList input = fake.desktop->inputTrace();
  const qsizetype firstOfSecond = input.indexOf(QStringLiteral("raise %1").arg(other));
  ASSERT_GT(firstOfSecond, 0);
  EXPECT_EQ(input.mid(firstOfSecond - 2, 2), QStringList({"move 140,100", "click"}));
  EXPECT_TRUE(input.mid(firstOfSecond).contains("keys \"5\""));
  EXPECT_EQ(input.mid(input.size() - 2), QStringList({"move 60,46", "click"}));
}

}  // namespace
}  // namespace vendolin
