// The JTrader driver of every window against golden traces of the recording desktop.
#include <QFile>

#include <gtest/gtest.h>

#include "drivers/jtrader.h"
#include "golden.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::goldenSteps;
using test::RecordingDesktop;
using test::steps;

// JTrader on the recording desktop: "Window 1" (handle 1) with its client area at (10, 40) and
// a ticket left open by an earlier order (handle 2). As JTrader does, a ticket asked to close
// goes away, and the instrument's function key opens a fresh ticket (handle 3) at (320, 210),
// each at the next round of events unless the scene says it takes more rounds.
class JTraderScene {
 public:
  explicit JTraderScene(const QString& root) : fake(root) {
    window = fake.desktop->addWindow(QStringLiteral("Window 1"), {10, 40});
    leftOpen = fake.desktop->addWindow(QStringLiteral("Trade (1)"), {300, 200});
    fake.desktop->setOnEvents([this] { platformEvents(); });
    inputs.simbolotoll = QStringLiteral("F2");
    inputs.contratti = 4.0;
  }

  DriverOutcome order(JTraderWindow window, JTraderOrder order) {
    inputs.variazione = order == JTraderOrder::Buy ? 3 : -2;
    DriverOutcome outcome;
    const bool done = runJTrader(*fake.services, jtraderProfile(window), order, inputs,
                                 [&](const DriverOutcome& o) { outcome = o; });
    EXPECT_EQ(done, outcome.done);
    return outcome;
  }

