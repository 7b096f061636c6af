#include "tsservers/positionwatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "common/textvalue.h"
#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::tsservers {

void PrintTo(const PositionRow& r, std::ostream* os) {
  *os << "{canale " << r.canale.toStdString() << ", text1 " << r.text1.toStdString()
      << ", Text2a " << r.Text2a.toStdString() << ", pos " << r.pos.toStdString() << ", prezzoin "
      << r.prezzoin.toStdString() << ", posizioneprecedente "
      << r.posizioneprecedente.toStdString() << "}";
}

void PrintTo(const PositionChange& c, std::ostream* os) {
  *os << "{" << c.segnale.toStdString() << " contratti " << c.contratti << " variazione " << c.variazione << " posizione "
      << c.posizione << " chiudi " << c.chiudi << " inverti " << c.inverti << " apri " << c.apri
      << " price " << c.price.toStdString() << " word " << c.word.toStdString() << "}";
}

namespace {

AlertsRecord record(const char* system, const char* symbol, const char* price,
                    const char* position) {
  return {QString::fromUtf8(system), QString::fromUtf8(symbol), QString::fromUtf8(price),
          QString::fromUtf8(position)};
}

const QLocale kItalian(QLocale::Italian, QLocale::Italy);
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);

// ---- The end-time rule, the position text, the flags -------------------------------------

struct EndTimeCase {
  const char* name;
  const char* ora;
  QTime now;
  bool taken;
};

class EndTimeTest : public ::testing::TestWithParam<EndTimeCase> {};

TEST_P(EndTimeTest, TakenBeforeTheEndTimesMinute) {
  const EndTimeCase& c = GetParam();
  EXPECT_EQ(withinEndTime(QString::fromLatin1(c.ora), c.now), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, EndTimeTest,
    ::testing::Values(EndTimeCase{"at_22_29_59", "22.30", QTime(22, 29, 59), true},
                      EndTimeCase{"at_22_30_00", "22.30", QTime(22, 30, 0), false},
                      EndTimeCase{"at_23_59_59", "22.30", QTime(23, 59, 59), false},
                      EndTimeCase{"after_midnight", "22.30", QTime(0, 0, 1), true},
                      EndTimeCase{"h_mm_before", "9.30", QTime(9, 29, 59), true},
                      EndTimeCase{"h_mm_at", "9.30", QTime(9, 30, 0), false},
                      EndTimeCase{"hh_mm_before", "09.30", QTime(9, 29, 0), true},
                      EndTimeCase{"three_digits_never", "930", QTime(0, 1, 0), false},
                      EndTimeCase{"empty_never", "", QTime(0, 1, 0), false},
                      EndTimeCase{"colon_as_separator", "22:30", QTime(22, 29, 0), true},
                      EndTimeCase{"midnight_end_never", "00.00", QTime(0, 0, 0), false}),
    test::ByName());

struct TextCase {
  const char* name;
  const char* text;
  PositionSide side;
  double units;
};

class PositionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PositionTextTest, TheWordAndTheWholeNumberAfterIt) {
  const TextCase& c = GetParam();
  EXPECT_EQ(readPositionText(QString::fromUtf8(c.text)), (PositionText{c.side, c.units}));
}

using enum PositionSide;
INSTANTIATE_TEST_SUITE_P(
    Watch, PositionTextTest,
    ::testing::Values(TextCase{"long_1", "Long 1", Long, 1}, TextCase{"short_2", "Short 2", Short, 2},
                      TextCase{"long_12", "Long 12", Long, 12},
                      TextCase{"short_120", "Short 120", Short, 120},
                      TextCase{"fraction_stops_the_number", "Long 1.5", Long, 1},
                      TextCase{"two_blanks", "Long  3", Long, 3},
                      TextCase{"no_number", "Long", Long, 0},
                      TextCase{"word_read_by_three_letters", "Lonx 4", Long, 4},
                      TextCase{"nine_digits", "Short 999999999", Short, 999999999},
                      TextCase{"ten_digits_no_count", "Long 1234567890", Long, 0},
                      TextCase{"sign_is_no_digit", "Short -2", Short, 0},
                      TextCase{"letter_case_counts", "long 1", None, 0},
                      TextCase{"empty", "", None, 0}, TextCase{"flat", "Flat", None, 0}),
    test::ByName());

