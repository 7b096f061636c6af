// The button panel's price column: its links on the DDE double, prices driving the alarm engine
// to real clients on 127.0.0.1, the boxes' handlers, and a saved workbook's price end to end.
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/workbookdde.h"
#include "pulsantierascene.h"
#include "sources/pricealarm.h"
#include "support/paramnames.h"
#include "support/workbooks.h"

namespace vendolin::sources {
namespace {

const QString kSheet = QStringLiteral("Excel|C:\\[AAA_SR.XLS]feed");
const QString kCell = QStringLiteral("R3C17");

void arm(Pulsantiera& w, const char* condition, const char* level, const char* action) {
  w.Combo101->setEditText(QString::fromLatin1(condition));
  w.Text104->setText(QString::fromLatin1(level));
  w.Combo102->setEditText(QString::fromLatin1(action));
}
// The alarm armed to buy at 21350 (stop-loss 10, trailing 5 as designed).
void armBuyAt21350(Pulsantiera& w) { arm(w, ">=", "21350", "BUY"); }

QStringList position(const Pulsantiera& w) {
  return {w.Text1000->text(),        w.Text1001->text(), w.Text4->text(),
          w.Combo101->currentText(), w.Text104->text(),  w.Combo102->currentText()};
}

// What each link asked the server for, in order: topic, item and whether it was made.
QStringList requests(const test::FakeDdeLink& dde) {
  QStringList out;
  for (const auto& r : dde.requests)
    out.append(r.topic + u' ' + r.item + (r.made ? QStringLiteral(" made") : QString()));
  return out;
}

// Each price box's link: topic, item, and "live" when it follows the server.
QStringList links(const Pulsantiera& w) {
  QStringList out;
  for (std::size_t box = 0; box < 3; ++box) {
    const DdeTextLink& l = w.priceLink(box);
    out.append(l.topic() + u' ' + l.item() +
               (l.mode() == LinkMode::Automatic ? QStringLiteral(" live") : QString()));
  }
  return out;
}

// --- The engine in the window --------------------------------------------------------------

// A price from the spreadsheet crosses the armed level: a long goes to every client, its stop
// trails the price and closes it.
TEST(PulsantieraPricesTest, LinkedPricesEnterTrailAndExit) {
  Scene scene;
  Pulsantiera& w = scene.load();
  test::ServerClient& a = scene.connect();
  test::ServerClient& b = scene.connect();
  scene.fake.dde->setValue(kSheet, kCell, QStringLiteral("21340"));
  armBuyAt21350(w);
  w.Command13->click();
  EXPECT_EQ(w.Text103->text(), QStringLiteral("21340"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21340"));
  EXPECT_EQ(w.List2->count(), 0);

  scene.fake.dde->setValue(kSheet, kCell, QStringLiteral("21350"));
  EXPECT_EQ(position(w), (QStringList{"LONG", "21350", "21340", ">=", "21350", "BUY"}));
  scene.fake.dde->setValue(kSheet, kCell, QStringLiteral("21360"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21355"));
  scene.fake.dde->setValue(kSheet, kCell, QStringLiteral("21355"));
  EXPECT_EQ(position(w), (QStringList{"FLAT", "0", "0", "", "", ""}));

  const QByteArray sent(
      "01 SB 9.05.03"
      "01 SS 9.05.03");
  for (test::ServerClient* c : {&a, &b}) EXPECT_EQ(scene.after(*c, sent.size()), sent);
  EXPECT_EQ(scene.board(), (QStringList{"01 SB 9.05.03", "01 SS 9.05.03"}));
  EXPECT_EQ(w.servizio, QStringLiteral("1"));
  EXPECT_EQ(w.segnalealtro, QStringLiteral(" SS"));
  EXPECT_EQ(scene.fake.dialogs->texts(), QStringList());
}

// The raw price is divided by the factor; a factor of 0 or one that is no number stops the
// prices, as does a price that is no number, so nothing fires.
TEST(PulsantieraPricesTest, FactorScalesAndZeroStopsThePrices) {
  Scene scene;
  Pulsantiera& w = scene.load();
  arm(w, "<=", "21300", "SELL");
  w.fattore->setText(QStringLiteral("10"));
  w.Text103->setText(QStringLiteral("213500"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21350"));
  for (const char* factor : {"0", "dieci", ""}) {
    w.fattore->setText(QString::fromLatin1(factor));
    w.Text103->setText(QStringLiteral("10"));
    w.Text103->setText(QStringLiteral("20"));
    EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21350")) << factor;
  }
  w.fattore->setText(QStringLiteral("1"));
  w.Text103->setText(QString());
  w.Text103->setText(QStringLiteral("#N/D"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21350"));
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(scene.board(), QStringList());
}

// The system's numbers as an Italian system writes them, while the test runs.
struct ItalianLocale {
  ItalianLocale() { QLocale::setDefault(QLocale(QStringLiteral("it_IT"))); }
  ~ItalianLocale() { QLocale::setDefault(QLocale::c()); }
};

TEST(PulsantieraPricesTest, ItalianFactorWithADecimalComma) {
  ItalianLocale italian;
  Scene scene;
  Pulsantiera& w = scene.load();
  w.fattore->setText(QStringLiteral("0,5"));
  w.Text103->setText(QStringLiteral("21350"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("42700"));
  w.fattore->setText(QStringLiteral("10"));
  w.Text103->setText(QStringLiteral("21355"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("2135,5"));
}

// A price typed into either price box runs the engine once, when the typing ends: the "2" of
// "21350" fires nothing.
TEST(PulsantieraPricesTest, TypedPriceRunsOnceWhenTypingEnds) {
  for (QLineEdit* Pulsantiera::*box : {&Pulsantiera::Text103, &Pulsantiera::Text103_1}) {
    Scene scene;
    Pulsantiera& w = scene.load();
    test::ServerClient& client = scene.connect();
    arm(w, ">=", "2", "BUY");
    w.Text1005->setText(QStringLiteral("21360"));
    w.show();
    (w.*box)->setFocus();
    QTest::keyClicks(w.*box, QStringLiteral("21350"));
    EXPECT_EQ(w.Text1000->text(), QStringLiteral("FLAT"));
    EXPECT_EQ(w.List2->count(), 0);
    QTest::keyClick(w.*box, Qt::Key_Return);
    EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21350"));
    EXPECT_EQ(position(w), (QStringList{"LONG", "21350", "21340", ">=", "2", "BUY"}));
    EXPECT_EQ(scene.after(client, 13), QByteArray("01 SB 9.05.03"));
    QTest::qWait(50);
    EXPECT_EQ(client.received, kGreeting + "01 SB 9.05.03");
  }
}

// The distance boxes set the stop by the entries' rule and the target on the side of the
// position's profit, both from the entry; typed, when the typing ends.
TEST(PulsantieraPricesTest, DistancesSetStopAndTarget) {
  Scene scene;
  Pulsantiera& w = scene.load();
  w.Text1001->setText(QStringLiteral("21350"));
  w.Text1000->setText(QStringLiteral("LONG"));
  w.Text1002->setText(QStringLiteral("15"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21335"));
  w.Text1004->setText(QStringLiteral("60"));
  EXPECT_EQ(w.Text1005->text(), QStringLiteral("21410"));
  w.Text1000->setText(QStringLiteral("SHORT"));
  w.Text1002->setText(QStringLiteral("20"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21370"));
  w.Text1004->setText(QStringLiteral("50"));
  EXPECT_EQ(w.Text1005->text(), QStringLiteral("21300"));

  w.show();
  w.Text1002->setFocus();
  w.Text1002->selectAll();
  QTest::keyClicks(w.Text1002, QStringLiteral("30"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21370"));
  QTest::keyClick(w.Text1002, Qt::Key_Return);
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21380"));
  EXPECT_EQ(w.List2->count(), 0);
}

struct TypedLevelCase {
  const char* name;
  void (*boxes)(Pulsantiera&);  // the position and its levels before the typing
  QLineEdit* Pulsantiera::*box;
  const char* typed;         // typed over the box's text, without Enter
  const char* priceTyping;   // a price that comes meanwhile: it sends nothing
  const char* typedMore;     // typed next, then Enter
  const char* priceAfter;    // a price once the typing ended
  const char* sent;          // what the clients get of it
};

class PulsantieraTypedLevelTest : public ::testing::TestWithParam<TypedLevelCase> {};

// A level the engine reads counts once its typing ends: while the user types, a price meets
// the level as it stood before. The "2" of an alarm level "21350" buys nothing, the "2" of a
// short's stop "21358" does not close it, and a long's target keeps its old level until the
// new one is entered.
TEST_P(PulsantieraTypedLevelTest, CountsOnceTheTypingEnds) {
  const TypedLevelCase& c = GetParam();
  Scene scene;
  Pulsantiera& w = scene.load();
  test::ServerClient& client = scene.connect();
  c.boxes(w);
  const QStringList before = position(w);
  w.show();
  QLineEdit* box = w.*(c.box);
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, QString::fromLatin1(c.typed));
  w.Text103_1->setText(QString::fromLatin1(c.priceTyping));
  // The position stands, and the typing goes on where it was.
  EXPECT_EQ(position(w).mid(0, 2), before.mid(0, 2));
  EXPECT_EQ(box->text(), QString::fromLatin1(c.typed));
  EXPECT_EQ(w.List2->count(), 0);

  QTest::keyClicks(box, QString::fromLatin1(c.typedMore));
  QTest::keyClick(box, Qt::Key_Return);
  w.Text103_1->setText(QString::fromLatin1(c.priceAfter));
  const QByteArray sent(c.sent);
  EXPECT_EQ(scene.after(client, sent.size()), sent);
  QTest::qWait(50);
  EXPECT_EQ(client.received, kGreeting + sent);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PulsantieraTypedLevelTest,
    ::testing::Values(
        TypedLevelCase{"Allarme", [](Pulsantiera& w) { arm(w, ">=", "", "BUY"); },
                       &Pulsantiera::Text104, "2", "21301", "1350", "21350", "01 SB 9.05.03"},
        TypedLevelCase{"Stop",
                       [](Pulsantiera& w) {
                         w.Text1000->setText(QStringLiteral("SHORT"));
                         w.Text1001->setText(QStringLiteral("21350"));
                         w.Text4->setText(QStringLiteral("21360"));
                       },
                       &Pulsantiera::Text4, "2", "21356", "1358", "21358", "01SB  9.05.03"},
        TypedLevelCase{"Profit",
                       [](Pulsantiera& w) {
                         w.Text1000->setText(QStringLiteral("LONG"));
                         w.Text1001->setText(QStringLiteral("21350"));
                         w.Text4->setText(QStringLiteral("21362"));
                         w.Text1005->setText(QStringLiteral("21400"));
                       },
                       &Pulsantiera::Text1005, "21360", "21365", "", "21366", "01SS  9.05.03"}),
    test::ByName());

// "Azzera" disarms and flattens; the entry stays; nothing is sent.
TEST(PulsantieraPricesTest, AzzeraSendsNothing) {
  Scene scene;
  Pulsantiera& w = scene.load();
  test::ServerClient& client = scene.connect();
  armBuyAt21350(w);
  w.Text103->setText(QStringLiteral("21350"));
  ASSERT_EQ(scene.after(client, 13), QByteArray("01 SB 9.05.03"));
  w.Command12->click();
  EXPECT_EQ(position(w), (QStringList{"FLAT", "21350", "0", "", "", ""}));
  QTest::qWait(50);
  EXPECT_EQ(client.received, kGreeting + "01 SB 9.05.03");
  EXPECT_EQ(w.List2->count(), 1);
}

// A long a signal file set after "Azzera" (the entry box keeping the 21500 of the engine's
// earlier long) takes the target a "TARGET" rule set, 21450, as typed: at 21450 it closes.
TEST(PulsantieraPricesTest, ASignalFilesLongTakesItsTargetAsTyped) {
  Scene scene;
  Pulsantiera& w = scene.load();
  test::ServerClient& client = scene.connect();
  arm(w, ">=", "21500", "BUY");
  w.Text103->setText(QStringLiteral("21500"));
  w.Command12->click();  // "Azzera"
  EXPECT_EQ(position(w), (QStringList{"FLAT", "21500", "0", "", "", ""}));
  scene.writeSignal(1, "XXPosizione attuale LONG\r\n");
  scene.writeSignal(2, "XXLong TARGET 21450\r\n");
  w.Timer1_Timer();
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("LONG"));
  EXPECT_EQ(w.Text1005->text(), QStringLiteral("21450"));
  w.Text103->setText(QStringLiteral("21449"));
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("LONG"));
  w.Text103->setText(QStringLiteral("21450"));
  EXPECT_EQ(position(w), (QStringList{"FLAT", "0", "0", "", "", ""}));
  const QByteArray sent(
      "01 SB 9.05.03"
      "01Posizione attuale LONG 9.05.03"
      "02Long TARGET 21450 9.05.03"
      "01SS  9.05.03");
  EXPECT_EQ(scene.after(client, sent.size()), sent);
}

// A short a signal file set while no target was ever set: the target box's design "100000" is
// no target, and the short stays open.
TEST(PulsantieraPricesTest, ASignalFilesShortWithoutATargetStaysOpen) {
  Scene scene;
  Pulsantiera& w = scene.load();
  test::ServerClient& client = scene.connect();
  scene.writeSignal(1, "XXPosizione attuale SHORT\r\n");
  w.Timer1_Timer();
  w.Text4->setText(QStringLiteral("21400"));
  w.Text103->setText(QStringLiteral("21300"));
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("SHORT"));
  const QByteArray sent("01Posizione attuale SHORT 9.05.03");
  EXPECT_EQ(scene.after(client, sent.size()), sent);
  QTest::qWait(50);
  EXPECT_EQ(client.received, kGreeting + sent);
}

TEST(PulsantieraPricesTest, HelpNamesTheInstrumentFiles) {
  Scene scene;
  Pulsantiera& w = scene.load();
  w.Command14->click();
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList{QStringLiteral(
                "Modificare i files DDE_Sellaextreme, DDE_QuickTrade o DDE_T3 che si trovano "
                "nella cartella C:|Vendolin inserendovi i codici degli strumenti che si desidera "
                "trattare.")});
}

// --- Links ---------------------------------------------------------------------------------

struct ActivationCase {
  const char* name;
  const char* source;
  const char* file;      // the instrument file's name; none: no file
  QByteArray bytes;      // what it holds
  QString code;          // `Text101` afterwards (it holds "OLD" before)
  QStringList links;     // price, bid, ask
  QStringList requests;  // what the server was asked
  int told;              // messages shown
};

class PulsantieraActivationTest : public ::testing::TestWithParam<ActivationCase> {};

// "Attiva   DDE": the code from the source's file, then the source's links. Only the
// spreadsheet answers; the bid of QuickTrade is left as it was.
TEST_P(PulsantieraActivationTest, ReadsTheCodeAndLinks) {
  const ActivationCase& c = GetParam();
  Scene scene;
  Pulsantiera& w = scene.load();
  scene.fake.dde->setValue(kSheet, kCell, QStringLiteral("21340"));
  w.Text101->setText(QStringLiteral("OLD"));
  if (c.file) scene.writeFile(QStringLiteral("c:\\vendolin\\") + c.file, c.bytes);
  w.ddesource->setEditText(QString());
  w.ddesource->setEditText(QString::fromLatin1(c.source));
  scene.fake.dde->requests.clear();
  scene.fake.dialogs->clear();
  w.Command13->click();
  EXPECT_EQ(w.Text101->text(), c.code);
  EXPECT_EQ(links(w), c.links);
  EXPECT_EQ(requests(*scene.fake.dde), c.requests);
  EXPECT_EQ(scene.fake.dialogs->texts().size(), c.told)
      << scene.fake.dialogs->texts().join(u'\n').toStdString();
}

const QString kQuote = QStringLiteral("T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC");

INSTANTIATE_TEST_SUITE_P(
    Sources, PulsantieraActivationTest,
    ::testing::Values(
        // The price comes from the spreadsheet; the ask from QuickTrade, which does not answer;
        // the bid keeps the link typing the source's name made.
        ActivationCase{
            "QuickTrade",
            "QuickTrade",
            "dde_quicktrade.txt",
            "FIB\r\n",
            QStringLiteral("FIB\r\n"),
            {kSheet + " R3C17 live", "IWDDE|BOOK OLD?bidPrice1", "IWDDE|BOOK FIB\r\n?askPrice1"},
            {kSheet + " R3C17 made", "IWDDE|BOOK FIB\r\n?askPrice1"},
            0},
        ActivationCase{"SellaExtremeFirstSix",
                       "SellaExtreme",
                       "dde_sellaextreme.txt",
                       "FIB2612MIB",
                       QStringLiteral("FIB261"),
                       {"DDEXT|DR FIB261", "DDEXT|DR FIB261", "DDEXT|DR FIB261"},
                       {"DDEXT|DR FIB261"},
                       1},
        ActivationCase{"T3FirstTwenty",
                       "T3",
                       "dde_T3.txt",
                       "IT0003132476.MTA 123456789",
                       QStringLiteral("IT0003132476.MTA 123"),
                       {kQuote + " IT0003132476.MTA 123@last_price",
                        kQuote + " IT0003132476.MTA 123@best_bid1",
                        kQuote + " IT0003132476.MTA 123@best_ask1"},
                       {kQuote + " IT0003132476.MTA 123@last_price"},
                       1},
        // A missing file leaves the code; the links are made with it.
        ActivationCase{"MissingFileKeepsTheCode",
                       "SellaExtreme",
                       nullptr,
                       {},
                       QStringLiteral("OLD"),
                       {"DDEXT|DR OLD", "DDEXT|DR OLD", "DDEXT|DR OLD"},
                       {"DDEXT|DR OLD"},
                       1},
        ActivationCase{"OtherSourceNothing",
                       "Sella",
                       "dde_sellaextreme.txt",
                       "FIB",
                       QStringLiteral("OLD"),
                       {" ", " ", " "},
                       {},
                       0}),
    test::ByName());

struct RelinkCase {
  const char* name;
  const char* source;
  QStringList links;  // price, bid, ask
  int told;
};

class PulsantieraRelinkTest : public ::testing::TestWithParam<RelinkCase> {};

// Typing a source's name relinks the three boxes to the code in `Text101` (the launcher's
// table); a name that answers nothing is told once; another text does nothing.
TEST_P(PulsantieraRelinkTest, TypingTheSourceRelinks) {
  const RelinkCase& c = GetParam();
  Scene scene;
  Pulsantiera& w = scene.load();
  scene.fake.dde->setValue(QStringLiteral("IWDDE|STOCK_PRICE"), QStringLiteral("FIB?StockPrice"),
                           QStringLiteral("21350"));
  scene.fake.dde->setValue(QStringLiteral("IWDDE|BOOK"), QStringLiteral("FIB?bidPrice1"),
                           QStringLiteral("21349"));
  scene.fake.dde->setValue(QStringLiteral("IWDDE|BOOK"), QStringLiteral("FIB?askPrice1"),
                           QStringLiteral("21351"));
  w.Text101->setText(QStringLiteral("FIB"));
  w.ddesource->setEditText(QString());
  w.ddesource->setEditText(QString::fromLatin1(c.source));
  EXPECT_EQ(links(w), c.links);
  EXPECT_EQ(scene.fake.dialogs->texts().size(), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PulsantieraRelinkTest,
    ::testing::Values(
        RelinkCase{"QuickTrade",
                   "QuickTrade",
                   {"IWDDE|STOCK_PRICE FIB?StockPrice live", "IWDDE|BOOK FIB?bidPrice1 live",
                    "IWDDE|BOOK FIB?askPrice1 live"},
                   0},
        RelinkCase{
            "SellaExtreme", "SellaExtreme", {"DDEXT|DR FIB", "DDEXT|DR FIB", "DDEXT|DR FIB"}, 1},
        RelinkCase{
            "T3",
            "T3",
            {kQuote + " FIB@last_price", kQuote + " FIB@best_bid1", kQuote + " FIB@best_ask1"},
            1},
        RelinkCase{"PartOfAName", "Quick", {" ", " ", " "}, 0}),
    test::ByName());

// QuickTrade's relinked prices reach their boxes.
TEST(PulsantieraRelinkTest, QuickTradePricesReachTheirBoxes) {
  Scene scene;
  Pulsantiera& w = scene.load();
  scene.fake.dde->setValue(QStringLiteral("IWDDE|STOCK_PRICE"), QStringLiteral("FIB?StockPrice"),
                           QStringLiteral("21350"));
  scene.fake.dde->setValue(QStringLiteral("IWDDE|BOOK"), QStringLiteral("FIB?bidPrice1"),
                           QStringLiteral("21349"));
  w.Text101->setText(QStringLiteral("FIB"));
  w.ddesource->setEditText(QStringLiteral("T3"));
  w.ddesource->setEditText(QStringLiteral("QuickTrade"));
  EXPECT_EQ(w.Text103->text(), QStringLiteral("21350"));
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21350"));
  EXPECT_EQ(w.Text102->text(), QStringLiteral("21349"));
  scene.fake.dde->setValue(QStringLiteral("IWDDE|BOOK"), QStringLiteral("FIB?askPrice1"),
                           QStringLiteral("21352"));
  EXPECT_EQ(w.Text105->text(), QStringLiteral("21352"));
}

// --- End to end ----------------------------------------------------------------------------

// Strategy Runner's workbook saved with a price across the armed level: the clients get the
// entry as a code message.
TEST(PulsantieraWorkbookTest, ASavedPriceAcrossTheLevelReachesTheClients) {
  Scene scene;
  scene.fake.services->dde = std::make_unique<WorkbookDdeLink>(scene.fake.services->paths);
  const QString book =
      scene.fake.services->paths.forWriting(QStringLiteral("c:\\vendolin\\AAA_SR.xls"));
  auto save = [&](double price) {
    return test::makeWorkbook(book, {{QStringLiteral("feed"), {{3, 17, price}}}});
  };
  ASSERT_TRUE(save(21340));
  Pulsantiera& w = scene.load();
  test::ServerClient& client = scene.connect();
  armBuyAt21350(w);
  w.Command13->click();
  EXPECT_EQ(scene.fake.dialogs->texts(), QStringList());
  EXPECT_EQ(w.Text103_1->text(), QStringLiteral("21340"));

  ASSERT_TRUE(save(21352));
  EXPECT_EQ(scene.after(client, 13), QByteArray("01 SB 9.05.03"));
  EXPECT_EQ(position(w), (QStringList{"LONG", "21352", "21342", ">=", "21350", "BUY"}));
  EXPECT_EQ(scene.board(), QStringList{"01 SB 9.05.03"});
}

// Without the workbook the price cannot come, and the user is told what to do.
TEST(PulsantieraWorkbookTest, NoWorkbookIsTold) {
  Scene scene;
  scene.fake.services->dde = std::make_unique<WorkbookDdeLink>(scene.fake.services->paths);
  Pulsantiera& w = scene.load();
  w.Command13->click();
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList{priceLinkFailureText(QStringLiteral("QuickTrade"), {kSheet, kCell})});
  EXPECT_EQ(w.priceLink(0).mode(), LinkMode::None);
}

}  // namespace
}  // namespace vendolin::sources