  void writeCoordinates(const QByteArray& bytes) {
    QFile f(
        fake.services->paths.forWriting(QStringLiteral("c:\\vendolin\\jtrader\\coordinate.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  test::FakeServices fake;
  OrderInputs inputs;
  WindowHandle window = kNoWindow;
  WindowHandle leftOpen = kNoWindow;
  bool opensTicket = true;
  int ticketAfterRounds = 1;  // rounds of events after the key until the ticket is there
  int closesAfterRounds = 1;  // rounds of events after a close request until the ticket goes
  std::function<void()> alsoOnEvents;

 private:
  // The tickets open, each with its close requests.
  QList<WindowHandle> tickets() const {
    QList<WindowHandle> out;
    for (WindowHandle h = 1; h < 10; ++h) {
      const RecordingDesktop::Window* w = fake.desktop->window(h);
      if (w && w->title == u"Trade (1)") out.append(h);
    }
    return out;
  }
  void platformEvents() {
    bool fresh = false;
    for (const WindowHandle t : tickets()) {
      if (fake.desktop->window(t)->closeRequests == 0) {
        fresh = true;
      } else if (++closing_[t] >= closesAfterRounds) {
        fake.desktop->removeWindow(t);
      }
    }
    const QStringList& trace = fake.desktop->trace();
    for (qsizetype i = trace.size() - 1; i >= 0; --i) {
      if (!trace[i].startsWith(u"keys ")) continue;
      const bool functionKey = trace[i].startsWith(u"keys \"{F", Qt::CaseInsensitive);
      keyRounds_ = functionKey ? keyRounds_ + 1 : 0;
      if (opensTicket && functionKey && !fresh && keyRounds_ >= ticketAfterRounds)
        fake.desktop->addWindow(QStringLiteral("Trade (1)"), {320, 210});
      break;
    }
    if (alsoOnEvents) alsoOnEvents();
  }
  QMap<WindowHandle, int> closing_;
  int keyRounds_ = 0;
};

class JTraderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  JTraderScene scene{dir.path()};
};

// The golden traces of golden/jtrader-*.trace: Web_keria and Web share the plain ones, TSServer
// and Invio the server ones, Form1 and MSServer the MetaStock ones; TSClient's have the heights
// 380 and 360 of its file and the size of the change typed without "{DEL}".
struct GoldenCase {
  JTraderWindow window;
  JTraderOrder order;
  const char* golden;
  int pausesMs;
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << jtraderProfile(c.window).window.toStdString()
      << (c.order == JTraderOrder::Buy ? " buy" : " sell");
}

class JTraderGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(JTraderGolden, EntersTheOrderAsItsWindowDoes) {
  const GoldenCase& c = GetParam();
  test::TempDir dir;
  JTraderScene scene(dir.path());
  scene.writeCoordinates("380,360\r\n");
  const DriverOutcome outcome = scene.order(c.window, c.order);
  EXPECT_TRUE(outcome.done) << outcome.failures.join(u'\n').toStdString();
  EXPECT_EQ(steps(scene.fake.desktop->trace()), goldenSteps(QString::fromLatin1(c.golden)));
  EXPECT_EQ(scene.fake.clock->sleptMs(), c.pausesMs);
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

using enum JTraderWindow;
constexpr JTraderOrder kBuy = JTraderOrder::Buy;
constexpr JTraderOrder kSell = JTraderOrder::Sell;

INSTANTIATE_TEST_SUITE_P(
    Windows, JTraderGolden,
    ::testing::Values(GoldenCase{Web_keria, kBuy, "jtrader-plain-buy", 400},
                      GoldenCase{Web_keria, kSell, "jtrader-plain-sell", 500},
                      GoldenCase{TSClient, kBuy, "jtrader-tsclient-buy", 400},
                      GoldenCase{TSClient, kSell, "jtrader-tsclient-sell", 400},
                      GoldenCase{Web, kBuy, "jtrader-plain-buy", 400},
                      GoldenCase{Web, kSell, "jtrader-plain-sell", 500},
                      GoldenCase{Vendolin3, kBuy, "jtrader-vendolin3-buy", 800},
                      GoldenCase{Vendolin3, kSell, "jtrader-vendolin3-sell", 800},
                      GoldenCase{TSServer, kBuy, "jtrader-server-buy", 600},
                      GoldenCase{TSServer, kSell, "jtrader-server-sell", 600},
                      GoldenCase{Invio, kBuy, "jtrader-server-buy", 600},
                      GoldenCase{Invio, kSell, "jtrader-server-sell", 600},
                      GoldenCase{Form1, kBuy, "jtrader-metastock-buy", 500},
                      GoldenCase{Form1, kSell, "jtrader-metastock-sell", 2400},
                      GoldenCase{MSServer, kBuy, "jtrader-metastock-buy", 500},
                      GoldenCase{MSServer, kSell, "jtrader-metastock-sell", 2400},
                      GoldenCase{Excel, kBuy, "jtrader-excel-buy", 900},
                      GoldenCase{Excel, kSell, "jtrader-excel-sell", 1000}),
    [](const auto& p) {
      return jtraderProfile(p.param.window).window.toStdString() +
             (p.param.order == JTraderOrder::Buy ? "_buy" : "_sell");
    });

struct RefusalCase {
  JTraderWindow window;
  const char* key;
  const char* coordinates;  // TSClient's file; nullptr: none
  const char* says;         // part of the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << jtraderProfile(c.window).window.toStdString() << " key \"" << c.key << "\" file "
      << (c.coordinates ? c.coordinates : "(none)");
}

class JTraderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JTraderRefusal, RefusesWithAMessageAndNoInputEvent) {
  const RefusalCase& c = GetParam();
  test::TempDir dir;
  JTraderScene scene(dir.path());
  if (c.coordinates) scene.writeCoordinates(c.coordinates);
  scene.inputs.simbolotoll = QString::fromUtf8(c.key);
  for (const JTraderOrder order : {JTraderOrder::Buy, JTraderOrder::Sell}) {
    scene.fake.desktop->clearTrace();
    scene.fake.dialogs->clear();
    EXPECT_FALSE(scene.order(c.window, order).done);
    EXPECT_TRUE(scene.fake.desktop->inputTrace().isEmpty())
        << scene.fake.desktop->trace().join(u'\n').toStdString();
    // Nothing was looked for either: the message is all the order did.
    EXPECT_EQ(scene.fake.desktop->trace().size(), 1);
    ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
    EXPECT_TRUE(scene.fake.dialogs->texts().first().contains(QString::fromUtf8(c.says)))
        << scene.fake.dialogs->texts().first().toStdString();
    EXPECT_EQ(scene.fake.clock->sleptMs() + scene.fake.clock->waitedMs(), 0);
  }
  EXPECT_EQ(scene.fake.desktop->window(scene.leftOpen)->closeRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, JTraderRefusal,
    ::testing::Values(
        // Only the function keys F1 to F24 are instrument keys, named whole.
        RefusalCase{Web_keria, "", nullptr, "tasto funzione di JTrader \"\" non è valido"},
        RefusalCase{Web_keria, "F0", nullptr, "\"F0\" non è valido"},
        RefusalCase{Web, "F25", nullptr, "\"F25\" non è valido"},
        RefusalCase{Vendolin3, "F02", nullptr, "\"F02\" non è valido"},
        RefusalCase{Invio, "F2 ", nullptr, "\"F2 \" non è valido"},
        RefusalCase{Form1, "DEL", nullptr, "\"DEL\" non è valido"},
        RefusalCase{Excel, "F1}{DEL", nullptr, "\"F1}{DEL\" non è valido"},
        RefusalCase{TSServer, "F2\n", nullptr, "non è valido: va indicato da F1 a F24"},
        // TSClient's heights come from its file, which must give both as numbers.
        RefusalCase{TSClient, "F2", nullptr, "manca o non si può leggere"},
        RefusalCase{TSClient, "F2", "375", "non ha tutti i 2 numeri"},
        RefusalCase{TSClient, "F2", "375,x", "contiene \"x\" al posto del numero 2"},
        RefusalCase{TSClient, "F13", "", "non ha tutti i 2 numeri"}),
    [](const auto& p) {
      return std::to_string(p.index) + '_' + jtraderProfile(p.param.window).window.toStdString() +
             '_' + test::nameFrom(p.param.key);
    });

TEST_F(JTraderTest, FunctionKeysArePressedWholeInAnyLetterCase) {
  for (const char* key : {"F1", "f12", "F24"}) {
    scene.inputs.simbolotoll = QString::fromLatin1(key);
    scene.fake.desktop->clearTrace();
    EXPECT_TRUE(scene.order(Excel, kBuy).done);
    EXPECT_TRUE(scene.fake.desktop->trace().contains(QStringLiteral("keys \"{%1}\" wait").arg(key)))
        << key;
  }
}

TEST_F(JTraderTest, WithoutWindow1NothingHappensButTheMessage) {
  scene.fake.desktop->removeWindow(scene.window);
  for (const JTraderWindow w : {Web_keria, TSClient, Form1, Excel}) {
    scene.writeCoordinates("375,355");
    scene.fake.desktop->clearTrace();
    scene.fake.dialogs->clear();
    EXPECT_FALSE(scene.order(w, kSell).done);
    EXPECT_TRUE(scene.fake.desktop->inputTrace().isEmpty());
    EXPECT_EQ(scene.fake.dialogs->texts(),
              QStringList({"Attenzione Finestra Window 1  non trovata !!!"}));
  }
  // Not even the ticket left open was asked to close.
  EXPECT_EQ(scene.fake.desktop->window(scene.leftOpen)->closeRequests, 0);
}

TEST_F(JTraderTest, ATicketThatDoesNotAppearIsNotTypedInto) {
  scene.opensTicket = false;  // the key opens nothing: JTrader has no key for the instrument
  for (const JTraderOrder order : {kBuy, kSell}) {
    for (const JTraderWindow w : {Web_keria, TSClient}) {
      scene.writeCoordinates("375,355");
      scene.fake.desktop->clearTrace();
      scene.fake.dialogs->clear();
      const qint64 waitedBefore = scene.fake.clock->waitedMs();
      const DriverOutcome outcome = scene.order(w, order);
      EXPECT_FALSE(outcome.done);
      // The ticket left open was closed, the key pressed, and then nothing more.
      const QStringList input = scene.fake.desktop->inputTrace();
      ASSERT_FALSE(input.isEmpty());
      EXPECT_EQ(input.last(), QStringLiteral("keys \"{F2}\" wait"));
      // The message says what was done and that the ticket's button was not pressed.
      const QString button = order == kBuy ? QStringLiteral("pulsante di acquisto (170,375)")
                                           : QStringLiteral("secondo clic di vendita (170,375)");
      EXPECT_EQ(scene.fake.dialogs->texts(),
                QStringList({QStringLiteral("Attenzione Finestra Trade (1)  non trovata !!!\n\n") +
                             stoppedRunMessage(
                                 std::nullopt, {},
                                 {{"finestra \"Window 1\": clic su punto 160,20 (per dargli la "
                                   "tastiera)",
                                   "tasto {F2}"},
                                  QStringLiteral("finestra \"Trade (1)\": ") + button,
                                  false})}));
      EXPECT_EQ(outcome.onPlatform.size(), 2);
      // It was waited for, the three seconds of an empty setting.
      EXPECT_GE(scene.fake.clock->waitedMs() - waitedBefore, 3000);
    }
  }
}

// JTrader opens the ticket at its own pace: the driver waits for it while events run, and a
// ticket left open that is slow to close is not the fresh one: nothing goes into it.
TEST_F(JTraderTest, ALateTicketIsWaitedForAndOneSlowToCloseIsNotTypedInto) {
  struct Case {
    int ticketAfterRounds;
    int closesAfterRounds;
    int waitedMs;  // while events ran, beyond the order's own pauses
  };
  for (const Case& c : {Case{1, 1, 0}, Case{12, 1, 220}, Case{6, 30, 100}}) {
    test::TempDir root;
    JTraderScene late(root.path());
    late.ticketAfterRounds = c.ticketAfterRounds;
    late.closesAfterRounds = c.closesAfterRounds;
    const DriverOutcome outcome = late.order(Web, kSell);
    const std::string what = std::to_string(c.ticketAfterRounds) + " rounds";
    EXPECT_TRUE(outcome.done) << what;
    EXPECT_EQ(late.fake.clock->sleptMs(), 500) << what;
    EXPECT_EQ(late.fake.clock->waitedMs(), c.waitedMs) << what;
    EXPECT_TRUE(late.fake.dialogs->shown().isEmpty()) << what;
    // The quantity and both clicks went to the ticket the key opened, none to the old one.
    const QStringList input = late.fake.desktop->inputTrace();
    EXPECT_EQ(input.mid(input.indexOf(QStringLiteral("keys \"{F2}\" wait"))),
              QStringList({"keys \"{F2}\" wait", "keys \"{DEL}\"", "keys \"4\"", "raise 3",
                           "move 664,565", "click", "move 490,585", "click"}))
        << what;
    const QStringList trace = late.fake.desktop->trace();
    EXPECT_LT(trace.indexOf(QStringLiteral("find \"Trade (1)\" -> 3")),
              trace.indexOf(QStringLiteral("keys \"{DEL}\"")))
        << what;
  }
}

TEST_F(JTraderTest, NoTicketOpenNothingIsPosted) {
  scene.fake.desktop->removeWindow(scene.leftOpen);
  const DriverOutcome outcome = scene.order(Form1, kSell);
  EXPECT_TRUE(outcome.done);
  for (const QString& line : scene.fake.desktop->trace())
    EXPECT_FALSE(line.startsWith(u"close")) << line.toStdString();
  // Without a close request there is no pause after one.
  EXPECT_EQ(scene.fake.clock->sleptMs(), 1400);
}

TEST_F(JTraderTest, TheQuantityIsTypedAsItStands) {
  struct Case {
    OrderValue contratti;
    const char* typed;
  };
  for (const Case& c : {Case{0.0, "0"}, Case{QStringLiteral("0"), "0"},
                        Case{QStringLiteral(" 12 "), " 12 "}, Case{QString(), ""}}) {
    scene.inputs.contratti = c.contratti;
    scene.fake.desktop->clearTrace();
    EXPECT_TRUE(scene.order(Web, kBuy).done);
    const QStringList input = scene.fake.desktop->inputTrace();
    EXPECT_TRUE(input.contains(QStringLiteral("keys \"%1\"").arg(c.typed))) << c.typed;
    EXPECT_EQ(input.mid(input.size() - 2), QStringList({"move 490,585", "click"}));
  }
}

TEST_F(JTraderTest, TheBuyPressesAsSoonAsTheCursorIsOnItsPoint) {
  // The ticket's origin is taken, events run (after TSClient's pause), and the press follows
  // the cursor's move with nothing between them.
  struct Case {
    JTraderWindow window;
    QStringList tail;
  };
  for (const Case& c :
       {Case{Web, {"origin 3 -> 320,210", "events", "move 490,585", "click", "events"}},
        Case{TSClient,
             {"origin 3 -> 320,210", "sleep 100", "events", "move 490,585", "click", "events"}}}) {
    test::TempDir root;
    JTraderScene fresh(root.path());
    fresh.writeCoordinates("375,355");
    EXPECT_TRUE(fresh.order(c.window, kBuy).done);
    const QStringList trace = fresh.fake.desktop->trace();
    EXPECT_EQ(trace.mid(trace.size() - c.tail.size()), c.tail) << trace.join(u'\n').toStdString();
  }
}

TEST_F(JTraderTest, TSClientReadsItsFileAtEveryOrder) {
  scene.writeCoordinates("375\n355\n999");
  EXPECT_TRUE(scene.order(TSClient, kBuy).done);
  EXPECT_EQ(scene.fake.desktop->inputTrace().mid(scene.fake.desktop->inputTrace().size() - 2),
            QStringList({"move 490,585", "click"}));
  scene.writeCoordinates("380,360");
  scene.fake.desktop->clearTrace();
  EXPECT_TRUE(scene.order(TSClient, kSell).done);
  EXPECT_EQ(scene.fake.desktop->inputTrace().mid(scene.fake.desktop->inputTrace().size() - 4),
            QStringList({"move 664,570", "click", "move 490,590", "click"}));
}

TEST_F(JTraderTest, AnOrderAskedForDuringAnotherWaitsForIt) {
  std::optional<bool> asked;
  std::optional<DriverOutcome> later;
  scene.alsoOnEvents = [&] {
    if (asked) return;
    // A handler that runs inside the sell asks for a buy.
    OrderInputs buy = scene.inputs;
    buy.contratti = 9.0;
    asked = runJTrader(*scene.fake.services, jtraderProfile(Web), kBuy, buy,
                       [&](const DriverOutcome& o) { later = o; });
  };
  EXPECT_TRUE(scene.order(Web_keria, kSell).done);
  ASSERT_TRUE(asked);
  EXPECT_FALSE(*asked);  // not run yet
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->done);
  // The buy starts once the sell has clicked its last point: it closes the sell's ticket.
  const QStringList input = scene.fake.desktop->inputTrace();
  const qsizetype sellEnded = input.indexOf(QStringLiteral("move 490,585")) + 2;
  EXPECT_EQ(input.mid(sellEnded), QStringList({"close 3", "raise 1", "show 1", "move 170,60",
                                               "click", "keys \"{F2}\" wait", "keys \"{DEL}\"",
                                               "keys \"9\"", "raise 4", "move 490,585", "click"}));
}

TEST_F(JTraderTest, AQuantityThatDidNotGoInNeverSendsTheOrder) {
  for (const JTraderOrder order : {kSell, kBuy}) {
    test::TempDir root;
    JTraderScene fresh(root.path());
    // Once the key has opened the ticket, a box of another program takes the keyboard, and the
    // ticket will not be activated: the keys typed after it have no way into the ticket. The
    // order ends at the first of them, and nothing more is typed or clicked.
    fresh.alsoOnEvents = [&fresh] {
      RecordingDesktop& d = *fresh.fake.desktop;
      const WindowHandle ticket = d.findWindow(QStringLiteral("Trade (1)"));
      if (ticket == kNoWindow || ticket == fresh.leftOpen || d.window(ticket)->refusesActivation)
        return;
      d.refuseActivation(ticket);
      d.addCover(QStringLiteral("Attenzione"), QRect(0, 0, 100, 100));
    };
    const DriverOutcome outcome = fresh.order(Web_keria, order);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.failures, QStringList({"keys elsewhere {DEL}"}));
    const QStringList input = fresh.fake.desktop->inputTrace();
    const QStringList afterKey = input.mid(input.indexOf(QStringLiteral("keys \"{F2}\" wait")) + 1);
    EXPECT_EQ(afterKey, QStringList({"raise 3 -> refused"})) << input.join(u'\n').toStdString();
  }
}

}  // namespace
}  // namespace vendolin