TEST(PositionText, SignedUnitsFollowTheSide) {
  EXPECT_EQ((PositionText{Long, 3}.signedUnits()), 3);
  EXPECT_EQ((PositionText{Short, 3}.signedUnits()), -3);
  EXPECT_EQ((PositionText{None, 3}.signedUnits()), 0);
  EXPECT_FALSE(std::signbit(PositionText{Short, 0}.signedUnits()));
}

struct FlagsCase {
  const char* name;
  double posizione;
  double previous;
  ChangeFlags flags;
};

class ChangeFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ChangeFlagsTest, SetInTheirOrder) {
  const FlagsCase& c = GetParam();
  EXPECT_EQ(changeFlags(c.posizione, c.previous), c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, ChangeFlagsTest,
    ::testing::Values(
        // {variazione, chiudi, inverti, apri}
        FlagsCase{"open_long_2", 2, 0, {2, false, false, false}},
        FlagsCase{"reverse_1_to_short_1", -1, 1, {-2, false, true, true}},
        FlagsCase{"reduce_2_to_1", 1, 2, {-1, true, false, false}},
        FlagsCase{"grow_2_to_3", 3, 2, {1, true, false, false}},
        FlagsCase{"close_2_to_0", 0, 2, {-2, true, false, false}},
        FlagsCase{"reverse_2_to_short_1", -1, 2, {-3, false, false, true}},
        FlagsCase{"short_2_to_long_2", 2, -2, {4, false, true, true}}),
    test::ByName());

TEST(NoRecordChange, ClosesARememberedPosition) {
  EXPECT_EQ(noRecordChange(2), (ChangeFlags{-2, true, false, false}));
  EXPECT_EQ(noRecordChange(-1), (ChangeFlags{1, true, false, false}));
  EXPECT_EQ(noRecordChange(0), (ChangeFlags{0, false, false, false}));
}

// ---- The row scan ------------------------------------------------------------------------

struct ScanCase {
  const char* name;
  // The row and the table.
  QString symbol = QStringLiteral("ES");
  QString sistema = QStringLiteral("Trend");
  QString pezzi = QStringLiteral("1");
  QString canale = QStringLiteral("01");
  QString ora = QStringLiteral("22.30");
  QString previous = {};  // the remembered position
  QList<AlertsRecord> records = {};
  QTime now = QTime(10, 0);
  // What the scan gives: no change when `segnale` is empty.
  const char* segnale = "";
  double posizione = 0;
  double variazione = 0;
  bool chiudi = false;
  bool inverti = false;
  bool apri = false;
  const char* price = "";
  const char* Text2a = "FLAT";
  const char* pos = "";
  const char* remembered = "";
  const char* channel = "01";
};

// A row as the window's design and load leave it, with the case's values.
PositionRow rowOf(const ScanCase& c) {
  PositionRow r;
  r.canale = c.canale;
  r.text1 = QStringLiteral("02");
  r.Text1a = c.symbol;
  r.sistema = c.sistema;
  r.pezzi = c.pezzi;
  r.simbolotol = QStringLiteral("F2");
  r.ora = c.ora;
  r.posizioneprecedente = c.previous;
  return r;
}

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, ChangeAndDisplay) {
  const ScanCase& c = GetParam();
  PositionRow row = rowOf(c);
  RowMemory memory;
  const std::optional<PositionChange> change = scanRow(row, memory, &c.records, c.now, kAmerican);
  EXPECT_EQ(row.canale, QString::fromLatin1(c.channel));
  EXPECT_EQ(row.Text2a, QString::fromLatin1(c.Text2a));
  EXPECT_EQ(row.pos, QString::fromLatin1(c.pos));
  EXPECT_EQ(row.posizioneprecedente, QString::fromLatin1(c.remembered));
  if (*c.segnale == 0) {
    EXPECT_EQ(change, std::nullopt);
    return;
  }
  ASSERT_TRUE(change);
  PositionChange expected;
  expected.channel = QString::fromLatin1(c.channel);
  expected.room = QStringLiteral("02");
  expected.simbolo = c.symbol;
  expected.sistem = c.sistema;
  expected.simbolotoll = QStringLiteral("F2");
  expected.contratti = textValue(c.pezzi);
  expected.posizione = c.posizione;
  expected.variazione = c.variazione;
  expected.segnale = QString::fromLatin1(c.segnale);
  expected.chiudi = c.chiudi;
  expected.inverti = c.inverti;
  expected.apri = c.apri;
  expected.price = QString::fromLatin1(c.price);
  expected.word = QString::fromLatin1(c.Text2a);
  EXPECT_EQ(*change, expected);
}

