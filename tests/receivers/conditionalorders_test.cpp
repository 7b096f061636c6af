// The conditional-order engine: its six rules as one table, a failed order ending the call,
// and the copies of every window that carries it placing their orders on the recording desktop
// and through the recording shell.
#include "receivers/conditionalorders.h"

#include <QObject>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "conditionalrecord.h"
#include "dispatchhost.h"
#include "support/paramnames.h"

namespace vendolin {

void PrintTo(const OrderValue& v, std::ostream* os) {
  *os << (v.isNumber() ? "number " : "text \"") << v.text(QLocale::c()).toStdString()
      << (v.isNumber() ? "" : "\"");
}

}  // namespace vendolin

namespace vendolin::receivers {

void PrintTo(const ConditionalOrder& o, std::ostream* os) {
  *os << '{' << o.condizioneordine.toStdString() << " alarm " << o.prezzoallarme << " last "
      << o.prezzoultimo << ' ' << o.statoposizione.toStdString() << ' '
      << o.azioneordine.toStdString() << " x" << o.pezziordine << " carico " << o.prezzocarico
      << " dstop " << o.distanzastop << " stop " << o.livellostop << " trail " << o.distanzatrailing
      << '}';
}

void PrintTo(const ConditionalStep& s, std::ostream* os) {
  *os << "rule " << static_cast<int>(s.rule) << " x" << s.contratti << ' '
      << (!s.side                     ? "no order"
          : *s.side == OrderSide::Buy ? "buy"
                                      : "sell");
}

namespace {

using test::buyAndStopRecord;
using test::FakeRoot;
using test::RecordedPlatforms;
using test::risingBuyRecord;
using vendolin::test::goldenSteps;

constexpr auto kBuy = OrderSide::Buy;
constexpr auto kSell = OrderSide::Sell;
using R = ConditionalRule;

struct RuleCase {
  std::string name;
  ConditionalOrder before;
  std::vector<ConditionalStep> steps;
  ConditionalOrder after;
};

// The order of a case: a rising entry to buy 2 at 100, first stop 10 away, trailing 5.
ConditionalOrder risingBuy() {
  ConditionalOrder o;
  o.condizioneordine = QStringLiteral(">=");
  o.prezzoallarme = 100;
  o.prezzoultimo = 100;
  o.statoposizione = QStringLiteral("FLAT");
  o.azioneordine = QStringLiteral("BUY");
  o.pezziordine = 2;
  o.distanzastop = 10;
  o.distanzatrailing = 5;
  return o;
}

// An open position with its stop at `stop`, trailing 5, the price now at `last`.
ConditionalOrder open(const char* side, double stop, double last) {
  ConditionalOrder o;
  o.prezzoultimo = last;
  o.statoposizione = QString::fromLatin1(side);
  o.pezziordine = 3;
  o.prezzocarico = 100;
  o.livellostop = stop;
  o.distanzatrailing = 5;
  return o;
}

template <typename Order, typename F>
Order with(Order o, F change) {
  change(o);
  return o;
}

std::vector<RuleCase> ruleCases() {
  const ConditionalOrder buy = risingBuy();
  return {
      {"empty order", {}, {}, {}},
      {"price below the activation price",
       with(buy, [](auto& o) { o.prezzoultimo = 99.99; }),
       {},
       with(buy, [](auto& o) { o.prezzoultimo = 99.99; })},
      // Numbers, not texts: 9 is below 10.
      {"nine below ten",
       with(buy, [](auto& o) { o.prezzoallarme = 10, o.prezzoultimo = 9; }),
       {},
       with(buy, [](auto& o) { o.prezzoallarme = 10, o.prezzoultimo = 9; })},
      // The first stop is 90; rule 5 of the same call raises it to 95.
      {"at the activation price opens a long and trails its stop",
       buy,
       {{R::EntryAtOrAbove, 2, kBuy}},
       with(buy,
            [](auto& o) { o.statoposizione = "LONG", o.prezzocarico = 100, o.livellostop = 95; })},
      {"stop distance 0 opens and closes a long in one call",
       with(buy, [](auto& o) { o.distanzastop = 0; }),
       {{R::EntryAtOrAbove, 2, kBuy}, {R::LongStop, 2, kSell}},
       with(buy, [](auto& o) { o.distanzastop = 0, o.livellostop = 100; })},
      {"stop distance 0 opens and closes a short in one call",
       with(
           buy,
           [](auto& o) { o.condizioneordine = "<=", o.azioneordine = "SELL", o.distanzastop = 0; }),
       {{R::EntryAtOrBelow, 2, kSell}, {R::ShortStop, 2, kBuy}},
       with(buy,
            [](auto& o) {
              o.condizioneordine = "<=", o.azioneordine = "SELL", o.distanzastop = 0,
              o.livellostop = 100;
            })},
      {"at or below the level opens a short",
       with(buy,
            [](auto& o) {
              o.condizioneordine = "<=", o.azioneordine = "SELL", o.prezzoultimo = 95,
              o.distanzatrailing = 20;
            }),
       {{R::EntryAtOrBelow, 2, kSell}},
       with(buy,
            [](auto& o) {
              o.condizioneordine = "<=", o.azioneordine = "SELL", o.prezzoultimo = 95,
              o.distanzatrailing = 20, o.statoposizione = "SHORT", o.prezzocarico = 95,
              o.livellostop = 105;
            })},
      {"above the level, no entry at or below",
       with(buy, [](auto& o) { o.condizioneordine = "<=", o.prezzoultimo = 100.5; }),
       {},
       with(buy, [](auto& o) { o.condizioneordine = "<=", o.prezzoultimo = 100.5; })},
      // The rule fires again at every call: nothing but the quantity and platform moves.
      {"an unknown action builds the lines and places nothing",
       with(buy, [](auto& o) { o.azioneordine = "buy"; }),
       {{R::EntryAtOrAbove, 2, std::nullopt}},
       with(buy, [](auto& o) { o.azioneordine = "buy"; })},
      {"any other condition opens nothing",
       with(buy, [](auto& o) { o.condizioneordine = "=>"; }),
       {},
       with(buy, [](auto& o) { o.condizioneordine = "=>"; })},
      {"a long in lower case is flat for the entries",
       with(buy, [](auto& o) { o.statoposizione = "long"; }),
       {{R::EntryAtOrAbove, 2, kBuy}},
       with(buy,
            [](auto& o) { o.statoposizione = "LONG", o.prezzocarico = 100, o.livellostop = 95; })},
      {"a long in lower case matches no stop", open("long", 95, 90), {}, open("long", 95, 90)},
      {"a long exactly at its stop sells the quantity of the call",
       open("LONG", 95, 95),
       {{R::LongStop, 3, kSell}},
       with(open("LONG", 95, 95), [](auto& o) { o.statoposizione = "FLAT", o.prezzocarico = 0; })},
      {"a long trails past the distance", open("LONG", 95, 101), {}, open("LONG", 96, 101)},
      {"a long at the distance keeps its stop", open("LONG", 95, 100), {}, open("LONG", 95, 100)},
      {"a long stop never falls", open("LONG", 95, 99), {}, open("LONG", 95, 99)},
      {"a short trails past the distance", open("SHORT", 105, 99), {}, open("SHORT", 104, 99)},
      {"a short at the distance keeps its stop",
       open("SHORT", 105, 100),
       {},
       open("SHORT", 105, 100)},
      {"a short exactly at its stop buys",
       open("SHORT", 105, 105),
       {{R::ShortStop, 3, kBuy}},
       with(open("SHORT", 105, 105),
            [](auto& o) { o.statoposizione = "FLAT", o.prezzocarico = 0; })},
  };
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, LeaveTheOrderAndAskForTheSteps) {
  const RuleCase& c = GetParam();
  ConditionalOrder o = c.before;
  EXPECT_EQ(applyConditionalRules(o), c.steps);
  EXPECT_EQ(o, c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, Rules, ::testing::ValuesIn(ruleCases()), vendolin::test::ByName());

// An order that could not be placed ends the call at that step: the long opened with a stop at
// the price stays open, its stop-out not asked for.
TEST(Rules, AFailedOrderEndsTheCall) {
  ConditionalOrder o = with(risingBuy(), [](auto& x) { x.distanzastop = 0; });
  int asked = 0;
  applyConditionalRules(o, [&asked](const ConditionalStep&) {
    ++asked;
    return false;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(o.statoposizione, u"LONG");
  EXPECT_EQ(o.prezzocarico, 100);
  EXPECT_EQ(o.livellostop, 100);
}

// A window's values as its last signal left them: JTrader's key F2, a change of 1.
struct WindowRun : FakeRoot, RecordedPlatforms {
  explicit WindowRun(const ConditionalOrderProfile& p) : RecordedPlatforms(fake), profile(p) {
    values.simbolotoll = QStringLiteral("F2");
    values.variazione = 1;
    values.contratti = 1;
    if (p.placement->macros) values.lines.percorso = macroFolder(*p.placement->macros);
  }
  void run(const QString& platformBox, QObject* window = nullptr) {
    ordinicondizionati(*fake.services, profile, order, platformBox, values, window);
  }
  const ConditionalOrderProfile& profile;
  ConditionalOrder order = with(risingBuy(), [](auto& o) { o.distanzastop = 0; });
  OrderWindowValues values;
};

struct WindowCase {
  std::string name;
  const ConditionalOrderProfile* profile;
  const char* platformBox;
  const char* piattaformaordine;
  const char* endState;  // `statoposizione` when the call has ended
};

// One call opens a long and closes it again (stop distance 0): a buy and a sell, each after the
// window's `macro` with `contratti` := 2 and `tol` := the platform, as golden/conditional-<case>
// lists them. JTrader's driver takes "Jtrader" where the window has it; a platform the
// window's builder lacks ("jtrader": letter case counts) places nothing and says so, which
// ends the call of the receivers and the launcher and is skipped by the provider window.
std::vector<WindowCase> windowCases() {
  return {
      {"web jtrader", &kConditionalWeb, "Jtrader", "", "FLAT"},
      {"web fxrefco", &kConditionalWeb, "FXRefco", "", "FLAT"},
      {"web jtrader lower case", &kConditionalWeb, "jtrader", "", "LONG"},
      {"tsclient jtrader", &kConditionalTSClient, "Jtrader", "", "FLAT"},
      {"tsclient strategy runner", &kConditionalTSClient, "Strategy Runner", "", "FLAT"},
      {"client jtrader", &kConditionalClient, "FXRefco", "Jtrader", "FLAT"},
      {"client empty", &kConditionalClient, "FXRefco", "", "LONG"},
      {"web keria jtrader", &kConditionalWeb_keria, "Jtrader", "FXRefco", "FLAT"},
      {"web keria fxrefco", &kConditionalWeb_keria, "FXRefco", "", "FLAT"},
  };
}

class WindowCopy : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowCopy, PlacesTheStepsAsItsWindowDoes) {
  const WindowCase& c = GetParam();
  WindowRun w(*c.profile);
  w.order.piattaformaordine = QString::fromUtf8(c.piattaformaordine);
  w.run(QString::fromUtf8(c.platformBox));

  EXPECT_EQ(w.record(),
            goldenSteps(QStringLiteral("conditional-") +
                        QString::fromStdString(vendolin::test::nameFrom(c.name)).toLower()));
  EXPECT_EQ(w.order.statoposizione, QString::fromUtf8(c.endState));
  EXPECT_EQ(w.values.contratti, 2);
  EXPECT_EQ(w.values.tol, QString::fromUtf8(c.profile == &kConditionalClient ? c.piattaformaordine
                                                                             : c.platformBox));
}

INSTANTIATE_TEST_SUITE_P(Table, WindowCopy, ::testing::ValuesIn(windowCases()),
                         vendolin::test::ByName());

// The lines a copy builds stay the window's: the receivers' `Buy` and `Sell` hold the last
// lines built, and another row of the builder is left as it was.
TEST(WindowCopy, LeavesTheBuiltLinesInTheWindow) {
  WindowRun w(kConditionalWeb);
  w.values.lines.DBuy = QStringLiteral("earlier");
  w.run(QStringLiteral("FXRefco"));
  EXPECT_EQ(w.values.lines.Buy,
            u"c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\FXRefco\\FXR_SB.mxe /EN /VN2:2 "
            u"/VT2:vendolinc");
  EXPECT_EQ(w.values.lines.Sell,
            u"c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\FXRefco\\FXR_SS.mxe /EN /VN2:2 "
            u"/VT2:vendolinc");
}

// A window that goes away while its first order runs gets no second order.
TEST(WindowCopy, PlacesNothingMoreOnceTheWindowHasGone) {
  WindowRun w(kConditionalWeb);
  auto window = std::make_unique<QObject>();
  w.duringNextEvents([&window] { window.reset(); });
  w.run(QStringLiteral("Jtrader"), window.get());
  const QStringList keys = w.fake.desktop->trace().filter(QStringLiteral("keys \"{F2}\""));
  EXPECT_EQ(keys.size(), 1) << keys.join(u' ').toStdString();
}

// ---- The launcher's and the provider window's record ----

// Every field read by its leading number, digits with a point: a comma, a letter (an exponent's
// "e" too) or the end ends it; no number is 0.
TEST(Record, ReadsEachNumberByItsLeadingNumber) {
  ConditionalOrderRecord r;
  r.condizione = QStringLiteral(">=");
  r.prezzoallarme = QStringLiteral("100,9");
  r.ultimoprezzo = QStringLiteral(" 101.25 ");
  r.azione = QStringLiteral("BUY");
  r.statoposizione = QStringLiteral("FLAT");
  r.carico = QStringLiteral("abc");
  r.distanzastop = QStringLiteral("1e1");
  r.livellostop = QStringLiteral("2E-1");
  r.distanzatrailing = QStringLiteral("5x");
  r.quantitaordine = QStringLiteral("2 contratti");
  r.piattaformaordine = QStringLiteral("FXRefco");
  ConditionalOrder o = risingBuy();
  o.prezzoultimo = 101.25;
  o.distanzastop = 1;
  o.livellostop = 2;
  o.piattaformaordine = QStringLiteral("FXRefco");
  EXPECT_EQ(conditionalOrder(r), o);
}

struct RecordCase {
  std::string name;
  ConditionalOrderRecord before;
  // Each order asked for, as (rule, side); every one goes.
  std::vector<std::pair<ConditionalRule, OrderSide>> orders;
  ConditionalOrderRecord after;
  OrderValue contratti;  // the window's quantity afterwards (it was 7): the record's text
};

// An open position with its stop at `stop`, trailing 5, the price now at `last`, 3 contracts.
ConditionalOrderRecord openRecord(const char* side, const char* stop, const char* last) {
  ConditionalOrderRecord r;
  r.statoposizione = QString::fromLatin1(side);
  r.livellostop = QString::fromLatin1(stop);
  r.ultimoprezzo = QString::fromLatin1(last);
  r.carico = QStringLiteral("100");
  r.distanzatrailing = QStringLiteral("5");
  r.quantitaordine = QStringLiteral("3");
  return r;
}

std::vector<RecordCase> recordCases() {
  const ConditionalOrderRecord buy = risingBuyRecord();
  return {
      {"empty record", {}, {}, {}, 7.0},
      // Numbers, not texts: 9 is below 10.
      {"nine below ten",
       with(buy, [](auto& r) { r.prezzoallarme = "10", r.ultimoprezzo = "9"; }),
       {},
       with(buy, [](auto& r) { r.prezzoallarme = "10", r.ultimoprezzo = "9"; }),
       7.0},
      // The first stop is 90; rule 5 of the same call raises it to 95.
      {"a buy at the level",
       buy,
       {{R::EntryAtOrAbove, kBuy}},
       with(buy,
            [](auto& r) { r.statoposizione = "LONG", r.carico = "100", r.livellostop = "95"; }),
       OrderValue(QStringLiteral("2"))},
      // The stop is the price itself: rule 3 closes the position in the same call.
      {"no stop distance buys and sells",
       buyAndStopRecord(),
       {{R::EntryAtOrAbove, kBuy}, {R::LongStop, kSell}},
       with(buy,
            [](auto& r) {
              r.distanzastop = "", r.statoposizione = "FLAT", r.carico = "0", r.livellostop = "100";
            }),
       OrderValue(QStringLiteral("2"))},
      {"an unknown action changes no field",
       with(buy, [](auto& r) { r.azione = "HOLD"; }),
       {},
       with(buy, [](auto& r) { r.azione = "HOLD"; }),
       OrderValue(QStringLiteral("2"))},
      {"a long trails to 96",
       openRecord("LONG", "95", "101"),
       {},
       openRecord("LONG", "96", "101"),
       7.0},
      {"a long stop never falls",
       openRecord("LONG", "95", "99"),
       {},
       openRecord("LONG", "95", "99"),
       7.0},
      {"a short trails to 104",
       openRecord("SHORT", "105", "99"),
       {},
       openRecord("SHORT", "104", "99"),
       7.0},
      {"a short at its stop buys",
       openRecord("SHORT", "105", "105"),
       {{R::ShortStop, kBuy}},
       with(openRecord("SHORT", "105", "105"),
            [](auto& r) { r.statoposizione = "FLAT", r.carico = "0"; }),
       OrderValue(QStringLiteral("3"))},
  };
}

// The launcher's copy with its platform in the record (its lines start), and the provider's
// with "Jtrader" in its platform list (JTrader's driver): the same record, the same rules.
struct RecordRun : FakeRoot, RecordedPlatforms {
  explicit RecordRun(const ConditionalOrderProfile& p) : RecordedPlatforms(fake), profile(p) {
    values.tol = QStringLiteral("T3");
    values.contratti = 7;
    values.simbolotoll = QStringLiteral("F2");
    values.variazione = 1;
    if (p.placement->macros) values.lines.percorso = macroFolder(*p.placement->macros);
  }
  ConditionalOrderOutcome run(ConditionalOrderRecord r) {
    return ordinicondizionati(*fake.services, profile, std::move(r), QStringLiteral("Jtrader"),
                              values);
  }
  const ConditionalOrderProfile& profile;
  OrderWindowValues values;
};

struct RecordCopy {
  const char* name;
  const ConditionalOrderProfile* profile;
  const char* platform;  // `tol` after a rule fired
};
constexpr RecordCopy kRecordCopies[] = {{"client", &kConditionalClient, "FXRefco"},
                                        {"web_keria", &kConditionalWeb_keria, "Jtrader"}};

class RecordRules : public ::testing::TestWithParam<std::tuple<RecordCase, RecordCopy>> {};

TEST_P(RecordRules, LeaveTheRecordAndPlaceTheOrders) {
  const auto& [c, copy] = GetParam();
  RecordRun w(*copy.profile);
  ConditionalOrderRecord before = c.before;
  // The launcher's platform comes with the record (the empty record stays empty).
  if (copy.profile == &kConditionalClient && before != ConditionalOrderRecord{})
    before.piattaformaordine = QStringLiteral("FXRefco");
  ConditionalOrderRecord after = c.after;
  after.piattaformaordine = before.piattaformaordine;

  const ConditionalOrderOutcome out = w.run(before);
  EXPECT_EQ(out.ordinecondizionato, after);
  ASSERT_EQ(out.orders.size(), c.orders.size());
  for (std::size_t i = 0; i < c.orders.size(); ++i) {
    EXPECT_EQ(out.orders[i].step.rule, c.orders[i].first);
    EXPECT_EQ(out.orders[i].step.side, c.orders[i].second);
    EXPECT_EQ(out.orders[i].placed, Placed::Done);
  }
  EXPECT_EQ(w.values.contratti, c.contratti);
  // The platform moves only when a rule fired.
  EXPECT_EQ(w.values.tol,
            c.contratti == OrderValue(7.0) ? QStringLiteral("T3") : QString::fromLatin1(copy.platform));
  // Each order went as the window places them: a started line, or a JTrader ticket.
  const int tickets =
      static_cast<int>(w.fake.desktop->trace().filter(QStringLiteral("keys \"{F2}\"")).size());
  const int lines = static_cast<int>(w.started().size());
  EXPECT_EQ(copy.profile == &kConditionalClient ? lines : tickets,
            static_cast<int>(c.orders.size()));
  EXPECT_EQ(copy.profile == &kConditionalClient ? tickets : lines, 0);
  EXPECT_TRUE(w.fake.dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, RecordRules,
                         ::testing::Combine(::testing::ValuesIn(recordCases()),
                                            ::testing::ValuesIn(kRecordCopies)),
                         [](const ::testing::TestParamInfo<std::tuple<RecordCase, RecordCopy>>& p) {
                           return vendolin::test::nameFrom(std::get<0>(p.param).name) + "_" +
                                  std::get<1>(p.param).name;
                         });

// Under a decimal comma a fractional stop keeps its fraction within the call: the first stop
// 95.5 stays above the trailing level 95.2 (read back as 95 it would have been raised to it).
TEST(RecordRules, AFractionalStopKeepsItsFractionUnderADecimalComma) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  for (const RecordCopy& copy : kRecordCopies) {
    SCOPED_TRACE(copy.name);
    RecordRun w(*copy.profile);
    const ConditionalOrderOutcome out = w.run(with(risingBuyRecord(), [](auto& r) {
      r.distanzastop = "4.5", r.distanzatrailing = "4.8", r.piattaformaordine = "FXRefco";
    }));
    EXPECT_EQ(out.ordinecondizionato.livellostop, u"95.5");
    EXPECT_EQ(out.ordinecondizionato.statoposizione, u"LONG");
    ASSERT_EQ(out.orders.size(), 1U);
    EXPECT_EQ(out.orders[0].placed, Placed::Done);
  }
  QLocale::setDefault(before);
}

// The launcher's copy ends at an order that did not go; the provider's goes on, so its
// position is closed again in the same call, and the outcome says which went.
TEST(RecordRules, AFailedOrderEndsTheLaunchersCallAndNotTheProviders) {
  ConditionalOrderRecord noStop = buyAndStopRecord();
  noStop.piattaformaordine = QStringLiteral("Visualtrader");  // no macro of the launcher's
  RecordRun client(kConditionalClient);
  ConditionalOrderOutcome out = ordinicondizionati(*client.fake.services, kConditionalClient,
                                                   noStop, QString(), client.values);
  ASSERT_EQ(out.orders.size(), 1U);
  EXPECT_EQ(out.orders[0].placed, Placed::Failed);
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"LONG");
  EXPECT_EQ(client.fake.dialogs->shown().size(), 1);

  RecordRun provider(kConditionalWeb_keria);
  out = ordinicondizionati(*provider.fake.services, kConditionalWeb_keria, noStop,
                           QStringLiteral("Strategy Runner"), provider.values);
  ASSERT_EQ(out.orders.size(), 2U);
  EXPECT_EQ(out.orders[0].placed, Placed::Failed);
  EXPECT_EQ(out.orders[1].placed, Placed::Failed);
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(out.ordinecondizionato.carico, u"0");
  EXPECT_TRUE(provider.started().isEmpty());
}

struct QuantityCase {
  const char* name;
  const char* quantitaordine;
};

class RecordQuantity : public ::testing::TestWithParam<std::tuple<QuantityCase, RecordCopy>> {};

// The quantity of an order is the text of `quantitaordine`: a text that is no number of lots
// more than 0 places nothing (no line of 0 lots or of a word, no ticket) and tells the user; the
// launcher's call ends there with the long opened, the provider's goes on to its stop-out,
// which fails the same way.
TEST_P(RecordQuantity, ATextThatIsNoNumberPlacesNoOrder) {
  const auto& [c, copy] = GetParam();
  RecordRun w(*copy.profile);
  ConditionalOrderRecord r = buyAndStopRecord();
  r.quantitaordine = QString::fromUtf8(c.quantitaordine);
  r.piattaformaordine = QStringLiteral("FXRefco");
  const ConditionalOrderOutcome out = w.run(r);
  const std::size_t asked = copy.profile == &kConditionalClient ? 1 : 2;
  ASSERT_EQ(out.orders.size(), asked);
  for (const PlacedOrder& o : out.orders) EXPECT_EQ(o.placed, Placed::Failed);
  EXPECT_EQ(w.values.contratti, OrderValue(QString::fromUtf8(c.quantitaordine)));
  EXPECT_TRUE(w.started().isEmpty());
  EXPECT_TRUE(w.fake.desktop->trace().filter(QStringLiteral("keys")).isEmpty());
  const QString told = QStringLiteral("La quantità dell'ordine condizionato (\"%1\") non è un "
                                      "numero di contratti maggiore di 0.\nL'ordine non è stato "
                                      "eseguito.")
                           .arg(QString::fromUtf8(c.quantitaordine));
  EXPECT_EQ(w.fake.dialogs->texts(), QStringList(static_cast<qsizetype>(asked), told));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordQuantity,
    ::testing::Combine(::testing::Values(QuantityCase{"empty", ""}, QuantityCase{"word", "due"},
                                         QuantityCase{"zero", "0"},
                                         QuantityCase{"with_a_word", "2 contratti"},
                                         QuantityCase{"negative", "-1"},
                                         QuantityCase{"exponent", "1e3"},
                                         QuantityCase{"blank", " 2"}),
                       ::testing::ValuesIn(kRecordCopies)),
    [](const ::testing::TestParamInfo<std::tuple<QuantityCase, RecordCopy>>& p) {
      return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
    });

// A quantity of lots, whole or with a point, goes to the order as it is written: the launcher's
// line and the provider's ticket carry its text.
TEST(RecordQuantity, ANumberGoesAsItIsWritten) {
  RecordRun client(kConditionalClient);
  ConditionalOrderRecord r = risingBuyRecord();
  r.quantitaordine = QStringLiteral("03");
  r.piattaformaordine = QStringLiteral("FXRefco");
  ASSERT_EQ(client.run(r).orders.size(), 1U);
  ASSERT_EQ(client.started().size(), 1);
  EXPECT_TRUE(client.started()[0].contains(u" /VN2:03 ")) << client.started()[0].toStdString();

  RecordRun provider(kConditionalWeb_keria);
  r.quantitaordine = QStringLiteral("1.5");
  const ConditionalOrderOutcome out = provider.run(r);
  ASSERT_EQ(out.orders.size(), 1U);
  EXPECT_EQ(out.orders[0].placed, Placed::Done);
  EXPECT_EQ(provider.fake.desktop->typed(), (QStringList{"{F2}", "1.5"}));
  EXPECT_TRUE(provider.fake.dialogs->texts().isEmpty());
}

// The quotient keeps its fraction in the system's number form; a divisor of 0, empty or no
// number gives none.
TEST(Calcolarapporto, DividesAndKeepsTheFraction) {
  const QLocale it(QLocale::Italian, QLocale::Italy);
  EXPECT_EQ(calcolarapporto(QStringLiteral("7"), QStringLiteral("2"), it), u"3,5");
  EXPECT_EQ(calcolarapporto(QStringLiteral("7,5"), QStringLiteral("-2,5"), it), u"-3");
  EXPECT_EQ(calcolarapporto(QStringLiteral("7"), QStringLiteral("2"), QLocale::c()), u"3.5");
  EXPECT_EQ(calcolarapporto(QStringLiteral("7"), QStringLiteral("0"), it), std::nullopt);
  EXPECT_EQ(calcolarapporto(QStringLiteral("7"), QString(), it), std::nullopt);
  EXPECT_EQ(calcolarapporto(QString(), QString(), it), std::nullopt);
  EXPECT_EQ(calcolarapporto(QStringLiteral("7"), QStringLiteral("due"), it), std::nullopt);
  EXPECT_EQ(calcolarapporto(QStringLiteral("1e308"), QStringLiteral("1e-308"), QLocale::c()),
            std::nullopt);
}

}  // namespace
}  // namespace vendolin::receivers
