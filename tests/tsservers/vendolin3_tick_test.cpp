// The position publisher's change steps on the doubles of the services, the table read through
// unixODBC with SQLite's driver: which changes sound, ask, execute and log, on which platform
// and with which values, and one change end to end on a private X server.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "drivers/driverqueue.h"
#include "platform/clock.h"
#include "platform/inet.h"
#include "receivers/dispatchhost.h"
#include "support/eventwait.h"
#include "support/fixturewindow.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/xserver.h"
#include "tradestationwindow.h"
#include "tsservers/positionorder.h"
#include "tsservers/vendolin3.h"

namespace vendolin::tsservers {
namespace {

using receivers::test::kSRunnerTitle;
using receivers::test::RecordedPlatforms;
using test::TempDir;

const QString kBuyLine = QStringLiteral("Eseguito 2026/12/14 10.30.05    Trend  BUY 1");
const QString kSellLine = QStringLiteral("Eseguito 2026/12/14 10.30.05  Trend  SELL -1");

// ---- The executed line and the list's lines, as plain functions ----

struct ExecutedCase {
  const char* name;
  double variazione;
  const char* locale;
  QString line;
};

class ExecutedLine : public ::testing::TestWithParam<ExecutedCase> {};

// Four blanks after the time of a buy, two after a sell's; the change as the system writes it.
TEST_P(ExecutedLine, IsMadeOfItsPieces) {
  const ExecutedCase& c = GetParam();
  EXPECT_EQ(
      rigaeseguito(QStringLiteral("2026/12/14"), QStringLiteral("9.05.03"), QStringLiteral("Trend"),
                   c.variazione, QLocale(QString::fromLatin1(c.locale))),
      c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExecutedLine,
    ::testing::Values(
        ExecutedCase{"buy", 1, "C", QStringLiteral("Eseguito 2026/12/14 9.05.03    Trend  BUY 1")},
        ExecutedCase{"sell_of_a_reversal", -2, "C",
                     QStringLiteral("Eseguito 2026/12/14 9.05.03  Trend  SELL -2")},
        ExecutedCase{"half_a_contract", 0.5, "it_IT",
                     QStringLiteral("Eseguito 2026/12/14 9.05.03    Trend  BUY 0,5")}),
    test::ByName());

TEST(ExecutedLineText, KeepsToOneRecord) {
  EXPECT_EQ(rigaeseguito(QStringLiteral("2026/12/14"), QStringLiteral("9.05.03"),
                         QStringLiteral("Tr\"end\r\nX"), -1, QLocale::c()),
            QStringLiteral("Eseguito 2026/12/14 9.05.03  TrendX  SELL -1"));
}

TEST(OrderLines, SayTheRowAndWhy) {
  EXPECT_EQ(orderNotExecutedLine(QStringLiteral("10.30.05"), 3, QStringLiteral("100% %1 fermo")),
            QStringLiteral("10.30.05 Riga 3: ordine non eseguito: 100% %1 fermo"));
  EXPECT_EQ(openingPositionLine(QStringLiteral("10.30.05"), 3),
            QStringLiteral("10.30.05 Riga 3: posizione già aperta all'apertura della tabella, "
                           "ordine non eseguito"));
}

// ---- The window ----

// The publisher with row 1 watching the strategy Trend on ES, one contract a unit, its Block
// "FIB", no Delay and a `ritardo` of 3; the platforms' windows on the recording desktop.
class Vendolin3Tick : public TradeStationWindowTest<Vendolin3> {
 protected:
  Vendolin3Tick() : TradeStationWindowTest(kVendolin3Config) {}

  static PositionConfigValues config(const QString& platform) {
    PositionConfigValues v =
        designConfig(platform, QStringLiteral("3"), QStringLiteral("01"), QStringLiteral("1"));
    v.rows[1].Text1a = QStringLiteral("ES");
    v.rows[1].sistema = QStringLiteral("Trend");
    v.rows[1].simbolotol = QStringLiteral("FIB");
    return v;
  }

  // The window loaded on `v`, "Esecuzione automatica" and row 1's Exe ticked as given, and its
  // first scan run on the table as it stands: the positions the strategies hold already.
  void openWith(const PositionConfigValues& v, bool execute = true, bool exe = true) {
    writeConfig(v);
    open();
    ASSERT_TRUE(loaded);
    w->esegui->setChecked(execute);
    w->rows.sendsms[1]->setChecked(exe);
    tick();
    reset();
  }
  // What the doubles noted so far forgotten.
  void reset() {
    fake.dialogs->clear();
    fake.sound->played.clear();
    fake.sound->beeps = 0;
    fake.shell->started.clear();
    fake.desktop->clearTrace();
    w->List1->clear();
  }

  QStringList records(const char* windowsPath) const {
    const QString path = local(windowsPath);
    QStringList lines;
    if (!QFile::exists(path)) return lines;
    RecordReader reader(fromCp1252(TempDir::read(path)));
    while (std::optional<QStringList> record = reader.nextRecord())
      lines.append(record->join(u','));
    return lines;
  }
  QStringList executed() const { return records(kExecutedLog); }
  QStringList started() const {
    QStringList out;
    for (const auto& s : fake.shell->started) out.append(s.commandLine);
    return out;
  }
  QStringList list() const {
    QStringList lines;
    for (int k = 0; k < w->List1->count(); ++k) lines.append(w->List1->item(k)->text());
    return lines;
  }
  // The lines of the list that are no lines of a change.
  QStringList told() const { return list().filter(QRegularExpression(QStringLiteral("^10\\."))); }
  // The milliseconds the steps slept before the first step on a window.
  qint64 sleptBeforeFirstWindow() const {
    qint64 slept = 0;
    for (const QString& line : fake.desktop->trace()) {
      if (line.startsWith(u"find ")) break;
      if (line.startsWith(u"sleep ") || line.startsWith(u"wait "))
        slept += line.section(u' ', 1, 1).toLongLong();
    }
    return slept;
  }
  const QString buySound() const { return local(kBuySound); }
};

// ---- Which changes sound, ask and execute ----

struct DecisionCase {
  bool execute;  // "Esecuzione automatica"
  bool exe;      // the row's Exe
  bool confirm;  // "Conferma ordine"
  bool yes;      // the answer, when asked
  bool buy;      // the change's sign
  std::string name;
};

std::vector<DecisionCase> decisionCases() {
  std::vector<DecisionCase> out;
  for (bool execute : {false, true})
    for (bool exe : {false, true})
      for (bool confirm : {false, true})
        for (bool yes : {false, true})
          for (bool buy : {true, false})
            out.push_back({execute, exe, confirm, yes, buy,
                           std::string(execute ? "esegui" : "noesegui") +
                               (exe ? "_exe" : "_noexe") + (confirm ? "_conferma" : "_noconferma") +
                               (yes ? "_si" : "_no") + (buy ? "_buy" : "_sell")});
  return out;
}

class Decisions : public Vendolin3Tick, public ::testing::WithParamInterface<DecisionCase> {};

// Every change beeps; with "Esecuzione automatica" ticked the buy sound plays (a sell's too);
// the question comes only when the row may execute and "Conferma ordine" is ticked; the order
// goes when the row may execute and nobody said No: its macro line starts and the executed
// line follows.
TEST_P(Decisions, SoundsQuestionOrderAndExecutedLine) {
  const DecisionCase& c = GetParam();
  if (!c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  openWith(config(QStringLiteral("QuickTrade")), c.execute, c.exe);
  w->conferma->setChecked(c.confirm);
  fake.dialogs->answerYesNo(c.yes ? kAnswerYes : kAnswerNo);
  if (c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  else
    table->clear();
  tick();

  const bool asked = c.execute && c.exe && c.confirm;
  const bool goes = c.execute && c.exe && (!c.confirm || c.yes);
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.sound->played, c.execute ? QStringList{buySound()} : QStringList());
  EXPECT_EQ(fake.dialogs->texts(),
            asked ? QStringList{QStringLiteral("Eseguo l'ordine ?")} : QStringList());
  EXPECT_EQ(w->scelta, asked && !c.yes ? u"7" : u"6");
  if (goes) {
    ASSERT_EQ(started().size(), 1);
    EXPECT_EQ(started()[0],
              QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\QuickTrade\\") +
                  (c.buy ? QStringLiteral("QTSB_S.mxe") : QStringLiteral("QTSS_S.mxe")) +
                  QStringLiteral(" /EN /VN2:1 /VT2:vendolinc /VT3:FIB"));
    EXPECT_EQ(fake.shell->started[0].style, WindowStyle::MinimizedFocus);
    EXPECT_EQ(executed(), QStringList{c.buy ? kBuyLine : kSellLine});
  } else {
    EXPECT_EQ(started(), QStringList());
    EXPECT_EQ(executed(), QStringList());
  }
  // Listed and logged whatever happened.
  EXPECT_EQ(list().size(), 2);
  EXPECT_EQ(records(kReceivedLog).size(), c.buy ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(Table, Decisions, ::testing::ValuesIn(decisionCases()), test::ByName());

// ---- What comes first: the order or the window's showing of the change ----

struct ShowOrderCase {
  const char* name;
  const char* platform;
  bool buy;
  const char* delay;  // the row's Delay
  bool confirm;       // "Conferma ordine", answered Yes
  QStringList trace;  // "start" a macro player, "keys" a driver's typing, "list" a line listed
};

class ShowOrder : public Vendolin3Tick, public ::testing::WithParamInterface<ShowOrderCase> {};

// An order that goes at once is started before the change's beep, lines and sound; a driver's
// run is sounded before it and listed after it. An order that waits (a buy's Delay, the
// question) comes after them, as the change shows what is asked. A sell has no Delay to wait.
TEST_P(ShowOrder, AnOrderAtOnceStartsBeforeTheChangeIsShown) {
  const ShowOrderCase& c = GetParam();
  const RecordedPlatforms platforms(fake);
  if (!c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  PositionConfigValues v = config(QString::fromLatin1(c.platform));
  v.ritardo = QStringLiteral("0");
  v.rows[1].delay = QString::fromLatin1(c.delay);
  if (c.platform == std::string("Jtrader")) v.rows[1].simbolotol = QStringLiteral("F2");
  openWith(v);
  w->conferma->setChecked(c.confirm);
  fake.dialogs->answerYesNo(kAnswerYes);
  fake.traceSoundsAndStarts();
  test::RecordingDesktop* desktop = fake.desktop;
  QObject::connect(w->List1->model(), &QAbstractItemModel::rowsInserted, w.get(),
                   [desktop] { desktop->note(QStringLiteral("list")); });
  if (c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  else
    table->clear();
  tick();

  QStringList trace;
  for (const QString& line : fake.desktop->trace()) {
    const QString step = line.section(u' ', 0, 0);
    if (step != u"beep" && step != u"play" && step != u"start" && step != u"keys" &&
        step != u"list")
      continue;
    if (step == u"keys" && !trace.isEmpty() && trace.last() == u"keys") continue;
    trace.append(step);
  }
  EXPECT_EQ(trace, c.trace);
  EXPECT_EQ(list().size(), 2);
  EXPECT_EQ(told(), QStringList());
  EXPECT_EQ(executed().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ShowOrder,
    ::testing::Values(
        ShowOrderCase{"MacroAtOnce", "QuickTrade", true, "0", false,
                      {"start", "beep", "list", "list", "play"}},
        ShowOrderCase{"MacroAfterADelay", "QuickTrade", true, "1", false,
                      {"beep", "list", "list", "play", "start"}},
        ShowOrderCase{"MacroAfterTheQuestion", "QuickTrade", true, "0", true,
                      {"beep", "list", "list", "play", "start"}},
        ShowOrderCase{"ASellIsNeverDelayed", "QuickTrade", false, "1", false,
                      {"start", "beep", "list", "list", "play"}},
        ShowOrderCase{"JTraderAtOnce", "Jtrader", true, "0", false,
                      {"beep", "play", "keys", "list", "list"}}),
    test::ByName());

// A macro player that cannot start is told in the list after the change's lines, though the
// start came first; nothing is logged as executed.
TEST_F(Vendolin3Tick, AStartThatFailsIsToldAfterTheChangesLines) {
  openWith(config(QStringLiteral("QuickTrade")));
  fake.shell->succeed = false;
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  const QStringList lines = list();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_FALSE(lines[0].startsWith(QStringLiteral("10.30.05 ")));
  EXPECT_FALSE(lines[1].startsWith(QStringLiteral("10.30.05 ")));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("10.30.05 Riga 1: ordine non eseguito: ")));
  EXPECT_EQ(executed(), QStringList());
}

// The received log cannot be written (a folder in its place) and two rows change at once:
// the failure is told in the list and in a notice that nobody answers, which holds no tick:
// both orders are handed over within one tick of the commit.
TEST_F(Vendolin3Tick, AnUnwritableLogHoldsNoOrder) {
  PositionConfigValues v = config(QStringLiteral("QuickTrade"));
  v.ritardo = QStringLiteral("0");
  v.rows[2].Text1a = QStringLiteral("NQ");
  v.rows[2].sistema = QStringLiteral("Swing");
  v.rows[2].simbolotol = QStringLiteral("NQ");
  writeConfig(v);
  open();
  ASSERT_TRUE(loaded);
  w->esegui->setChecked(true);
  w->rows.sendsms[1]->setChecked(true);
  w->rows.sendsms[2]->setChecked(true);
  tick();
  reset();
  ASSERT_TRUE(QFile::remove(local(kReceivedLog)));
  ASSERT_TRUE(QDir().mkpath(local(kReceivedLog)));
  fake.dialogs->holdBoxes(20000);
  w->Timer3->start();
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000, QStringLiteral("Short 1"));
  // Both orders go in the first tick after the commit.
  test::TimeoutCount ticks(w->Timer3);
  QList<int> startedInTick;
  fake.shell->observer = [&](const QString&) { startedInTick.append(ticks.count()); };
  ASSERT_TRUE(test::runEventsUntil([&] { return started().size() == 2; }, 10000))
      << list().join(u'\n').toStdString();
  EXPECT_EQ(startedInTick, (QList<int>{0, 0}));
  EXPECT_TRUE(started()[0].contains(QStringLiteral("QTSB_S.mxe")));
  EXPECT_TRUE(started()[1].contains(QStringLiteral("QTSS_S.mxe")));
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].startsWith(QStringLiteral(
      "Impossibile scrivere nel file c:\\vendolin\\vendolin_segnali_ricevuti.txt (")));
  EXPECT_EQ(list().filter(QStringLiteral("  Impossibile scrivere nel file")).size(), 1);
  ASSERT_EQ(executed().size(), 2);
  EXPECT_EQ(executed()[0], kBuyLine);
  EXPECT_TRUE(executed()[1].endsWith(QStringLiteral("  Swing  SELL -1")));
}

// ---- What each order carries ----

// A reversal from 1 to Short 1 with one contract a unit: a sell of 2, whose line ends with
// "SELL -2"; `inverti` and `apri` choose GlobalFX's reversal macro.
TEST_F(Vendolin3Tick, AReversalSellsTwoWithTheGlobalFxFlags) {
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  PositionConfigValues v = config(QStringLiteral("GlobalFX"));
  v.rows[1].simbolotol = QStringLiteral("EURUSD");
  openWith(v);
  table->setPosition(QStringLiteral("Trend"), QStringLiteral("Short 1"));
  tick();
  EXPECT_EQ(started(), QStringList{QStringLiteral(
                           "c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\GFX\\GFX_I.mxe /EN /VN2:2 "
                           "/VT2:vendolinc /VT3:EURUSD")});
  EXPECT_EQ(w->contratti, 2);
  EXPECT_EQ(w->macroLines.inverti, 1);
  EXPECT_EQ(w->macroLines.apri, 1);
  EXPECT_EQ(w->macroLines.chiudi, 0);
  EXPECT_EQ(executed(),
            QStringList{QStringLiteral("Eseguito 2026/12/14 10.30.05  Trend  SELL -2")});
}

// An empty Block takes the builder without symbol.
TEST_F(Vendolin3Tick, AnEmptyBlockBuildsTheLinesWithoutSymbol) {
  PositionConfigValues v = config(QStringLiteral("QuickTrade"));
  v.rows[1].simbolotol.clear();
  openWith(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  EXPECT_EQ(started(),
            QStringList{QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\"
                                       "QuickTrade\\QTSB.mxe /EN /VN2:1 /VT2:vendolinc")});
}

struct PlatformCase {
  const char* name;
  const char* platform;
  bool buy;
  qint64 delayedMs;  // slept before the first step on a window
  qint64 heldMs;     // the whole tick
  QStringList typed;
};

class PlatformOrders : public Vendolin3Tick, public ::testing::WithParamInterface<PlatformCase> {};

// A buy waits the row's Delay (5), then the driver types the size of the change into the
// platform, then `ritardo` (8) is waited; a sell has no Delay. JTrader gets the row's function
// key from its Block; Strategy Runner's order window is the Block's title. The executed line is
// written once the driver has gone, and nothing is started.
TEST_P(PlatformOrders, DelayDriverRitardo) {
  const PlatformCase& c = GetParam();
  const RecordedPlatforms platforms(fake);
  if (!c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  PositionConfigValues v = config(QString::fromLatin1(c.platform));
  v.ritardo = QStringLiteral("8");
  v.rows[1].delay = QStringLiteral("5");
  v.rows[1].simbolotol =
      c.platform == std::string("Jtrader") ? QStringLiteral("F2") : kSRunnerTitle;
  openWith(v);
  if (c.buy)
    table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  else
    table->clear();
  const qint64 start = fake.clock->monotonicMs();
  tick();
  const qint64 held = fake.clock->monotonicMs() - start;
  EXPECT_EQ(sleptBeforeFirstWindow(), c.delayedMs);
  EXPECT_GE(held, c.heldMs);
  EXPECT_LT(held, c.heldMs + 3000);  // the drivers' own pauses
  EXPECT_EQ(fake.desktop->typed(), c.typed);
  EXPECT_EQ(started(), QStringList());
  ASSERT_EQ(executed().size(), 1);
  EXPECT_TRUE(executed()[0].endsWith(c.buy ? QStringLiteral("    Trend  BUY 1")
                                           : QStringLiteral("  Trend  SELL -1")))
      << executed()[0].toStdString();
  EXPECT_EQ(told(), QStringList());
  EXPECT_EQ(fake.dialogs->texts(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlatformOrders,
    ::testing::Values(PlatformCase{"jtrader_buy", "Jtrader", true, 5000, 13000, {"{F2}", "1"}},
                      PlatformCase{"jtrader_sell", "Jtrader", false, 0, 8000, {"{F2}", "1"}},
                      PlatformCase{"srunner_buy", "Strategy Runner", true, 5000, 13000, {"1"}},
                      PlatformCase{"srunner_sell", "Strategy Runner", false, 0, 8000, {"1"}}),
    test::ByName());

// Orders that cannot go are said in the list with why, and logged as executed nowhere: a
// platform without macros starts nothing, a platform window that is not there gets no click.
struct RefusalCase {
  const char* name;
  const char* platform;
  QString reason;
  QStringList boxes;
};

class Refusals : public Vendolin3Tick, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreListedWithTheirReason) {
  const RefusalCase& c = GetParam();
  dir.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"), "10,1,20,2,30,3\r\n");
  PositionConfigValues v = config(QString::fromLatin1(c.platform));
  v.rows[1].simbolotol = QStringLiteral("F2");
  openWith(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  EXPECT_EQ(told(),
            QStringList{QStringLiteral("10.30.05 Riga 1: ordine non eseguito: ") + c.reason});
  EXPECT_EQ(started(), QStringList());
  EXPECT_EQ(executed(), QStringList());
  EXPECT_TRUE(
      fake.desktop->inputTrace().filter(QRegularExpression("^(move|click|keys)")).isEmpty());
  EXPECT_EQ(fake.dialogs->texts(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        RefusalCase{"no_macros",
                    "Visualtrader",
                    QStringLiteral("Nessuna macro per la piattaforma \"Visualtrader\""),
                    {}},
        RefusalCase{"jtrader_missing",
                    "Jtrader",
                    QStringLiteral("finestra \"Window 1\" non trovata"),
                    {QStringLiteral("Attenzione Finestra Window 1  non trovata !!!")}},
        RefusalCase{"srunner_missing",
                    "Strategy Runner",
                    QStringLiteral("finestra \"F2\" non trovata"),
                    {}}),
    test::ByName());

// A window of another program that stays on top lies over the Strategy Runner window's Buy
// button: the order's click there is never sent, and the order is no executed order: the list
// says which click lay under another window and what had been done, and the executed log says
// the order did not finish.
TEST_F(Vendolin3Tick, AClickUnderAnotherWindowIsNoExecutedOrder) {
  dir.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"), "10,1,20,2,30,3\r\n");
  fake.desktop->addWindow(QStringLiteral("ES 03-27"), {100, 50});
  // The Buy button is the file's second point, 24 pixels higher: 120,28 on the screen.
  fake.desktop->addCover(QStringLiteral("Attenzione"), QRect(115, 25, 10, 10), true);
  PositionConfigValues v = config(QStringLiteral("Strategy Runner"));
  v.rows[1].simbolotol = QStringLiteral("ES 03-27");
  openWith(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  ASSERT_EQ(told().size(), 1) << list().join(u'\n').toStdString();
  const QString why = QStringLiteral(
      "finestra \"ES 03-27\": clic del mouse su pulsante Buy (coppia 2) nel punto 120,28, "
      "coperto da un'altra finestra; già fatto sulla piattaforma: finestra \"ES 03-27\": clic "
      "su campo quantità (coppia 1), tasti {DEL} e {BACKSPACE} (10), scritto \"1\"; non "
      "premuto: pulsante Buy (coppia 2)");
  EXPECT_TRUE(told()[0].endsWith(QStringLiteral(" Riga 1: ordine non eseguito: ") + why))
      << told()[0].toStdString();
  ASSERT_EQ(executed().size(), 1);
  EXPECT_TRUE(executed()[0].startsWith(QStringLiteral("NON COMPLETATO 2026/12/14 ")));
  EXPECT_TRUE(
      executed()[0].endsWith(QStringLiteral("    Trend  BUY 1: ") + QString(why).remove(u'"')))
      << executed()[0].toStdString();
  EXPECT_EQ(fake.desktop->typed(), QStringList({"1"}));  // the quantity went in; the Buy did not
}

// ---- The first scan, SMS, waits ----

// The first scan after the table was opened finds the positions already held: listed, logged
// and published, but neither executed nor sent by SMS; the list says why nothing was executed.
// A row watched from a later tick executes its first change.
TEST_F(Vendolin3Tick, TheFirstScanIsABaselineAndALaterRowExecutes) {
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000, QStringLiteral("Short 2"));
  writeConfig(config(QStringLiteral("QuickTrade")));
  open();
  w->esegui->setChecked(true);
  w->inviasms->setChecked(true);
  w->rows.sendsms[1]->setChecked(true);
  w->rows.sendsms[2]->setChecked(true);
  reset();
  tick();
  EXPECT_EQ(list(),
            (QStringList{QStringLiteral("01 A 10.30.05    BUY 1   (4500)"),
                         QStringLiteral("01 A 10.30.05   Posizione attuale 1 LONG   (4500)"),
                         QStringLiteral("10.30.05 Riga 1: posizione già aperta "
                                        "all'apertura della tabella, ordine non eseguito")}));
  EXPECT_EQ(records(kReceivedLog).size(), 2);
  EXPECT_EQ(started(), QStringList());
  EXPECT_EQ(executed(), QStringList());
  EXPECT_EQ(fake.sound->played, QStringList());
  EXPECT_TRUE(w->Mex.isEmpty());  // no SMS was tried

  // Row 2 is filled in: its strategy's position is its first change, and it executes.
  reset();
  w->rows.Text1a[2]->setText(QStringLiteral("NQ"));
  w->rows.sistema[2]->setText(QStringLiteral("Swing"));
  tick();
  EXPECT_EQ(started().size(), 1);
  // Row 2 has no Block: the builder without symbol.
  EXPECT_EQ(started().value(0), QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\"
                                               "QuickTrade\\QTSS.mxe /EN /VN2:2 /VT2:vendolinc"));
  EXPECT_EQ(executed(),
            QStringList{QStringLiteral("Eseguito 2026/12/14 10.30.05  Swing  SELL -2")});
  EXPECT_TRUE(w->Mex.startsWith(u"02 A 2026/12/14 10.30.05     (17000)   SELL  -2  02 A "));
}

// "Notifica via SMS" and the row's Exe send each change to the phone list, the signal line and
// the position line in one text; either unticked sends nothing.
TEST_F(Vendolin3Tick, ChangesGoBySmsWhenTheWindowAndTheRowSaySo) {
  TempDir gatewaySite;
  TempDir logs;
  const auto gateway = test::serveSmsGateway(fake.services->settings, gatewaySite.path(),
                                             logs.file(QStringLiteral("gateway.jsonl")));
  ASSERT_TRUE(gateway);
  dir.write(QStringLiteral("drive_c/vendolin/numeri.txt"), "\"3331234567\"\r\n");
  openWith(config(QStringLiteral("QuickTrade")), false, true);
  w->inviasms->setChecked(true);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  EXPECT_EQ(w->Mex, QStringLiteral("01 A 2026/12/14 10.30.05     (4500)   BUY  1  "
                                   "01 A 2026/12/14 10.30.05   Posizione attuale    (4500)   1 "
                                   "LONG"));
  const QList<test::FtpReceived> sent =
      test::ftpReceived(logs.file(QStringLiteral("gateway.jsonl")));
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].data.contains(w->Mex.toLatin1()));
  EXPECT_EQ(told(), QStringList{QStringLiteral("10.30.05  SMS Inviato a +393331234567")});

  for (const auto& [inviasms, exe] : {std::pair{true, false}, std::pair{false, true}}) {
    w->inviasms->setChecked(inviasms);
    w->rows.sendsms[1]->setChecked(exe);
    table->setPosition(QStringLiteral("Trend"),
                       inviasms ? QStringLiteral("Long 2") : QStringLiteral("Long 3"));
    tick();
  }
  EXPECT_EQ(test::ftpReceived(logs.file(QStringLiteral("gateway.jsonl"))).size(), 2);
}

// An order handed over is logged as executed even when the window closes while `ritardo` is
// waited afterwards.
TEST_F(Vendolin3Tick, TheExecutedLineOutlivesTheWindow) {
  openWith(config(QStringLiteral("QuickTrade")));
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  fake.desktop->setOnEvents([this] {
    if (!fake.shell->started.isEmpty() && w) w.reset();
  });
  w->Timer3_Timer();
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(executed(), QStringList{kBuyLine});
}

// A change found while another driver run of the program is going on waits for it: the tick
// goes on, and the order is driven and logged once that run has ended.
TEST_F(Vendolin3Tick, AnOrderWaitingForAnotherDriverRunIsLoggedWhenItHasRun) {
  const RecordedPlatforms platforms(fake);
  PositionConfigValues v = config(QStringLiteral("Jtrader"));
  v.rows[1].simbolotol = QStringLiteral("F2");
  openWith(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  bool loggedDuringTheOtherRun = true;
  DriverQueue::of(*fake.services).run(OrderInputs{}, [&](DriverContext&) {
    tick();
    loggedDuringTheOtherRun = !executed().isEmpty();
    return true;
  });
  EXPECT_FALSE(loggedDuringTheOtherRun);
  ASSERT_EQ(executed().size(), 1);
  EXPECT_TRUE(executed()[0].startsWith(u"Eseguito 2026/12/14 10.30."))
      << executed()[0].toStdString();
  EXPECT_TRUE(executed()[0].endsWith(u"    Trend  BUY 1")) << executed()[0].toStdString();
  EXPECT_EQ(fake.desktop->typed(), (QStringList{"{F2}", "1"}));
}

// `pubblicaposizioni`, which nothing calls, never reaches its 30th call: with a row holding a
// position it could publish, it lists, writes, uploads and tells nothing however often it is
// called.
TEST_F(Vendolin3Tick, PubblicaposizioniNeverPublishes) {
  openWith(config(QStringLiteral("QuickTrade")));
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  reset();
  const auto files = [this] {
    QStringList out;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      out.append(path + u' ' + QString::number(QFileInfo(path).size()));
    }
    out.sort();
    return out;
  };
  const QStringList before = files();
  for (int k = 0; k < 100; ++k) w->pubblicaposizioni();
  EXPECT_EQ(files(), before);
  EXPECT_EQ(w->List1->count(), 0);
  EXPECT_FALSE(w->Inet1->StillExecuting());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.sound->played.isEmpty());
}

// ---- End to end ----

// The system's pace, at a time of day within the rows' trading hours whenever the test runs:
// 10.30.05 on 14/12/2026 when it is made.
class MorningClock final : public Clock {
 public:
  QDateTime now() const override {
    return QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)).addMSecs(system_.monotonicMs());
  }
  qint64 monotonicMs() const override { return system_.monotonicMs(); }
  void sleepMs(int milliseconds) override { system_.sleepMs(milliseconds); }
  void waitForEvents(qint64 endMs) override { system_.waitForEvents(endMs); }
  void shortSpin() override { system_.shortSpin(); }

 private:
  SystemClock system_;
};

// On a private X server with openbox: the strategy turns Long 1 on a row set for "Jtrader" with
// "F2"; the room files reach the vendor's FTP site, and JTrader's stand-in windows get the
// function key, the quantity and the buy click.
TEST_F(Vendolin3Tick, EndToEndALongChangeIsPublishedAndBoughtOnJTrader) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  TempDir site;
  TempDir logs;
  ASSERT_TRUE(QDir().mkpath(site.file(QStringLiteral("top/vuq/vuq04"))));
  const auto vendor = test::serveVendorSite(fake.services->settings, site.path(),
                                            logs.file(QStringLiteral("vendor.jsonl")));
  ASSERT_TRUE(vendor);
  PositionConfigValues v = config(QStringLiteral("Jtrader"));
  v.ritardo = QStringLiteral("1");
  v.rows[1].text1 = QStringLiteral("04");
  v.rows[1].simbolotol = QStringLiteral("F2");
  writeConfig(v);