const QList<AlertsRecord> kLong1{record("TrendFollow", "ES", "4500.25", "Long 1")};

// The row takes TrendFollow's Long 1 at `now`.
ScanCase openedLong1(const char* name, QTime now, const char* ora = "22.30") {
  return {.name = name,
          .ora = QString::fromLatin1(ora),
          .records = kLong1,
          .now = now,
          .segnale = "BUY",
          .posizione = 1,
          .variazione = 1,
          .price = "4500.25",
          .Text2a = "LONG",
          .pos = "1",
          .remembered = "1"};
}

INSTANTIATE_TEST_SUITE_P(
    Watch, ScanTest,
    ::testing::Values(
        ScanCase{.name = "design_symbol_not_in_use", .symbol = QStringLiteral("SIMBOLO"),
                 .records = kLong1},
        ScanCase{.name = "empty_symbol_not_in_use", .symbol = {}, .records = kLong1},
        ScanCase{.name = "empty_strategy_not_in_use", .sistema = {}, .records = kLong1},
        openedLong1("strategy_prefix_matches", QTime(10, 0)),
        ScanCase{.name = "strategy_letter_case_counts",
                 .previous = QStringLiteral("1"),
                 .records = {record("trend", "ES", "1", "Long 1"),
                             record("Tren", "ES", "1", "Long 1")},
                 .segnale = "SELL",
                 .variazione = -1,
                 .chiudi = true,
                 .price = "Flat",
                 .pos = "0",
                 .remembered = "0"},
        ScanCase{.name = "symbol_letter_case_counts",
                 .records = {record("TrendFollow", "es", "1", "Long 1")},
                 .pos = "0",
                 .remembered = "0"},
        ScanCase{.name = "first_matching_record_wins",
                 .records = {record("Trend2", "ES", "10", "Short 2"),
                             record("TrendFollow", "ES", "11", "Long 1")},
                 .segnale = "SELL",
                 .posizione = -2,
                 .variazione = -2,
                 .price = "10",
                 .Text2a = "SHORT",
                 .pos = "2",
                 .remembered = "-2"},
        openedLong1("taken_at_22_29_59", QTime(22, 29, 59)),
        // First read past the end time: flat, the table's position set aside (pos untouched).
        ScanCase{.name = "not_taken_at_22_30_00", .records = kLong1, .now = QTime(22, 30)},
        openedLong1("taken_after_midnight", QTime(0, 5)),
        openedLong1("end_9_30_taken_at_09_29", QTime(9, 29), "9.30"),
        ScanCase{.name = "end_9_30_not_at_09_30",
                 .ora = QStringLiteral("9.30"),
                 .records = kLong1,
                 .now = QTime(9, 30)},
        ScanCase{.name = "end_930_never",
                 .ora = QStringLiteral("930"),
                 .records = kLong1,
                 .now = QTime(0, 1)},
        ScanCase{.name = "first_tick_long_2",
                 .records = {record("Trend", "ES", "4500.25", "Long 2")},
                 .segnale = "BUY",
                 .posizione = 2,
                 .variazione = 2,
                 .price = "4500.25",
                 .Text2a = "LONG",
                 .pos = "2",
                 .remembered = "2"},
        ScanCase{.name = "from_1_to_short_1",
                 .previous = QStringLiteral("1"),
                 .records = {record("Trend", "ES", "4499", "Short 1")},
                 .segnale = "SELL",
                 .posizione = -1,
                 .variazione = -2,
                 .inverti = true,
                 .apri = true,
                 .price = "4499",
                 .Text2a = "SHORT",
                 .pos = "1",
                 .remembered = "-1"},
        ScanCase{.name = "from_2_to_long_1",
                 .previous = QStringLiteral("2"),
                 .records = {record("Trend", "ES", "1", "Long 1")},
                 .segnale = "SELL",
                 .posizione = 1,
                 .variazione = -1,
                 .chiudi = true,
                 .price = "1",
                 .Text2a = "LONG",
                 .pos = "1",
                 .remembered = "1"},
        ScanCase{.name = "from_2_to_long_3",
                 .previous = QStringLiteral("2"),
                 .records = {record("Trend", "ES", "1", "Long 3")},
                 .segnale = "BUY",
                 .posizione = 3,
                 .variazione = 1,
                 .chiudi = true,
                 .price = "1",
                 .Text2a = "LONG",
                 .pos = "3",
                 .remembered = "3"},
        ScanCase{.name = "from_1_to_no_record",
                 .previous = QStringLiteral("1"),
                 .records = {},
                 .segnale = "SELL",
                 .variazione = -1,
                 .chiudi = true,
                 .price = "Flat",
                 .pos = "0",
                 .remembered = "0"},
        ScanCase{.name = "long_12_counts_12",
                 .records = {record("Trend", "ES", "1", "Long 12")},
                 .segnale = "BUY",
                 .posizione = 12,
                 .variazione = 12,
                 .price = "1",
                 .Text2a = "LONG",
                 .pos = "12",
                 .remembered = "12"},
        ScanCase{.name = "pezzi_3_times_short_2",
                 .pezzi = QStringLiteral("3"),
                 .records = {record("Trend", "ES", "1", "Short 2")},
                 .segnale = "SELL",
                 .posizione = -6,
                 .variazione = -6,
                 .price = "1",
                 .Text2a = "SHORT",
                 .pos = "6",
                 .remembered = "-6"},
        // Contracts typed by mistake: a position of 1E+15 or more counts as none.
        ScanCase{.name = "absurd_contracts_no_position",
                 .pezzi = QStringLiteral("1e15"),
                 .records = {record("Trend", "ES", "1", "Long 1")},
                 .Text2a = "LONG",
                 .pos = "0",
                 .remembered = "0"},
        // Another word: no position, the display stays as it was but FLAT.
        ScanCase{.name = "other_word_closes",
                 .previous = QStringLiteral("2"),
                 .records = {record("Trend", "ES", "1", "Flat")},
                 .segnale = "SELL",
                 .variazione = -2,
                 .chiudi = true,
                 .price = "1",
                 .remembered = "0"},
        ScanCase{.name = "channel_3_padded",
                 .canale = QStringLiteral("3"),
                 .records = {},
                 .pos = "0",
                 .remembered = "0",
                 .channel = "03"},
        ScanCase{.name = "channel_003_kept",
                 .canale = QStringLiteral("003"),
                 .records = {},
                 .pos = "0",
                 .remembered = "0",
                 .channel = "003"}),
    test::ByName());

