// The position arithmetic of the receivers' channel rows and the position read from a line.
#include "receivers/positions.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/textvalue.h"
#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::receivers {
namespace {

struct ChangeCase {
  const char* name;
  const char* pezzi;
  const char* posprec;
  double direction;
  double posizione;
  double variazione;
  int chiudi;
  int inverti;
  int apri;
  // The quantity of the order on the automatic roads and on the buttons.
  double automatic;
  double manual;
};

class Calcolavariazione : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Calcolavariazione, ChangeFlagsAndQuantities) {
  const ChangeCase& c = GetParam();
  const Variazione v =
      calcolavariazione(QString::fromUtf8(c.pezzi), QString::fromUtf8(c.posprec), c.direction);
  EXPECT_DOUBLE_EQ(v.contratti, textValue(QString::fromUtf8(c.pezzi)));
  EXPECT_DOUBLE_EQ(v.posizione, c.posizione);
  EXPECT_DOUBLE_EQ(v.variazione, c.variazione);
  EXPECT_EQ(v.chiudi, c.chiudi);
  EXPECT_EQ(v.inverti, c.inverti);
  EXPECT_EQ(v.apri, c.apri);
  for (PositionRoad road : {PositionRoad::TradingRoomPoll, PositionRoad::SignalServerMessage}) {
    const RowMove move =
        moveRow(road, QString::fromUtf8(c.pezzi), QString::fromUtf8(c.posprec), c.direction);
    EXPECT_EQ(move.change, v);
    EXPECT_DOUBLE_EQ(move.contratti, c.automatic);
  }
  EXPECT_DOUBLE_EQ(moveRow(PositionRoad::ManualButton, QString::fromUtf8(c.pezzi),
                           QString::fromUtf8(c.posprec), c.direction)
                       .contratti,
                   c.manual);
}

// The worked values (pezzi 2 unless said) and the edges of the arithmetic.
const ChangeCase kChanges[] = {
    {"flat_to_long", "2", "0", 1, 2, 2, 0, 0, 0, 2, 2},
    {"long_to_flat", "2", "2", 0, 0, -2, 1, 0, 0, 2, 2},
    {"long_reversed", "2", "2", -1, -2, -4, 0, 1, 1, 4, 2},
    {"short_reversed", "2", "-2", 1, 2, 4, 0, 1, 1, 4, 2},
    {"long_again", "2", "2", 1, 2, 0, 1, 0, 0, 0, 2},
    {"flat_again", "2", "0", 0, 0, 0, 1, 1, 0, 0, 2},
    {"fewer_contracts_sells_one", "2", "3", 1, 2, -1, 1, 0, 0, 1, 2},
    {"one_long_to_two_short", "2", "1", -1, -2, -3, 0, 0, 1, 3, 2},
    {"letter_N_three_contracts", "3", "0", 1, 3, 3, 0, 0, 0, 3, 3},
    {"letter_A_from_short_three", "2", "-3", 0, 0, 3, 1, 0, 0, 3, 2},
    {"letter_R_from_long_three", "3", "3", -1, -3, -6, 0, 1, 1, 6, 3},
    {"two_times_one_contract", "1", "0", 2, 2, 2, 0, 0, 0, 2, 1},
    {"no_contracts_closes_any_letter", "", "2", 1, 0, -2, 1, 0, 0, 2, 0},
    {"unreadable_boxes_read_zero", "x", "abc", -1, 0, 0, 1, 1, 0, 0, 0},
    {"lenient_boxes", " 2 contratti", "1,5", 1, 2, 1, 0, 0, 0, 1, 2},
    {"fraction_of_a_contract", "0.5", "0", 1, 0.5, 0.5, 0, 0, 0, 0.5, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Rows, Calcolavariazione, ::testing::ValuesIn(kChanges), test::ByName());

TEST(MoveRow, EachRoadRewritesThePositionWhenItSays) {
  // The poll rewrites only a position that changes; the buttons and the messages always.
  EXPECT_EQ(moveRow(PositionRoad::TradingRoomPoll, u"2", u"2", 1).posprec, std::nullopt);
  EXPECT_EQ(moveRow(PositionRoad::TradingRoomPoll, u"2", u"0", -1).posprec, QStringLiteral("-2"));
  EXPECT_EQ(moveRow(PositionRoad::SignalServerMessage, u"2", u"2", 1).posprec, QStringLiteral("2"));
  EXPECT_EQ(moveRow(PositionRoad::ManualButton, u"2", u"2", 1).posprec, QStringLiteral("2"));
  EXPECT_EQ(moveRow(PositionRoad::ManualButton, u"2", u"-2", 0).posprec, QStringLiteral("0"));
  EXPECT_EQ(moveRow(PositionRoad::ManualButton, u"-1", u"0", 0).posprec, QStringLiteral("0"));
  EXPECT_EQ(moveRow(PositionRoad::SignalServerMessage, u"0.5", u"0", -1).posprec,
            QStringLiteral("-0.5"));
}

TEST(PositionText, ReadsBackAsTheSameNumber) {
  for (double p : {0.0, 3.0, -2.0, 0.5, -1.25, 1e20, 123456789012345.0}) {
    const QString text = positionText(p);
    EXPECT_DOUBLE_EQ(textValue(text), p) << text.toStdString();
  }
  EXPECT_EQ(positionText(-2), u"-2");
  EXPECT_EQ(positionText(1.5), u"1.5");
}

// The download test's value: the letters as numbers, any other second-to-last character as
// itself, nothing for a line too short to have one.
TEST(PositionLetterValue, OfLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"04 A 2026/12/14 9.59.58 Posizione attuale LONG", "1"},
      {"SHORT", "-1"},
      {"FLAT", "0"},
      {"(2) 2 ", "2"},
      {"long", "n"},
      {"N", ""},
      {"", ""},
  };
  for (const auto& [line, value] : cases)
    EXPECT_EQ(positionLetterValue(QString::fromUtf8(line)), QString::fromUtf8(value)) << line;
}

