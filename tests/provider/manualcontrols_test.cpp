#include <gtest/gtest.h>

#include "provider/manualcontrols.h"

namespace vendolin::provider {
namespace {

using Step = ManualExecution::Step;

TEST(ManualExecution, CodesPositionsAndPrices) {
  struct Case {
    const char* code;
    double position;
    std::optional<double> entry;
    double last;
    ManualExecution expected;
  };
  const Case cases[] = {
      {"L", 0, 1240.5, 1234, {Step::Enter, true}},
      {"L", 0, 1234, 1234, {Step::Enter, true}},  // at the last price: no question
      {"L", 0, 1230, 1234, {Step::Ask, true}},
      {"L", 0, std::nullopt, 1234, {Step::Unreadable, true}},
      {"L", 2, 1240.5, 1234, {}},
      {"L", -1, 1230, 1234, {}},
      {"S", 0, 1230, 1234, {Step::Enter, false}},
      {"S", 0, 1234, 1234, {Step::Enter, false}},
      {"S", 0, 1240.5, 1234, {Step::Ask, false}},
      {"S", 0, std::nullopt, 1234, {Step::Unreadable, false}},
      {"S", 1, 1230, 1234, {}},
      {"T", 0, std::nullopt, 0, {Step::TradeOut}},
      {"T", 3, 1230, 1234, {Step::TradeOut}},  // whatever the position
      {"A", 0, 1230, 1234, {Step::Cancel}},
      {"A", 1, 1230, 1234, {}},
      {"C", 0, 1240.5, 1234, {}},
      {"", 0, std::nullopt, 0, {}},  // nothing received yet
      {"l", 0, 1240.5, 1234, {}},    // codes are compared exactly
      {"LS", 0, 1240.5, 1234, {}},
  };
  for (const Case& c : cases) {
    const ManualExecution got =
        manualExecution(QString::fromLatin1(c.code), c.position, c.entry, c.last);
    EXPECT_EQ(got.step, c.expected.step) << c.code << " " << c.position;
    EXPECT_EQ(got.buy, c.expected.buy) << c.code << " " << c.position;
  }
}

TEST(HistoryPagePath, RowsOneToFiveHaveAPage) {
  const char* const pages[] = {"/signalday_ES.asp", "/signalday_AX.asp", "/signalday_MF.asp",
                               "/signalday_MB.asp", "/signalday_NQ.asp"};
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(historyPagePath(row), QString::fromLatin1(pages[row - 1])) << row;
  for (int row : {0, 6, 7, 8, 15}) EXPECT_EQ(historyPagePath(row), QString()) << row;
}

TEST(RaisedPadTitle, IsTheBareTitleCutOneCharacterAfterTheFirstBracket) {
  struct Case {
    const char* simbolotoll;
    const char* simbolotoll2;
    const char* title;
  };
  for (const Case& c : {
           Case{"ES 03-27(ACC)", "ES 03-27", "ES 03-27"},  // no ")" in the pad title: whole
           Case{"(ACC)", "", ""}, Case{"ES (M)(ACC)", "ES (M)", "ES (M)"},
           Case{"NQ (M) 03-27(ACC)", "NQ (M) 03-27", "NQ (M) "},  // cut after the next character
           Case{"X)Y Z(ACC)", "X)Y Z", "X)Y"},
           Case{"ES", "ES", "ES"},  // no bracket at all: nothing to cut
       }) {
    EXPECT_EQ(
        raisedPadTitle(QString::fromLatin1(c.simbolotoll), QString::fromLatin1(c.simbolotoll2)),
        QString::fromLatin1(c.title))
        << c.simbolotoll;
  }
}

}  // namespace
}  // namespace vendolin::provider