// The remaining parts of the scan that the table does not show.
TEST(Scan, ColoursOfLongShortAndRowsNotInUse) {
  PositionRow row = rowOf(ScanCase{.name = ""});
  RowMemory memory;
  const QList<AlertsRecord> shortOne{record("Trend", "ES", "1", "Short 1")};
  scanRow(row, memory, &kLong1, QTime(10, 0), kAmerican);
  EXPECT_EQ(row.Text2aColour, kLongColour);
  EXPECT_EQ(row.posColour, kLongColour);
  EXPECT_EQ(row.prezzoin, QStringLiteral("4500.25"));
  scanRow(row, memory, &shortOne, QTime(10, 0), kAmerican);
  EXPECT_EQ(row.Text2aColour, kShortColour);
  EXPECT_EQ(row.posColour, kShortColour);
  EXPECT_EQ(row.prezzoin, QStringLiteral("1"));

  row.Text1a = QStringLiteral("SIMBOLO");
  row.text1 = QStringLiteral("4");
  EXPECT_EQ(scanRow(row, memory, &shortOne, QTime(10, 0), kAmerican), std::nullopt);
  EXPECT_EQ(row.Text2a, QStringLiteral("FLAT"));
  EXPECT_EQ(row.Text2aColour, colour::kWindowBackground);
  EXPECT_EQ(row.posColour, colour::kWindowBackground);
  EXPECT_EQ(row.text1, QStringLiteral("04"));  // rows not in use are padded too
  EXPECT_EQ(row.posizioneprecedente, QStringLiteral("-1"));
}