struct LineCase {
  const char* name;
  const char* line;
  std::optional<double> direction;
};

class PositionOfLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PositionOfLine, Direction) {
  const LineCase& c = GetParam();
  EXPECT_EQ(positionDirection(QString::fromUtf8(c.line)), c.direction);
}

const LineCase kLines[] = {
    {"long", "LONG", 1.0},
    {"short", "SHORT", -1.0},
    {"flat", "FLAT", 0.0},
    {"server_line_long", "03 A 2026/12/14 9.05.07 Posizione attuale LONG", 1.0},
    {"spreadsheet_line_short", "01 A 14/12/2026 9.05.07 Posizione attuale (-1) -1 SHORT", -1.0},
    {"two", "2 ", 2.0},
    {"minus_two", "-2 ", -2.0},
    {"twelve", "12 ", 12.0},
    {"spreadsheet_line_two", "01 A 14/12/2026 9.05.07 Posizione attuale (2) 2 ", 2.0},
    {"minus_zero", "-0 ", 0.0},
    {"fraction_with_comma", "0,5 ", std::nullopt},
    {"fraction_with_point", "01 A 14/12/2026 9.05.07 Posizione attuale (0.5) 0.5 ", std::nullopt},
    {"button_panel_time", "00 SB 9.05.03", std::nullopt},
    {"text_and_time", "ciao 9.05.03 ", std::nullopt},
    {"lower_case_letter", "n", std::nullopt},
    {"lower_case_word", "long", std::nullopt},
    {"blank", " ", std::nullopt},
    {"empty", "", std::nullopt},
    {"word_then_blank", "FLAT ", std::nullopt},
    {"two_blanks", "2  ", std::nullopt},
    {"number_not_alone", "(2)2 ", std::nullopt},
    {"plus_sign", "+2 ", std::nullopt},
    {"double_minus", "--2 ", std::nullopt},
    {"sixteen_digits", "1234567890123456 ", std::nullopt},
    {"fifteen_digits", "123456789012345 ", 123456789012345.0},
    {"page_of_text", "<html><body>Errore 404</body></html>\r\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Lines, PositionOfLine, ::testing::ValuesIn(kLines), test::ByName());

}  // namespace
}  // namespace vendolin::receivers
