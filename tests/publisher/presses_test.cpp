// The presses of a row's buttons as plain rules: the text each puts at the end of its manual
// line, the quantity it leaves, the target it writes and the order it executes.
#include "publisher/presses.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"

namespace vendolin::publisher {
namespace {

struct PressCase {
  const char* name;
  PressButton button;
  PricedSide lastPriced;
  const char* text;
  const char* contratti;  // nullptr: left as it was
  const char* target;     // nullptr: not written
  PressOrder order;
  bool isOrder;
};

// Contracts "2", price "1.2500", stop "0.0050", target "1,3", message "Chiudere metà" under
// it_IT.
const PressCase kPresses[] = {
    {"priced_buy", PressButton::buyy, PricedSide::None,
     "BUY 2 contratti at: 1.2500  stop at: 1,245", "2", "1,255", PressOrder::JTraderBuy, true},
    {"priced_sell", PressButton::selll, PricedSide::None,
     "Sell 2 contratti at: 1.2500  stop at: 1,255", "2", "1,245", PressOrder::MacroSell, true},
    {"exit_before_any_priced_press", PressButton::exit, PricedSide::None, "Exit at: 1,3", "2",
     nullptr, PressOrder::MacroSell, true},
    {"exit_after_a_priced_buy", PressButton::exit, PricedSide::Buy, "Exit at: 1,3", "2", nullptr,
     PressOrder::MacroSell, true},
    {"exit_after_a_priced_sell_buys_back", PressButton::exit, PricedSide::Sell, "Exit at: 1,3", "2",
     nullptr, PressOrder::MacroBuy, true},
    {"status_buy", PressButton::compra, PricedSide::None, "BUY 1 : Posizione attuale LONG", "1",
     nullptr, PressOrder::MacroBuy, true},
    {"status_sell", PressButton::vendi, PricedSide::Sell, "SELL -1 : Posizione attuale SHORT", "1",
     nullptr, PressOrder::MacroSell, true},
    {"flat", PressButton::Flat, PricedSide::None, "Posizione Attuale FLAT", "-1", nullptr,
     PressOrder::None, false},
    {"hidden_long", PressButton::LONGG, PricedSide::None, "Posizione Attuale LONG", "-1", nullptr,
     PressOrder::None, false},
    {"hidden_short", PressButton::SHORT, PricedSide::None, "Posizione Attuale SHORT", "-1", nullptr,
     PressOrder::None, false},
    {"message", PressButton::Mex, PricedSide::None, "Chiudere metà", nullptr, nullptr,
     PressOrder::None, false},
};

class PressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(PressTest, TextQuantityTargetAndOrder) {
  const PressCase& c = GetParam();
  InvioRowTexts row;
  row.canale = QStringLiteral("03");
  row.key = QStringLiteral("F2");
  row.contratt = QStringLiteral("2");
  row.price = QStringLiteral("1.2500");
  row.tickstop = QStringLiteral("0.0050");
  row.target = QStringLiteral("1,3");
  row.sistema = QStringLiteral("Chiudere metà");
  const ManualPress p = manualPress(c.button, row, c.lastPriced, QLocale(QStringLiteral("it_IT")));
  EXPECT_EQ(p.text, QString::fromUtf8(c.text));
  EXPECT_EQ(p.contratti,
            c.contratti ? std::optional(QString::fromLatin1(c.contratti)) : std::nullopt);
  EXPECT_EQ(p.target, c.target ? std::optional(QString::fromLatin1(c.target)) : std::nullopt);
  EXPECT_EQ(p.order, c.order);
  EXPECT_EQ(p.isOrder, c.isOrder);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressTest, ::testing::ValuesIn(kPresses), test::ByName());

// The priced texts write the price and the contracts as typed and count them by their numeric
// values: a price typed with a comma counts as its whole part; the target follows the
// system's number form.
TEST(PricedPressTest, PricesCountByTheirNumericValues) {
  InvioRowTexts row;
  row.contratt = QStringLiteral("1,5");
  row.price = QStringLiteral("1,25");
  row.tickstop = QStringLiteral("0.0050");
  const ManualPress it =
      manualPress(PressButton::buyy, row, PricedSide::None, QLocale(QStringLiteral("it_IT")));
  EXPECT_EQ(it.text, QStringLiteral("BUY 1,5 contratti at: 1,25  stop at: 0,995"));
  EXPECT_EQ(it.target, QStringLiteral("1,005"));
  EXPECT_EQ(it.contratti, QStringLiteral("1,5"));
  row.price = QStringLiteral("1.2500");
  const ManualPress us =
      manualPress(PressButton::selll, row, PricedSide::None, QLocale(QStringLiteral("en_US")));
  EXPECT_EQ(us.text, QStringLiteral("Sell 1,5 contratti at: 1.2500  stop at: 1.255"));
  EXPECT_EQ(us.target, QStringLiteral("1.245"));
}

// Only the priced presses change the row's last priced side.
TEST(PricedSideTest, FollowsThePricedPresses) {
  EXPECT_EQ(pricedSideAfter(PressButton::selll, PricedSide::None), PricedSide::Sell);
  EXPECT_EQ(pricedSideAfter(PressButton::buyy, PricedSide::Sell), PricedSide::Buy);
  for (PressButton b : {PressButton::exit, PressButton::compra, PressButton::vendi,
                        PressButton::Flat, PressButton::Mex})
    EXPECT_EQ(pricedSideAfter(b, PricedSide::Sell), PricedSide::Sell);
}

TEST(OrderNotPlacedLineTest, NamesTheRowAndTheReason) {
  EXPECT_EQ(orderNotPlacedLine(QStringLiteral("9.05.07"), 3, QStringLiteral("manca il tasto")),
            QStringLiteral("9.05.07 Ordine della riga 3 non eseguito: manca il tasto"));
  EXPECT_EQ(orderNotPlacedLine(QStringLiteral("9.05.07"), 12, QString()),
            QStringLiteral("9.05.07 Ordine della riga 12 non eseguito"));
}

}  // namespace
}  // namespace vendolin::publisher