// A fractional position is remembered so that it reads back whole under a decimal comma: the
// next tick finds no change, where "0,5" would have read back as 0 and changed on every tick.
TEST(Scan, AFractionalPositionIsRememberedExactlyUnderADecimalComma) {
  PositionRow row = rowOf(ScanCase{.name = ""});
  row.pezzi = QStringLiteral("0.5");
  RowMemory memory;
  const QList<AlertsRecord> long1{record("Trend", "ES", "4500,25", "Long 1")};
  const std::optional<PositionChange> first = scanRow(row, memory, &long1, QTime(10, 0), kItalian);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->posizione, 0.5);
  EXPECT_EQ(row.pos, QStringLiteral("0,5"));
  EXPECT_EQ(scanRow(row, memory, &long1, QTime(10, 0), kItalian), std::nullopt);

  row.pezzi = QStringLiteral("0.1");
  const QList<AlertsRecord> long3{record("Trend", "ES", "4500,25", "Long 3")};
  ASSERT_TRUE(scanRow(row, memory, &long3, QTime(10, 0), kItalian));
  EXPECT_EQ(scanRow(row, memory, &long3, QTime(10, 0), kItalian), std::nullopt);
}

// ---- The end time over several ticks -----------------------------------------------------

struct Tick {
  QTime now;
  std::optional<const char*> position;  // the record's position text; none: no record
  const char* segnale = "";             // empty: no change
  double variazione = 0;
  const char* price = "";
  const char* Text2a = "FLAT";
  const char* remembered = "";
  Colour Text2aColour = colour::kWindowBackground;
};

void runTicks(PositionRow row, const QList<Tick>& ticks) {
  RowMemory memory;
  int n = 0;
  for (const Tick& t : ticks) {
    SCOPED_TRACE(::testing::Message() << "tick " << ++n);
    QList<AlertsRecord> records;
    if (t.position) records.append(record("Trend", "ES", "4500", *t.position));
    const std::optional<PositionChange> change = scanRow(row, memory, &records, t.now, kAmerican);
    EXPECT_EQ(change ? change->segnale : QString(), QString::fromLatin1(t.segnale));
    if (change) {
      EXPECT_EQ(change->variazione, t.variazione);
      EXPECT_EQ(change->price, QString::fromLatin1(t.price));
      EXPECT_EQ(change->word, QString::fromLatin1(t.Text2a));
      if (change->price == kFlatPrice) {
        EXPECT_EQ(change->posizione, 0);
        EXPECT_TRUE(change->chiudi);
      }
    }
    EXPECT_EQ(row.Text2a, QString::fromLatin1(t.Text2a));
    EXPECT_EQ(row.Text2aColour, t.Text2aColour);
    EXPECT_EQ(row.posizioneprecedente, QString::fromLatin1(t.remembered));
  }
}

constexpr Colour kLong = kLongColour;
constexpr Colour kDesk = kDesktopColour;

// Past its end time the row closes its position once and stays flat while the table shows the
// position it set aside, across midnight; a new position or no record is taken against 0.
TEST(EndTime, ClosesOnceAndKeepsTheSetAsidePositionAcrossMidnight) {
  runTicks(rowOf(ScanCase{.name = ""}),
           {
               {QTime(10, 0), "Long 1", "BUY", 1, "4500", "LONG", "1", kLong},
               {QTime(22, 29, 59), "Long 1", "", 0, "", "LONG", "1", kLong},
               {QTime(22, 30, 0), "Long 1", "SELL", -1, "Flat", "FLAT", "0", kDesk},
               {QTime(22, 45), "Long 1", "", 0, "", "FLAT", "0", kDesk},
               {QTime(23, 59, 59), "Long 1", "", 0, "", "FLAT", "0", kDesk},
               {QTime(0, 0, 1), "Long 1", "", 0, "", "FLAT", "0", kDesk},
               {QTime(0, 10), "Long 2", "BUY", 2, "4500", "LONG", "2", kLong},
               {QTime(0, 20), std::nullopt, "SELL", -2, "Flat", "FLAT", "0",
                colour::kWindowBackground},
           });
}

