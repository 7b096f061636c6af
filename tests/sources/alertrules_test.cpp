// The rule table of the MetaStock alerts and the position line, without a window.
#include <gtest/gtest.h>

#include "sources/alertrules.h"
#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::sources {

void PrintTo(const AlertAction& a, std::ostream* os) {
  *os << a.contratti << ' ' << a.word.toStdString() << ' '
      << (a.side == OrderSide::Buy ? "buy " : "sell ") << a.endWord.toStdString();
}

namespace {

struct RuleCase {
  const char* name;
  AlertKind kind;
  const char* word;
  const char* quantity;
  bool acts;
  double contratti;
  const char* newWord;
  OrderSide side;
  const char* endWord;
};

class AlertRuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AlertRuleTable, JudgesTheAlertAgainstTheRememberedWord) {
  const RuleCase& c = GetParam();
  const std::optional<AlertAction> action =
      judgeAlert(c.kind, QString::fromUtf8(c.word), QString::fromUtf8(c.quantity));
  ASSERT_EQ(action.has_value(), c.acts);
  if (!action) return;
  EXPECT_EQ(*action, (AlertAction{c.contratti, QString::fromUtf8(c.newWord), c.side,
                                  QString::fromUtf8(c.endWord)}));
}

using K = AlertKind;
using S = OrderSide;
INSTANTIATE_TEST_SUITE_P(
    Rules, AlertRuleTable,
    ::testing::Values(
        // Buy: a reversal from Short doubles the quantity.
        RuleCase{"buy_from_short", K::Buy, "Short", "2", true, 4, "Long", S::Buy, "LONG"},
        RuleCase{"buy_from_flat", K::Buy, "Flat", "2", true, 2, "Long", S::Buy, "LONG"},
        RuleCase{"buy_on_long", K::Buy, "Long", "2", false, 0, "", S::Buy, ""},
        // No word yet (the first alert, a damaged file): the quantity, as from Flat.
        RuleCase{"buy_without_word", K::Buy, "", "2", true, 2, "Long", S::Buy, "LONG"},
        RuleCase{"buy_on_other_case", K::Buy, "long", "2", true, 2, "Long", S::Buy, "LONG"},
        RuleCase{"sell_from_long", K::Sell, "Long", "2", true, 4, "Short", S::Sell, "SHORT"},
        RuleCase{"sell_from_flat", K::Sell, "Flat", "2", true, 2, "Short", S::Sell, "SHORT"},
        RuleCase{"sell_on_short", K::Sell, "Short", "2", false, 0, "", S::Sell, ""},
        RuleCase{"sell_on_damaged_word", K::Sell, "Lon", "2", true, 2, "Short", S::Sell,
                 "SHORT"},
        RuleCase{"buy_exit_from_long", K::BuyExit, "Long", "2", true, 2, "Flat", S::Sell,
                 "FLAT"},
        RuleCase{"buy_exit_on_flat", K::BuyExit, "Flat", "2", false, 0, "", S::Sell, ""},
        RuleCase{"buy_exit_on_short", K::BuyExit, "Short", "2", false, 0, "", S::Sell, ""},
        RuleCase{"buy_exit_without_word", K::BuyExit, "", "2", false, 0, "", S::Sell, ""},
        RuleCase{"sell_exit_from_short", K::SellExit, "Short", "2", true, 2, "Flat", S::Buy,
                 "FLAT"},
        RuleCase{"sell_exit_on_flat", K::SellExit, "Flat", "2", false, 0, "", S::Buy, ""},
        RuleCase{"sell_exit_on_long", K::SellExit, "Long", "2", false, 0, "", S::Buy, ""},
        // The quantity box read as boxes are: empty is 0, the point is the decimal separator.
        RuleCase{"empty_quantity", K::Buy, "Short", "", true, 0, "Long", S::Buy, "LONG"},
        RuleCase{"fraction_quantity", K::Sell, "Long", "1.5", true, 3, "Short", S::Sell,
                 "SHORT"},
        RuleCase{"comma_quantity", K::SellExit, "Short", "1,5", true, 1, "Flat", S::Buy,
                 "FLAT"},
        RuleCase{"text_quantity", K::Buy, "Flat", "uno", true, 0, "Long", S::Buy, "LONG"}),
    test::ByName());

TEST(AlertRulesTest, KindsComeInTheOrderTheyAreLookedFor) {
  SystemTitles s{QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("BX"),
                 QStringLiteral("SX"), QStringLiteral("F2"), QStringLiteral("1")};
  QStringList titles, names;
  for (const AlertKind k : kAlertKinds) {
    titles.append(alertTitle(s, k));
    names.append(alertKindName(k));
  }
  EXPECT_EQ(titles, QStringList({"B", "S", "BX", "SX"}));
  EXPECT_EQ(names, QStringList({"Buy", "Sell", "Buy Exit", "Sell Exit"}));
}

// Titles are compared whole, letter case ignored; of several, the topmost is taken; an empty
// title names no alert, not even a window without a title.
TEST(AlertRulesTest, AnAlertWindowIsFoundByItsWholeTitle) {
  const QList<ListedWindow> windows = {{4, QString()},
                                       {3, QStringLiteral("ES Buy Alert ")},
                                       {2, QStringLiteral("es buy ALERT")},
                                       {1, QStringLiteral("ES Buy Alert")}};
  EXPECT_EQ(findAlertWindow(windows, QStringLiteral("ES Buy Alert")), 2u);
  EXPECT_EQ(findAlertWindow(windows, QStringLiteral("ES Buy Alert ")), 3u);
  EXPECT_EQ(findAlertWindow(windows, QStringLiteral("ES Buy")), kNoWindow);
  EXPECT_EQ(findAlertWindow(windows, QString()), kNoWindow);
  EXPECT_EQ(findAlertWindow({}, QStringLiteral("ES Buy Alert")), kNoWindow);
}

// System 3 going flat after a Buy Exit: channel "03", three blanks between the time and
// "Posizione", and the position, a blank and the end word at the end, no line end.
TEST(AlertRulesTest, TheLineOfSystemThreeGoingFlat) {
  const std::optional<AlertAction> exit =
      judgeAlert(AlertKind::BuyExit, QStringLiteral("Long"), QStringLiteral("1"));
  ASSERT_TRUE(exit);
  const QString line = metaStockPositionLine(systemChannel(2), QStringLiteral("2026/12/14"),
                                             QStringLiteral("9.05.07"), exit->word,
                                             exit->endWord);
  EXPECT_EQ(line,
            QStringLiteral("03 A 2026/12/14 9.05.07   Posizione attuale    (10000)   Flat FLAT"));
  // What a client reads: the end word's second-to-last letter.
  EXPECT_EQ(line.at(line.size() - 2), u'A');
  EXPECT_EQ(systemChannel(0), QStringLiteral("01"));
  EXPECT_EQ(metaStockPositionLine(systemChannel(0), QStringLiteral("2026/12/14"),
                                  QStringLiteral("14.30.00"), QStringLiteral("Short"),
                                  QStringLiteral("SHORT")),
            QStringLiteral("01 A 2026/12/14 14.30.00   Posizione attuale    (10000)   Short SHORT"));
}

}  // namespace
}  // namespace vendolin::sources
