// The button panel's price column as plain functions: the price-alarm engine over the boxes'
// texts, the scaling of the raw price, the distance boxes, "Azzera", the instrument files and
// the links "Attiva   DDE" makes.
#include "sources/pricealarm.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::sources {
namespace {

using B = AlarmBoxes;
using Set = std::initializer_list<std::pair<QString B::*, const char*>>;

// The boxes at their design texts, then `set`.
B boxes(Set set) {
  B b{{},
      {},
      {},
      {},
      QStringLiteral("FLAT"),
      QStringLiteral("0"),
      QStringLiteral("100000"),
      QStringLiteral("0"),
      QStringLiteral("10"),
      QStringLiteral("5"),
      std::nullopt};
  for (const auto& [box, text] : set) b.*box = QString::fromUtf8(text);
  return b;
}
B with(B b, Set set) {
  for (const auto& [box, text] : set) b.*box = QString::fromUtf8(text);
  return b;
}

QStringList texts(const B& b) {
  return {b.Text103_1, b.Combo101, b.Text104, b.Combo102, b.Text1000,
          b.Text1001,  b.Text1005, b.Text4,   b.Text1002, b.Text1003};
}

struct EngineCase {
  const char* name;
  B before;
  B after;
  QStringList orders;
  const char* locale = "C";
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class PriceAlarmTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(PriceAlarmTest, WritesItsBoxesAndOrders) {
  const EngineCase& c = GetParam();
  const QLocale locale(QString::fromLatin1(c.locale));
  const AlarmRun run = runPriceAlarm(c.before, locale);
  EXPECT_EQ(texts(written(c.before, run.writes)), texts(c.after));
  EXPECT_EQ(run.orders, c.orders);
  // The engine knows the entry of the position it entered, until an exit.
  const bool exited = !c.orders.isEmpty() && c.after.Text1000 == u"FLAT";
  const std::optional<double> held = exited               ? std::nullopt
                                     : c.orders.isEmpty() ? c.before.heldEntry
                                                          : priceValue(c.after.Text1001, locale);
  EXPECT_EQ(run.heldEntry, held);
  // Only the boxes whose text changes are written; the target never is.
  EXPECT_EQ(run.writes.Text1005, std::nullopt);
  EXPECT_EQ(run.writes.Text1000.has_value(), c.before.Text1000 != c.after.Text1000);
  EXPECT_EQ(run.writes.Text4.has_value(), c.before.Text4 != c.after.Text4);
  EXPECT_EQ(run.writes.Text104.has_value(), c.before.Text104 != c.after.Text104);
}

// The boxes of a position the engine entered at `entry`.
B entered(B b, double entry) {
  b.heldEntry = entry;
  return b;
}

// An alarm armed to buy at 21350 with a stop-loss of 10.
const B kArmedBuy = boxes({{&B::Combo101, ">="}, {&B::Text104, "21350"}, {&B::Combo102, "BUY"}});
// The long it enters, its alarm still armed.
const B kLong = entered(
    with(kArmedBuy, {{&B::Text1000, "LONG"}, {&B::Text1001, "21350"}, {&B::Text4, "21340"}}),
    21350);
// A short entered at 21350 with its stop at 21360, no alarm.
const B kShort =
    entered(boxes({{&B::Text1000, "SHORT"}, {&B::Text1001, "21350"}, {&B::Text4, "21360"}}), 21350);
// What an exit leaves: flat, no entry, no stop, the alarm disarmed; the target kept.
const Set kExited = {{&B::Text1000, "FLAT"}, {&B::Text1001, "0"}, {&B::Text4, "0"},
                     {&B::Combo101, ""},     {&B::Text104, ""},   {&B::Combo102, ""}};

B at(const B& b, const char* price) { return with(b, {{&B::Text103_1, price}}); }

// A price that changes nothing.
EngineCase nothing(const char* name, const B& before, const char* locale = "C") {
  return {name, before, before, {}, locale};
}

// A long and a short a signal file set, the entry box keeping an earlier price; stops that
// stay where they are.
const B kSignalFileLong = boxes({{&B::Text1000, "LONG"},
                                 {&B::Text1001, "21500"},
                                 {&B::Text1005, "21450"},
                                 {&B::Text4, "21400"},
                                 {&B::Text1003, "100"}});
const B kSignalFileShort = boxes({{&B::Text1000, "SHORT"},
                                  {&B::Text1001, "21200"},
                                  {&B::Text1005, "21250"},
                                  {&B::Text4, "21300"},
                                  {&B::Text1003, "100"}});

std::vector<EngineCase> engineCases() {
  const B armedSell = boxes({{&B::Combo101, "<="}, {&B::Text104, "21300"}, {&B::Combo102, "SELL"}});
  const B longTarget = with(kLong, {{&B::Text1005, "21400"}});
  const B staleTarget = with(kArmedBuy, {{&B::Text1005, "21300"}});
  const B shortTarget = with(kShort, {{&B::Text1005, "21250"}});
  return {
      // The level alarm.
      nothing("BelowTheLevelNothing", at(kArmedBuy, "21349")),
      {"BuyAtTheLevel", at(kArmedBuy, "21350"), at(kLong, "21350"), {" SB"}},
      {"SellOnAFall",
       at(armedSell, "21299"),
       with(at(armedSell, "21299"),
            {{&B::Text1000, "SHORT"}, {&B::Text1001, "21299"}, {&B::Text4, "21309"}}),
       {" SS"}},
      nothing("LowerCaseActionNeverEnters", at(with(kArmedBuy, {{&B::Combo102, "buy"}}), "21400")),
      nothing("NotFlatNoEntry", at(with(kArmedBuy, {{&B::Text1000, " FLAT"}}), "21400")),
      // The trailing stop: 21356 is 16 above the stop, more than 5: the stop goes to
      // 21356 - 10 + 5; 21351 is 11 above it and takes it to 21346.
      {"TrailingLong", at(kLong, "21356"), with(at(kLong, "21356"), {{&B::Text4, "21351"}}), {}},
      {"TrailingLongSmallerRise",
       at(kLong, "21351"),
       with(at(kLong, "21351"), {{&B::Text4, "21346"}}),
       {}},
      {"TrailingShort", at(kShort, "21350"), with(at(kShort, "21350"), {{&B::Text4, "21355"}}), {}},
      // The exits.
      {"LongStopped",
       at(with(kLong, {{&B::Text4, "21351"}}), "21351"),
       with(at(kLong, "21351"), kExited),
       {" SS"}},
      {"ShortStopped", at(kShort, "21360"), with(at(kShort, "21360"), kExited), {"SB "}},
      {"LongAtTarget", at(longTarget, "21400"), with(at(longTarget, "21400"), kExited), {"SS "}},
      nothing("OtherPositionTextNoExit", at(with(kLong, {{&B::Text1000, "LONG "}}), "21000")),
      // The long target: a target at or below the entry is none, so a long entered above a
      // target left from before stays open on the price that opened it, and a target typed
      // while flat (5, meant as a distance) never closes it.
      {"LongEnteredAboveAnOldTargetStays",
       at(staleTarget, "21350"),
       with(at(staleTarget, "21350"),
            {{&B::Text1000, "LONG"}, {&B::Text1001, "21350"}, {&B::Text4, "21340"}}),
       {" SB"}},
      nothing("LongTargetTypedWhileFlatIsNone", at(with(kLong, {{&B::Text1005, "5"}}), "21344")),
      nothing("LongTargetAtTheEntryIsNone",
              at(with(kLong, {{&B::Text1005, "21350"}, {&B::Text4, "21348"}}), "21352")),
      // The short target: a target below the entry closes the short; the design "100000" or a
      // target above the entry is none, so a short never closes on the price that opened it.
      {"ShortTargetBelowEntry",
       at(shortTarget, "21250"),
       with(at(shortTarget, "21250"), kExited),
       {"SB "}},
      {"ShortEntryKeepsDesignTarget",
       at(armedSell, "21300"),
       with(at(armedSell, "21300"),
            {{&B::Text1000, "SHORT"}, {&B::Text1001, "21300"}, {&B::Text4, "21310"}}),
       {" SS"}},
      {"ShortTargetAboveEntryIsNone",
       at(with(kShort, {{&B::Text1005, "21355"}, {&B::Text4, "21400"}}), "21340"),
       at(with(kShort, {{&B::Text1005, "21355"}, {&B::Text4, "21345"}}), "21340"),
       {}},
      // A position the engine did not enter (a signal file's "Posizione attuale LONG", or the
      // boxes after "Azzera") takes its target as typed: the entry box may keep the price of
      // an earlier position (21500 here, above the target a "TARGET" rule set).
      {"LongFromASignalFileTakesItsTargetAsTyped",
       at(kSignalFileLong, "21450"),
       with(at(kSignalFileLong, "21450"), kExited),
       {"SS "}},
      nothing("LongFromASignalFileBelowItsTarget", at(kSignalFileLong, "21449")),
      {"ShortFromASignalFileTakesItsTargetAsTyped",
       at(kSignalFileShort, "21250"),
       with(at(kSignalFileShort, "21250"), kExited),
       {"SB "}},
      // The same boxes as a short the engine entered at 21200: 21250 is no target of it.
      nothing("ShortEnteredKeepsTheRuleOnItsOwnEntry",
              at(entered(kSignalFileShort, 21200), "21250")),
      // A trailing stop never moves away from the price: with a stop-loss of 20 and a trailing
      // value of 5, 6 above the stop would take the stop from 80 to 71.
      nothing("TrailingNeverLoosens", at(boxes({{&B::Text1000, "LONG"},
                                                {&B::Text1001, "100"},
                                                {&B::Text4, "80"},
                                                {&B::Text1002, "20"}}),
                                         "86")),
      nothing("TrailingWithoutStopLossNumber", at(with(kLong, {{&B::Text1002, "dieci"}}), "21356")),
      // A box that holds no number gives no level: no price runs nothing, no alarm level arms
      // nothing, no stop closes nothing.
      nothing("NoPriceNothing", at(armedSell, "")),
      nothing("PriceNotANumberNothing", at(with(kLong, {{&B::Text4, "21351"}}), "#N/D")),
      nothing("LevelNotANumberNotArmed", at(with(kArmedBuy, {{&B::Text104, "-"}}), "21400")),
      nothing("ShortWithoutStopStays", at(with(kShort, {{&B::Text4, ""}}), "21350")),
      // Under a decimal comma the fractions the boxes show are kept.
      {"ItalianFractionalEntry",
       at(kArmedBuy, "21350,5"),
       with(at(kLong, "21350,5"), {{&B::Text1001, "21350,5"}, {&B::Text4, "21340,5"}}),
       {" SB"},
       "it_IT"},
      {"ItalianTrailing",
       at(with(kLong, {{&B::Text4, "21340,5"}}), "21356,5"),
       with(at(kLong, "21356,5"), {{&B::Text4, "21351,5"}}),
       {},
       "it_IT"},
      {"ItalianPointStop",
       at(with(kLong, {{&B::Text4, "21340.5"}}), "21340,25"),
       with(at(kLong, "21340,25"), kExited),
       {" SS"},
       "it_IT"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, PriceAlarmTest, ::testing::ValuesIn(engineCases()), test::ByName());

// A long followed price after price: entry, trailing, stop.
TEST(PriceAlarmTest, ARunOfPrices) {
  B b = kArmedBuy;
  QStringList sent;
  for (const char* price : {"21340", "21350", "21360", "21358", "21355", "21360"}) {
    b.Text103_1 = QString::fromLatin1(price);
    const AlarmRun run = runPriceAlarm(b, QLocale::c());
    b = written(b, run.writes);
    b.heldEntry = run.heldEntry;
    for (const QString& order : run.orders) sent.append(QString::fromLatin1(price) + order);
  }
  EXPECT_EQ(sent, (QStringList{"21350 SB", "21355 SS"}));
  EXPECT_EQ(texts(b), texts(at(with(kArmedBuy, kExited), "21360")));
}

// --- Scaling -------------------------------------------------------------------------------

struct ScaleCase {
  const char* locale;
  const char* raw;
  const char* factor;
  std::optional<QString> scaled;
};

using ScaleName = test::ByPlaceAndText<&ScaleCase::locale, &ScaleCase::raw, &ScaleCase::factor>;

class ScaledPriceTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledPriceTest, DividesByTheFactor) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(scaledPrice(QString::fromUtf8(c.raw), QString::fromUtf8(c.factor),
                        QLocale(QString::fromLatin1(c.locale))),
            c.scaled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledPriceTest,
    ::testing::Values(
        ScaleCase{"C", "21350", "1", QStringLiteral("21350")},
        ScaleCase{"C", "21350", "10", QStringLiteral("2135")},
        ScaleCase{"it_IT", "21350", "0,5", QStringLiteral("42700")},
        ScaleCase{"it_IT", "21355", "10", QStringLiteral("2135,5")},
        ScaleCase{"it_IT", "1,0850", "1", QStringLiteral("1,085")},
        ScaleCase{"C", "21350", "0", std::nullopt}, ScaleCase{"C", "21350", "dieci", std::nullopt},
        ScaleCase{"C", "21350", "", std::nullopt}, ScaleCase{"C", "", "1", std::nullopt},
        ScaleCase{"C", "#N/D", "1", std::nullopt}, ScaleCase{"C", "1e300", "1e-300", std::nullopt}),
    ScaleName());

// --- Distances and "Azzera" ----------------------------------------------------------------

struct DistanceCase {
  const char* position;
  const char* entry;
  const char* distance;
  const char* stop;    // `Text4` the stop-loss distance writes
  const char* target;  // `Text1005` the target distance writes
  const char* locale = "C";
};

using DistanceName = test::ByPlaceAndText<&DistanceCase::position, &DistanceCase::entry,
                                          &DistanceCase::distance, &DistanceCase::locale>;

class AlarmDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

// The stop lies below a long's entry and above a short's, the target the other way: each on
// the side where the position leaves at a loss or at a profit. Flat takes the short's stop
// and the long's target, as the distance boxes always gave. Each writes its own box alone.
TEST_P(AlarmDistanceTest, StopAndTargetLieOnThePositionsSides) {
  const DistanceCase& c = GetParam();
  const QLocale locale(QString::fromLatin1(c.locale));
  const QString position = QString::fromLatin1(c.position);
  const QString entry = QString::fromLatin1(c.entry);
  const QString distance = QString::fromLatin1(c.distance);
  AlarmBoxWrites stop;
  stop.Text4 = QString::fromLatin1(c.stop);
  AlarmBoxWrites target;
  target.Text1005 = QString::fromLatin1(c.target);
  EXPECT_EQ(stopLossDistance(position, entry, distance, locale), stop);
  EXPECT_EQ(targetDistance(position, entry, distance, locale), target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmDistanceTest,
    ::testing::Values(DistanceCase{"LONG", "21350", "15", "21335", "21365"},
                      DistanceCase{"SHORT", "21350", "50", "21400", "21300"},
                      DistanceCase{"FLAT", "0", "10", "10", "10"},
                      DistanceCase{"SHORT", "21350,5", "5", "21355,5", "21345,5", "it_IT"},
                      DistanceCase{"LONG", "21350,5", "5", "21345,5", "21355,5", "it_IT"}),
    DistanceName());

TEST(AzzeraTest, DisarmsAndFlattens) {
  const B after = written(kLong, azzera());
  EXPECT_EQ(texts(after), texts(with(kLong, {{&B::Text1000, "FLAT"},
                                             {&B::Text4, "0"},
                                             {&B::Combo101, ""},
                                             {&B::Text104, ""},
                                             {&B::Combo102, ""}})));
  EXPECT_EQ(after.Text1001, QStringLiteral("21350"));
}

// --- Instrument files and links ------------------------------------------------------------

TEST(InstrumentFileTest, FilesAndTheirCodes) {
  EXPECT_EQ(instrumentFile(QStringLiteral("QuickTrade"))->path,
            QStringLiteral("c:\\vendolin\\dde_quicktrade.txt"));
  EXPECT_EQ(instrumentFile(QStringLiteral("QuickTrade"))->characters, 6);
  EXPECT_EQ(instrumentFile(QStringLiteral("SellaExtreme"))->path,
            QStringLiteral("c:\\vendolin\\dde_sellaextreme.txt"));
  EXPECT_EQ(instrumentFile(QStringLiteral("SellaExtreme"))->characters, 6);
  EXPECT_EQ(instrumentFile(QStringLiteral("T3"))->path, QStringLiteral("c:\\vendolin\\dde_T3.txt"));
  EXPECT_EQ(instrumentFile(QStringLiteral("T3"))->characters, 20);
  for (const char* other : {"", "quicktrade", "T3 ", "Excel"})
    EXPECT_EQ(instrumentFile(QString::fromLatin1(other)), std::nullopt) << other;

  // The characters as they stand, a line end included; Windows-1252.
  EXPECT_EQ(instrumentCode("FIB2612MIB", 6), QStringLiteral("FIB261"));
  EXPECT_EQ(instrumentCode("FIB\r\n", 6), QStringLiteral("FIB\r\n"));
  EXPECT_EQ(instrumentCode("", 6), QString());
  EXPECT_EQ(instrumentCode("IT0003132476.MTA \x80 RIMASTO", 20),
            QStringLiteral("IT0003132476.MTA € R"));
}

TEST(ActivationLinksTest, EachSourcesLinks) {
  using T = PriceLinkTarget;
  const auto automatic = LinkMode::Automatic;
  const auto none = LinkMode::None;
  EXPECT_EQ(
      activationLinks(QStringLiteral("QuickTrade"), QStringLiteral("FIB")),
      (std::array<ActivationLink, 3>{
          {{T{QStringLiteral("Excel|C:\\[AAA_SR.XLS]feed"), QStringLiteral("R3C17")}, automatic},
           {},
           {T{QStringLiteral("IWDDE|BOOK"), QStringLiteral("FIB?askPrice1")}, automatic}}}));
  EXPECT_EQ(activationLinks(QStringLiteral("SellaExtreme"), QStringLiteral("FIB")),
            (std::array<ActivationLink, 3>{
                {{T{QStringLiteral("DDEXT|DR"), QStringLiteral("FIB")}, automatic},
                 {T{QStringLiteral("DDEXT|DR"), QStringLiteral("FIB")}, none},
                 {T{QStringLiteral("DDEXT|DR"), QStringLiteral("FIB")}, none}}}));
  const QString quote = QStringLiteral("T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC");
  EXPECT_EQ(activationLinks(QStringLiteral("T3"), QStringLiteral("FIB")),
            (std::array<ActivationLink, 3>{{{T{quote, QStringLiteral("FIB@last_price")}, automatic},
                                            {T{quote, QStringLiteral("FIB@best_bid1")}, none},
                                            {T{quote, QStringLiteral("FIB@best_ask1")}, none}}}));
  EXPECT_EQ(activationLinks(QStringLiteral("Sella"), QStringLiteral("FIB")), std::nullopt);
}

TEST(ActivationLinksTest, FailureTextsSayWhatToDo) {
  EXPECT_EQ(
      priceLinkFailureText(QStringLiteral("QuickTrade"),
                           {QStringLiteral("Excel|C:\\[AAA_SR.XLS]feed"), QStringLiteral("R3C17")}),
      QStringLiteral(
          "Attenzione: impossibile leggere il prezzo di QuickTrade dalla cartella di lavoro "
          "(Excel|C:\\[AAA_SR.XLS]feed, cella R3C17): gli allarmi non scatteranno. Salvare la "
          "cartella di lavoro in formato .xls con il foglio indicato e premere di nuovo "
          "\"Attiva   DDE\"."));
  EXPECT_EQ(priceLinkFailureText(QStringLiteral("T3"),
                                 {QStringLiteral("T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC"),
                                  QStringLiteral("FIB@last_price")}),
            QStringLiteral(
                "Attenzione: T3 non risponde al collegamento DDE del prezzo "
                "(T3_DDE_SERVER|T3_DDE_QUOTE_TOPIC, FIB@last_price): gli allarmi non scatteranno. "
                "Su questo sistema il prezzo arriva solo da una cartella di lavoro: scegliere "
                "QuickTrade e premere \"Attiva   DDE\"."));
}

}  // namespace
}  // namespace vendolin::sources