// A row first read past its end time starts flat; what the table shows later than the end time
// is set aside too, and the no-record rule closes at any hour.
TEST(EndTime, FirstReadPastTheEndTimeStartsFlat) {
  runTicks(rowOf(ScanCase{.name = ""}),
           {
               {QTime(23, 0), "Long 1", "", 0, "", "FLAT", "", kDesk},
               {QTime(23, 30), "Short 1", "", 0, "", "FLAT", "", kDesk},
               {QTime(0, 5), "Short 1", "", 0, "", "FLAT", "", kDesk},
               {QTime(0, 6), "Short 2", "SELL", -2, "4500", "SHORT", "-2", kShortColour},
               {QTime(22, 40), std::nullopt, "BUY", 2, "Flat", "FLAT", "0",
                colour::kWindowBackground},
               {QTime(22, 50), std::nullopt, "", 0, "", "FLAT", "0", colour::kWindowBackground},
               // The strategy gone, its position comes back as a new one after midnight.
               {QTime(0, 1), "Short 1", "SELL", -1, "4500", "SHORT", "-1", kShortColour},
           });
}

// A read that fails says nothing about the strategy: the row, its memory and its display stay.
TEST(EndTime, AFailedReadChangesNothing) {
  PositionRow row = rowOf(ScanCase{.name = ""});
  RowMemory memory;
  ASSERT_TRUE(scanRow(row, memory, &kLong1, QTime(10, 0), kAmerican));
  const PositionRow before = row;
  const RowMemory memoryBefore = memory;
  EXPECT_EQ(scanRow(row, memory, nullptr, QTime(10, 1), kAmerican), std::nullopt);
  EXPECT_EQ(row, before);
  // Also past the end time with a position remembered: nothing closes on a failed read.
  EXPECT_EQ(scanRow(row, memory, nullptr, QTime(22, 31), kAmerican), std::nullopt);
  EXPECT_EQ(row, before);
  EXPECT_EQ(memory, memoryBefore);
  EXPECT_EQ(memory.setAside, std::nullopt);
}

struct RepointCase {
  const char* name;
  const char* sistema;  // what the row watches once the user has pointed it elsewhere
  const char* symbol;
  const char* segnale;  // empty: no change
  const char* Text2a;
};

class Repointed : public ::testing::TestWithParam<RepointCase> {};

// A row closed at its end time sets aside its strategy's Long 1. Pointed at another strategy or
// symbol that is Long 1 too, it takes that position after midnight: a change, as a fresh row
// gives; pointed at the same strategy again, the set-aside position still holds it flat.
TEST_P(Repointed, ARowPointedElsewhereTakesItsNewStrategysPosition) {
  const RepointCase& c = GetParam();
  PositionRow row = rowOf(ScanCase{.name = ""});
  RowMemory memory;
  const QList<AlertsRecord> table{record("Trend", "ES", "4500", "Long 1"),
                                  record("Swing", "ES", "4510", "Long 1"),
                                  record("Trend", "NQ", "17000", "Long 1")};
  ASSERT_TRUE(scanRow(row, memory, &table, QTime(10, 0), kAmerican));
  const std::optional<PositionChange> closed = scanRow(row, memory, &table, QTime(22, 30), kAmerican);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->segnale, u"SELL");

  row.sistema = QString::fromLatin1(c.sistema);
  row.Text1a = QString::fromLatin1(c.symbol);
  const std::optional<PositionChange> change = scanRow(row, memory, &table, QTime(0, 5), kAmerican);
  EXPECT_EQ(change ? change->segnale : QString(), QString::fromLatin1(c.segnale));
  EXPECT_EQ(row.Text2a, QString::fromLatin1(c.Text2a));
  if (change) {
    EXPECT_EQ(change->variazione, 1);
    EXPECT_EQ(change->word, u"LONG");
    EXPECT_EQ(row.posizioneprecedente, u"1");
    // The next tick finds nothing new.
    EXPECT_EQ(scanRow(row, memory, &table, QTime(0, 6), kAmerican), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Repointed,
                         ::testing::Values(RepointCase{"OtherStrategy", "Swing", "ES", "BUY",
                                                       "LONG"},
                                           RepointCase{"OtherSymbol", "Trend", "NQ", "BUY", "LONG"},
                                           RepointCase{"SameStrategy", "Trend", "ES", "", "FLAT"}),
                         test::ByName());

// ---- The four lines ----------------------------------------------------------------------

struct LineCase {
  const char* name;
  QLocale locale;
  double posizione;
  double variazione;
  const char* segnale;
  const char* price;
  const char* word;
  const char* rigasegnale;
  const char* rigaposizione;
  const char* rigalistasegnale;
  const char* rigalistaposizione;
};

class LinesTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinesTest, ByteForByte) {
  const LineCase& c = GetParam();
  PositionChange change;
  change.channel = QStringLiteral("03");
  change.data = QStringLiteral("2026/12/14");
  change.posizione = c.posizione;
  change.variazione = c.variazione;
  change.segnale = QString::fromLatin1(c.segnale);
  change.price = QString::fromUtf8(c.price);
  change.word = QString::fromLatin1(c.word);
  const QString time = QStringLiteral("9.05.03");
  EXPECT_EQ(rigasegnale(change, time, c.locale), QString::fromUtf8(c.rigasegnale));
  EXPECT_EQ(rigaposizione(change, time, c.locale), QString::fromUtf8(c.rigaposizione));
  EXPECT_EQ(rigalistasegnale(change, time, c.locale), QString::fromUtf8(c.rigalistasegnale));
  EXPECT_EQ(rigalistaposizione(change, time, c.locale), QString::fromUtf8(c.rigalistaposizione));
}