  test::FixtureWindow jtrader(server->display(), test::jtraderLayout(200));
  ASSERT_TRUE(jtrader.waitReady());
  fake.driveDisplay(server->display());
  fake.services->clock = std::make_unique<MorningClock>();
  ASSERT_TRUE(test::runEventsUntil(
      [&] { return fake.services->desktop->findWindow(QStringLiteral("Window 1")) != kNoWindow; },
      5000));

  open();
  ASSERT_TRUE(loaded);
  w->esegui->setChecked(true);
  w->viaftp->setChecked(true);
  w->rows.sendsms[1]->setChecked(true);
  tick();  // the first scan: the table holds no position
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();

  const test::EventLog& ticket = jtrader.ticket();
  ASSERT_TRUE(
      test::runEventsUntil([&] { return ticket.buttons().contains(QStringLiteral("buy")); }, 20000))
      << list().join(u'\n').toStdString();
  EXPECT_EQ(jtrader.presses().value(0), QPoint(160, 20));
  EXPECT_EQ(ticket.fieldText(QStringLiteral("qty")), QStringLiteral("1"));
  EXPECT_EQ(ticket.presses(), QList<QPoint>({{170, 375}}));
  const QList<test::FtpReceived> sent =
      test::ftpReceived(logs.file(QStringLiteral("vendor.jsonl")));
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[1].path, QStringLiteral("top/vuq/vuq04/C_01.txt"));
  EXPECT_TRUE(sent[1].data.endsWith("1 LONG\"\r\n")) << sent[1].data.toStdString();
  ASSERT_EQ(executed().size(), 1);
  EXPECT_TRUE(executed()[0].endsWith(u"    Trend  BUY 1"));
  EXPECT_EQ(told(), QStringList());
}

}  // namespace
}  // namespace vendolin::tsservers