INSTANTIATE_TEST_SUITE_P(
    Watch, LinesTest,
    ::testing::Values(
        LineCase{"it_IT_long_2", kItalian, 2, 2, "BUY", "4500,25", "LONG",
                 "03 A 2026/12/14 9.05.03     (4500,25)   BUY  2",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (4500,25)   2 LONG",
                 "03 A 9.05.03    BUY 2   (4500,25)",
                 "03 A 9.05.03   Posizione attuale 2 LONG   (4500,25)"},
        LineCase{"en_US_short_2", kAmerican, -2, -3, "SELL", "4500.25", "SHORT",
                 "03 A 2026/12/14 9.05.03     (4500.25)   SELL  -3",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (4500.25)   -2 SHORT",
                 "03 A 9.05.03    SELL -3   (4500.25)",
                 "03 A 9.05.03   Posizione attuale -2 SHORT   (4500.25)"},
        LineCase{"it_IT_no_record", kItalian, 0, -1, "SELL", "Flat", "FLAT",
                 "03 A 2026/12/14 9.05.03     (Flat)   SELL  -1",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (Flat)   0 FLAT",
                 "03 A 9.05.03    SELL -1   (Flat)",
                 "03 A 9.05.03   Posizione attuale 0 FLAT   (Flat)"},
        LineCase{"it_IT_fractions", kItalian, 1.5, 0.5, "BUY", "1,1", "LONG",
                 "03 A 2026/12/14 9.05.03     (1,1)   BUY  0,5",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (1,1)   1,5 LONG",
                 "03 A 9.05.03    BUY 0,5   (1,1)",
                 "03 A 9.05.03   Posizione attuale 1,5 LONG   (1,1)"},
        LineCase{"en_US_fractions", kAmerican, 1.5, 0.5, "BUY", "1.1", "LONG",
                 "03 A 2026/12/14 9.05.03     (1.1)   BUY  0.5",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (1.1)   1.5 LONG",
                 "03 A 9.05.03    BUY 0.5   (1.1)",
                 "03 A 9.05.03   Posizione attuale 1.5 LONG   (1.1)"},
        // A price text from the table with a line break or a double quote would split the
        // line's log record or end its field: they are dropped.
        LineCase{"price_with_line_break", kAmerican, 1, 1, "BUY", "45\r\n00\"", "LONG",
                 "03 A 2026/12/14 9.05.03     (4500)   BUY  1",
                 "03 A 2026/12/14 9.05.03   Posizione attuale    (4500)   1 LONG",
                 "03 A 9.05.03    BUY 1   (4500)",
                 "03 A 9.05.03   Posizione attuale 1 LONG   (4500)"}),
    test::ByName());

}  // namespace
}  // namespace vendolin::tsservers
