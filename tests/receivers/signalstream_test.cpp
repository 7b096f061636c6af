// The splitting of a signal server's byte stream into messages: end words, where the next
// message begins, how long a rest waits and what it is when handed on, the tail of a message cut
// short and the pieces read by themselves after it, the bound on what is held, and bytes as
// Windows-1252 characters.
#include <gtest/gtest.h>

#include <ostream>

#include "receivers/positions.h"
#include "receivers/signalstream.h"
#include "receivers/tsclientrules.h"
#include "support/paramnames.h"

namespace vendolin::receivers {

// A piece as failures show it: its kind and its bytes.
void PrintTo(const StreamPiece& p, std::ostream* os) {
  const char* kinds[] = {"Message", "Overflow", "Dropped", "Incomplete"};
  *os << kinds[static_cast<int>(p.kind)] << " \"" << p.bytes.toStdString() << '"';
}

namespace {

using Kind = StreamPiece::Kind;

const QByteArray kLong = "03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   2 LONG";
const QByteArray kShort = "03 A 2026/12/14 10.30.06   Posizione attuale    (10000)   -2 SHORT";
const QByteArray kFlat = "03 A 2026/12/14 10.30.07   Posizione attuale    (Flat)   0 FLAT";
// The spreadsheet server's lines: a position other than 1, -1 and 0 has no end word.
const QByteArray kNumberLine = "02 A 14/12/2026 10.30.05 Posizione attuale (2) 2 ";
const QByteArray kOneLong = "03 A 14/12/2026 10.30.05 Posizione attuale (1) 1 LONG";
const QByteArray kMinusThree = "04 A 14/12/2026 10.30.05 Posizione attuale (-3) -3 ";
// The MetaStock server's manual line pressed before its first tick: the date is empty.
const QByteArray kUndated = "1 A  16.53.12   Posizione attuale    (10000)   1 LONG";

// A message, and a piece cut short.
StreamPiece M(const QByteArray& bytes) { return {Kind::Message, bytes}; }
StreamPiece I(const QByteArray& bytes) { return {Kind::Incomplete, bytes}; }

struct SplitCase {
  const char* name;
  QList<QByteArray> arrivals;       // the bytes of each arrival
  QList<StreamPiece> pieces;        // the pieces they complete
  std::optional<StreamPiece> rest;  // what the quiet then gives
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, MessagesInOrderThenTheRest) {
  const SplitCase& c = GetParam();
  SignalStream stream;
  QList<StreamPiece> pieces;
  for (const QByteArray& bytes : c.arrivals) pieces += stream.feed(bytes);
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(stream.held(), c.rest ? c.rest->bytes.size() : 0);
  EXPECT_EQ(stream.quiet(), c.rest);
  EXPECT_EQ(stream.held(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    ::testing::Values(
        SplitCase{"greeting", {"Connessione OK"}, {M("Connessione OK")}, {}},
        SplitCase{"one_per_arrival", {kLong, kShort, kFlat}, {M(kLong), M(kShort), M(kFlat)}, {}},
        SplitCase{"greeting_and_lines_joined",
                  {"Connessione OK" + kLong + kShort},
                  {M("Connessione OK"), M(kLong), M(kShort)},
                  {}},
        SplitCase{"split_across_arrivals",
                  {kLong.left(10), kLong.mid(10, 50), kLong.mid(60) + kFlat.left(3), kFlat.mid(3)},
                  {M(kLong), M(kFlat)},
                  {}},
        SplitCase{"end_word_split", {kLong.chopped(2), "N", "G"}, {M(kLong)}, {}},
        // A code message ends with its time of day.
        SplitCase{"code_message", {"01 SB 10.32.07"}, {M("01 SB 10.32.07")}, {}},
        SplitCase{"code_message_in_pieces", {"01 SB 10.3", "2.07"}, {M("01 SB 10.32.07")}, {}},
        SplitCase{"line_then_code_message",
                  {kLong + "00 DS 10.32.08"},
                  {M(kLong), M("00 DS 10.32.08")},
                  {}},
        SplitCase{"code_message_then_a_text",
                  {"01 SB 9.05.03ciao 9.05.03"},
                  {M("01 SB 9.05.03")},
                  M("ciao 9.05.03")},
        // The spreadsheet's line of a whole position other than 1, -1 and 0 ends, whole by
        // its form, after the number its brackets read as and a blank.
        SplitCase{"spreadsheet_number_line", {kNumberLine}, {M(kNumberLine)}, {}},
        SplitCase{"spreadsheet_number_line_then_the_next_line_s_first_digit",
                  {kMinusThree + "1"},
                  {M(kMinusThree)},
                  I("1")},
        SplitCase{"a_number_that_is_not_the_brackets_is_cut_short",
                  {"04 A 14/12/2026 10.30.05 Posizione attuale (-31) -3 "},
                  {},
                  I("04 A 14/12/2026 10.30.05 Posizione attuale (-31) -3 ")},
        SplitCase{"end_words_are_case_sensitive",
                  {"01 Long Flat short 9.30.00"},
                  {},
                  M("01 Long Flat short 9.30.00")},
        // An end word ends a message that began in a form of its own where its arrival ends,
        // or where the next message begins in it; followed in its arrival by text that begins
        // none, it is a word of the text. A text that begins in no form ends at a quiet.
        SplitCase{"an_end_word_inside_a_text_ends_nothing",
                  {"10 contratti LONG da chiudere 9.30.00"},
                  {},
                  M("10 contratti LONG da chiudere 9.30.00")},
        SplitCase{"a_free_text_in_pieces",
                  {"10 contratti LONG", " da chiudere 9.30.00"},
                  {},
                  M("10 contratti LONG da chiudere 9.30.00")},
        SplitCase{"end_words_inside_one_arrival",
                  {"03 A 2026/12/14 FLATLONG"},
                  {M("03 A 2026/12/14 FLATLONG")},
                  {}},
        SplitCase{"an_end_word_at_the_end_of_its_arrival",
                  {"03 A 2026/12/14 FLAT", "LONG"},
                  {M("03 A 2026/12/14 FLAT")},
                  I("LONG")},
        SplitCase{"a_text_in_no_form_is_whole_only_with_its_time",
                  {"xx A 2026/12/14 10.30.05 SHORT"},
                  {},
                  I("xx A 2026/12/14 10.30.05 SHORT")},
        SplitCase{"a_three_digit_channel",
                  {"010 A 2026/12/14 10.30.05   Posizione attuale    (10000)   1 LONG"},
                  {M("010 A 2026/12/14 10.30.05   Posizione attuale    (10000)   1 LONG")},
                  {}},
        SplitCase{
            "an_end_word_before_a_head_begun",
            {kLong + "0", "3 A 2026/12/14 10.30.06   Posizione attuale    (10000)   -2 SHORT"},
            {M(kLong), M(kShort)},
            {}},
        // A message also ends where the next one begins in a form of its own.
        SplitCase{"number_line_then_long_line",
                  {kNumberLine + kOneLong},
                  {M(kNumberLine), M(kOneLong)},
                  {}},
        SplitCase{"number_line_then_head_in_pieces",
                  {kNumberLine + kOneLong.left(7), kOneLong.mid(7, 10), kOneLong.mid(17)},
                  {M(kNumberLine), M(kOneLong)},
                  {}},
        SplitCase{"number_line_then_code_message",
                  {kNumberLine + "00 SB 10.32.07"},
                  {M(kNumberLine), M("00 SB 10.32.07")},
                  {}},
        SplitCase{"code_message_then_line",
                  {"00 SB 10.32.07" + kLong},
                  {M("00 SB 10.32.07"), M(kLong)},
                  {}},
        SplitCase{"code_messages_joined",
                  {QByteArray("00 SB 10.32.07") + "07 DS 9.05.03" + "12 SS 10.32.08"},
                  {M("00 SB 10.32.07"), M("07 DS 9.05.03"), M("12 SS 10.32.08")},
                  {}},
        SplitCase{"engine_text_then_code_message",
                  {QByteArray("05Long on Stop 21345 9.05.03") + "01 SB 9.05.04"},
                  {M("05Long on Stop 21345 9.05.03"), M("01 SB 9.05.04")},
                  {}},
        SplitCase{"cut_line_then_next_line",
                  {kShort.left(kShort.size() - 2) + kLong},
                  {I(kShort.left(kShort.size() - 2)), M(kLong)},
                  {}},
        SplitCase{"greeting_then_number_line",
                  {"Connessione OK" + kNumberLine},
                  {M("Connessione OK"), M(kNumberLine)},
                  {}},
        // A message whole by its form ends there whatever follows it in its arrival: the bytes
        // after it begin the next message.
        SplitCase{"a_line_then_text", {kLong + "ciao 9.05.03"}, {M(kLong)}, M("ciao 9.05.03")},
        SplitCase{"the_greeting_then_text",
                  {"Connessione OKciao 9.05.03"},
                  {M("Connessione OK")},
                  M("ciao 9.05.03")},
        SplitCase{"a_spreadsheet_line_holding_an_end_word_in_its_cell",
                  {"01 A 14/12/2026 10.30.05 Posizione attuale (LONG) 0 FLAT" + kLong},
                  {M("01 A 14/12/2026 10.30.05 Posizione attuale (LONG) 0 FLAT"), M(kLong)},
                  {}},
        // A text that ends with the time of day ends where what follows it in its arrival
        // begins a message, its first digit included.
        SplitCase{"a_text_then_the_next_line_s_first_digit",
                  {"ciao a tutti 0.01.421"},
                  {M("ciao a tutti 0.01.42")},
                  I("1")},
        // The MetaStock server's line carries its channel box as typed.
        SplitCase{"one_digit_channels",
                  {"1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG"
                   "2 A 2026/12/14 10.00.01   Posizione attuale    (10000)   -1 SHORT"},
                  {M("1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG"),
                   M("2 A 2026/12/14 10.00.01   Posizione attuale    (10000)   -1 SHORT")},
                  {}},
        SplitCase{
            "no_head_inside_a_word", {"x03 A 2026/12/14x LONG"}, {}, I("x03 A 2026/12/14x LONG")},
        // The MetaStock server's line carries an empty date before its first tick has dated it:
        // its head is a line's head all the same.
        SplitCase{"a_line_with_an_empty_date", {kUndated}, {M(kUndated)}, {}},
        SplitCase{"lines_with_an_empty_date_joined",
                  {kLong + kUndated + kNumberLine + kUndated},
                  {M(kLong), M(kUndated), M(kNumberLine), M(kUndated)},
                  {}},
        SplitCase{"a_line_with_an_empty_date_in_pieces",
                  {kUndated.left(3), kUndated.mid(3, 6), kUndated.mid(9)},
                  {M(kUndated)},
                  {}}),
    vendolin::test::ByName());

struct WaitCase {
  const char* name;
  QByteArray rest;
  bool awaits;  // awaitsItsEnd
  int wait;     // how long a quiet must be to hand it on
};

class RestWait : public ::testing::TestWithParam<WaitCase> {};

// A rest cut inside an end word or before a line's last piece awaits its end, and waits for
// it as long as a piece sent again can take; a text that begins in no form waits a second and a
// half, to arrive whole over a slow link; a whole spreadsheet number line awaits nothing.
TEST_P(RestWait, ByItsForm) {
  const WaitCase& c = GetParam();
  EXPECT_EQ(awaitsItsEnd(c.rest), c.awaits) << c.rest.toStdString();
  SignalStream stream;
  EXPECT_TRUE(stream.feed(c.rest).isEmpty());
  EXPECT_EQ(stream.restWait(), c.wait);
  EXPECT_EQ(stream.quiet(c.wait - 1), std::nullopt);
  EXPECT_EQ(stream.held(), c.rest.size());
  EXPECT_TRUE(stream.quiet(c.wait));
  EXPECT_EQ(stream.held(), 0);
  EXPECT_EQ(stream.restWait(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestWait,
    ::testing::Values(
        WaitCase{"inside_short", kShort.left(kShort.size() - 2), true, kStreamCutMs},
        WaitCase{"inside_long", kLong.left(kLong.size() - 1), true, kStreamCutMs},
        WaitCase{"inside_flat", kFlat.left(kFlat.size() - 3), true, kStreamCutMs},
        WaitCase{"before_the_end_word", kShort.left(kShort.size() - 5), true, kStreamCutMs},
        WaitCase{"before_the_number", kShort.left(kShort.size() - 8), true, kStreamCutMs},
        WaitCase{"inside_the_head", "03 A 2026/1", true, kStreamCutMs},
        WaitCase{"inside_an_empty_date_s_head", kUndated.left(8), true, kStreamCutMs},
        WaitCase{"a_channel_and_its_blank", "03 ", true, kStreamCutMs},
        WaitCase{"two_digits", "03", true, kStreamCutMs},
        WaitCase{"three_digits", "010", true, kStreamCutMs},
        WaitCase{"digits_then_a_text", "05L", false, kStreamTextMs},
        WaitCase{"a_number_that_is_not_the_brackets",
                 "04 A 14/12/2026 10.30.05 Posizione attuale (-31) -3 ", true, kStreamCutMs},
        WaitCase{"number_line_of_one_awaits_long", kOneLong.left(kOneLong.size() - 4), true,
                 kStreamCutMs},
        WaitCase{"number_line_of_minus_one", "04 A 14/12/2026 10.30.05 Posizione attuale (-1) -1 ",
                 true, kStreamCutMs},
        WaitCase{"number_line_of_zero", "04 A 14/12/2026 10.30.05 Posizione attuale (0) 0 ", true,
                 kStreamCutMs},
        WaitCase{"number_line_without_its_blank", kNumberLine.chopped(1), true, kStreamCutMs},
        WaitCase{"greeting_cut", "Connessione O", true, kStreamCutMs},
        WaitCase{"code_message_cut", "00 SB 10.3", true, kStreamCutMs},
        WaitCase{"engine_text", "05Long on Stop 21345 9.05.03", false, kStreamTextMs},
        WaitCase{"engine_exit_cut", "01SB ", false, kStreamTextMs},
        WaitCase{"free_text", "ciao a tutti 10.00.05", false, kStreamTextMs},
        WaitCase{"free_text_before_an_end_word_s_end", "10 contratti LON", true, kStreamCutMs},
        WaitCase{"lower_case_is_no_end_word", "01 Long Flat sh", false, kStreamTextMs}),
    vendolin::test::ByName());

// A rest handed on at a quiet (or at the end of the connection) without an end word is a
// message only when it is whole as servers send such a message: the button panel's texts,
// which end with a blank and the time of day, and the spreadsheet server's line of a position
// of more than one contract. Anything else was cut short and is incomplete, whether or not it
// would move a row.
struct RestCase {
  const char* name;
  QByteArray rest;
  Kind kind;
};

class Rest : public ::testing::TestWithParam<RestCase> {};

TEST_P(Rest, IsAMessageOnlyWhenWhole) {
  const RestCase& c = GetParam();
  SignalStream stream;
  EXPECT_TRUE(stream.feed(c.rest).isEmpty());
  const std::optional<StreamPiece> rest = stream.quiet();
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, (StreamPiece{c.kind, c.rest}));
  EXPECT_EQ(restKind(c.rest), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rest,
    ::testing::Values(
        RestCase{"end_word_missing", kShort.chopped(5), Kind::Incomplete},
        RestCase{"a_long_cut_after_its_number", kLong.chopped(4), Kind::Incomplete},
        RestCase{"cut_in_the_number", kShort.chopped(7), Kind::Incomplete},
        RestCase{"channel_alone", "03 A ", Kind::Incomplete},
        RestCase{"cut_in_the_end_word", kShort.chopped(3), Kind::Incomplete},
        RestCase{"cut_after_the_time", kShort.left(24), Kind::Incomplete},
        RestCase{"free_text", "ciao 9.05.03", Kind::Message},
        RestCase{"free_text_holding_an_end_word", "10 contratti LONG da chiudere 9.30.00",
                 Kind::Message},
        RestCase{"empty_free_text", " 9.30.00", Kind::Message},
        RestCase{"engine_exit", "01SB  9.30.00", Kind::Message},
        RestCase{"free_text_cut_before_its_time", "10 contratti da chiudere", Kind::Incomplete},
        RestCase{"code_message_cut", "01 SB 10.32.0", Kind::Incomplete},
        RestCase{"greeting_cut", "Connessione O", Kind::Incomplete},
        RestCase{"spreadsheet_not_the_brackets_number",
                 "02 A 14/12/26 9.30.05 Posizione attuale (-25 contratti) -2 ", Kind::Incomplete},
        RestCase{"spreadsheet_cut_before_its_blank",
                 "02 A 14/12/2026 10.30.05 Posizione attuale (25) 2", Kind::Incomplete},
        RestCase{"spreadsheet_number_after_a_pause", "5 ", Kind::Incomplete},
        // 1, -1 and 0 come with their end word: without it the line was cut.
        RestCase{"spreadsheet_one_cut_before_long", kOneLong.chopped(4), Kind::Incomplete},
        RestCase{"spreadsheet_zero_cut_before_flat",
                 "04 A 14/12/2026 10.30.05 Posizione attuale (0) 0 ", Kind::Incomplete}),
    vendolin::test::ByName());

// One arrival of the stream, after the quiet that came before it.
struct Arrival {
  int quietBefore;  // milliseconds
  QByteArray bytes;
};

struct TimedCase {
  const char* name;
  QList<Arrival> arrivals;
  QList<StreamPiece> pieces;  // what the arrivals and the quiets give, a long quiet at the end
};

class Timed : public ::testing::TestWithParam<TimedCase> {};

// A message cut short stays open for its tail: the pieces that, read with it, go on it as one
// message of its form are its tail, incomplete, up to the one that completes it; so a line's
// last piece that comes late ("2 SHORT") never moves the row its first characters name. A piece
// that begins the next message where the cut one ended, or breaks the cut one's form, is read by
// itself however late it comes: the whole line after a late tail moves its row. Digits held
// from before a pause never join what comes after it into one channel: where the bytes cannot
// tell whose channel they are, neither piece moves a row.
TEST_P(Timed, CutsAndTheirTails) {
  const TimedCase& c = GetParam();
  SignalStream stream;
  QList<StreamPiece> pieces;
  for (const Arrival& a : c.arrivals) pieces += stream.feed(a.bytes, a.quietBefore);
  if (std::optional<StreamPiece> rest = stream.quiet()) pieces.append(*rest);
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(stream.held(), 0);
}

const QByteArray kShortHead = kShort.chopped(7);  // "...(10000)   "
const QByteArray kCode = "01 SB 10.32.07";
// The spreadsheet server's lines of row 2 for -2 and -12, and of row 10 for 1.
const QByteArray kMinusTwo = "02 A 14/12/2026 10.30.05 Posizione attuale (-2) -2 ";
const QByteArray kMinusTwelve = "02 A 14/12/2026 10.30.05 Posizione attuale (-12) -12 ";
const QByteArray kRow10Long = "10 A 14/12/2026 10.30.25 Posizione attuale (1) 1 LONG";
// The MetaStock server's lines: channel 05 of an alert, and a manual channel typed "010".
const QByteArray kChannel5 = "05 A 2026/12/14 10.00.00   Posizione attuale    (10000)   Long LONG";
const QByteArray kChannel010 = "010 A 2026/12/14 10.00.01   Posizione attuale    (10000)   1 LONG";
const QByteArray kRestOf01 = " A 2026/12/14 10.00.00   Posizione attuale    (10000)   Long LONG";
const QByteArray kLine1 = "1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG";
const QByteArray kLine3 = "3 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG";
const QByteArray kLine9 = "9 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG";
const QByteArray kLine5 = "5 A 2026/12/14 10.00.00   Posizione attuale    (10000)   -1 SHORT";

INSTANTIATE_TEST_SUITE_P(
    Table, Timed,
    ::testing::Values(
        // The tails of the spreadsheet's line, which read like the beginning of a form, complete
        // it: the whole line after them, however late, is a message.
        TimedCase{"spreadsheet_tail_of_two",
                  {{0, kMinusTwo.chopped(2)}, {3500, "2 "}, {20000, kOneLong}},
                  {I(kMinusTwo.chopped(2)), I("2 "), M(kOneLong)}},
        TimedCase{"spreadsheet_tail_of_twelve",
                  {{0, kMinusTwelve.chopped(3)}, {3500, "12 "}, {12000, kRow10Long}},
                  {I(kMinusTwelve.chopped(3)), I("12 "), M(kRow10Long)}},
        TimedCase{"spreadsheet_tail_joined_to_the_next_line",
                  {{0, kMinusTwo.chopped(2)}, {3500, "2 " + kRow10Long}},
                  {I(kMinusTwo.chopped(2)), I("2 "), M(kRow10Long)}},
        TimedCase{"a_code_message_s_last_digit",
                  {{0, "00 SB 10.32.0"}, {3500, "7"}, {8000, kLong}},
                  {I("00 SB 10.32.0"), I("7"), M(kLong)}},
        TimedCase{
            "a_line_after_a_cut", {{0, kShortHead}, {3500, kLong}}, {I(kShortHead), M(kLong)}},
        // The first digits of a message (the stream's first bytes, or the bytes right after a
        // whole message in the same arrival or after its quiet) wait for their rest as long as
        // any cut, and join a rest that makes a line's head with them: here channel "15" of
        // row 15, and the spreadsheet's row 10 after its row 4's line of -3 in the same read.
        TimedCase{
            "a_channel_cut_between_its_digits", {{0, "1"}, {2900, kLine5}}, {M("1" + kLine5)}},
        TimedCase{"a_channel_cut_after_a_whole_line",
                  {{0, kLong + "1"}, {1000, kLine5}},
                  {M(kLong), M("1" + kLine5)}},
        TimedCase{"the_next_line_s_first_digit_after_a_number_line",
                  {{0, kMinusThree + "1"}, {400, kRow10Long.mid(1)}},
                  {M(kMinusThree), M(kRow10Long)}},
        TimedCase{"the_next_line_s_first_digit_after_a_text",
                  {{0, "ciao a tutti 0.01.421"}, {300, "2" + kLine5.mid(1)}},
                  {M("ciao a tutti 0.01.42"), M("12" + kLine5.mid(1))}},
        TimedCase{
            "a_channel_of_three_digits_cut", {{0, "7"}, {300, kChannel5}}, {M("7" + kChannel5)}},
        // They wait as long as any cut: handed on, they stay open, and a rest that makes a
        // line's head with them is their tail, so no row moves.
        TimedCase{"a_channel_cut_between_its_digits_too_long",
                  {{0, kLong + "1"}, {3100, kLine5}},
                  {M(kLong), I("1"), I(kLine5)}},
        // Digits after a cut (a late tail's) never join the channel after a pause: "1" and
        // "05 A ..." never buy row 10, and since "05 A ..." may be the rest of a line whose
        // channel began with them, neither moves a row.
        TimedCase{"a_late_digit_then_channel_5",
                  {{0, kShortHead}, {3500, "1"}, {300, kChannel5}},
                  {I(kShortHead), I("1"), I(kChannel5)}},
        TimedCase{"seven_and_channel_5_without_a_pause",
                  {{0, "7"}, {100, kChannel5}},
                  {M("7" + kChannel5)}},
        // The pause ends what was held: a whole text, or digits that "4 A ..." cannot
        // complete into one channel; the line after the pause is read by itself.
        TimedCase{"digits_of_a_text_then_a_line",
                  {{0, "ciao 9.05.01"}, {300, kLine3}},
                  {M("ciao 9.05.01"), M(kLine3)}},
        TimedCase{"three_digits_then_a_line_of_one",
                  {{0, "123"}, {300, "4" + kLine3.mid(1)}},
                  {I("123"), M("4" + kLine3.mid(1))}},
        // A text cut short, then a digit that does not complete it, then after a pause a line
        // whose channel it could begin: the digit came after a cut, so it joins nothing, and
        // neither moves a row.
        TimedCase{"a_text_cut_then_a_digit_then_a_line",
                  {{0, "ciao"}, {3500, "1"}, {300, "08" + kLine3.mid(1)}},
                  {I("ciao"), I("1"), I("08" + kLine3.mid(1))}},
        // A piece of digits alone after a cut never costs a later whole line: handed on at its
        // quiet, it is over, and the line after it is read by itself.
        TimedCase{"a_digit_that_does_not_complete_a_line",
                  {{0, "03 A 2026/12/14 10.30.0"}, {3500, "5"}, {8000, kLong}},
                  {I("03 A 2026/12/14 10.30.0"), I("5"), M(kLong)}},
        TimedCase{"a_cut_line_s_number_then_a_line",
                  {{0, kShortHead}, {3500, "1"}, {3500, kLine3}},
                  {I(kShortHead), I("1"), M(kLine3)}},
        TimedCase{"a_cut_line_s_number_then_a_line_30_s_later",
                  {{0, kShortHead}, {3500, "12"}, {30000, kLong}},
                  {I(kShortHead), I("12"), M(kLong)}},
        // "0010" is no channel: the line after the pause is read by itself.
        TimedCase{
            "a_digit_then_channel_010", {{0, "0"}, {300, kChannel010}}, {I("0"), M(kChannel010)}},
        TimedCase{"a_text_then_channel_010",
                  {{0, "ciao 9.05.03"}, {300, kChannel010}},
                  {M("ciao 9.05.03"), M(kChannel010)}},
        // Digits followed after a pause by what is no channel go on with it.
        TimedCase{"engine_text_cut_after_its_digits",
                  {{0, "05"}, {1000, "Long on Stop 21345 9.05.03"}},
                  {M("05Long on Stop 21345 9.05.03")}},
        TimedCase{
            "a_channel_then_the_rest_of_its_head", {{0, "03"}, {1000, kLong.mid(2)}}, {M(kLong)}},
        // "01" is ended by the quiet; its rest completes it, and the line of channel "010"
        // after it is row 1's.
        TimedCase{"channel_01_then_its_rest_then_channel_010",
                  {{0, "01"}, {3500, kRestOf01}, {100, kChannel010}},
                  {I("01"), I(kRestOf01), M(kChannel010)}},
        TimedCase{"channel_01_then_its_rest_joined_to_channel_010",
                  {{0, "01"}, {3500, kRestOf01 + kChannel010}},
                  {I("01"), I(kRestOf01), M(kChannel010)}},
        TimedCase{"after_a_channel_cut_short", {{0, "4"}, {3500, kLine1}}, {I("4"), I(kLine1)}},
        // What breaks the form a cut one began is read by itself.
        TimedCase{"a_code_message_cut_then_a_line",
                  {{0, "00 SB 10.3"}, {3500, kLine9}},
                  {I("00 SB 10.3"), M(kLine9)}},
        TimedCase{"the_greeting_after_a_head_cut",
                  {{0, "03 A 2026/12/1"}, {3500, "Connessione OK"}},
                  {I("03 A 2026/12/1"), M("Connessione OK")}},
        TimedCase{"the_greeting_after_a_cut",
                  {{0, kShortHead}, {3500, "Connessione OK"}},
                  {I(kShortHead), M("Connessione OK")}},
        // A line's last piece that comes late moves no row, in one piece or more.
        TimedCase{"late_tail_with_an_end_word",
                  {{0, kShortHead}, {3500, "2 SHORT"}},
                  {I(kShortHead), I("2 SHORT")}},
        TimedCase{"tail_in_two_arrivals",
                  {{0, kShortHead}, {3500, "2 SH"}, {0, "ORT"}},
                  {I(kShortHead), I("2 SHORT")}},
        TimedCase{"tail_in_two_late_pieces",
                  {{0, kShortHead}, {3500, "2 SH"}, {3500, "ORT"}},
                  {I(kShortHead), I("2 SH"), I("ORT")}},
        TimedCase{"tail_then_a_line",
                  {{0, kShortHead}, {3500, "2 SHORT" + kLong}},
                  {I(kShortHead), I("2 SHORT"), M(kLong)}},
        TimedCase{"a_text_after_the_tail",
                  {{0, kShortHead}, {3500, "2 SHORT"}, {3500, "ciao 9.05.03"}},
                  {I(kShortHead), I("2 SHORT"), M("ciao 9.05.03")}},
        TimedCase{
            "a_line_s_last_piece_400_ms_later", {{0, kShort.chopped(2)}, {400, "RT"}}, {M(kShort)}},
        TimedCase{"a_line_with_an_empty_date_in_pieces_a_second_apart",
                  {{0, kUndated.left(8)}, {1000, kUndated.mid(8)}},
                  {M(kUndated)}},
        // Texts in no form wait a second and a half: in two pieces 0.2 and 1 s apart they are
        // whole; a code message and a text that follows it within 200 ms stay two messages.
        TimedCase{"engine_text_in_pieces_200_ms_apart",
                  {{0, "05Long on Stop 21"}, {200, "345 9.05.03"}},
                  {M("05Long on Stop 21345 9.05.03")}},
        TimedCase{"engine_text_in_pieces_a_second_apart",
                  {{0, "05Long on Stop 21"}, {1000, "345 9.05.03"}},
                  {M("05Long on Stop 21345 9.05.03")}},
        TimedCase{"engine_exit_in_pieces_a_second_apart",
                  {{0, "01SB "}, {1000, " 9.30.00"}},
                  {M("01SB  9.30.00")}},
        TimedCase{"free_text_in_pieces_a_second_apart",
                  {{0, "10 contratti LONG"}, {1000, " da chiudere 9.30.00"}},
                  {M("10 contratti LONG da chiudere 9.30.00")}},
        TimedCase{"free_text_in_pieces_two_seconds_apart",
                  {{0, "10 contratti "}, {2000, "LONG da chiudere 9.30.00"}},
                  {I("10 contratti "), I("LONG da chiudere 9.30.00")}},
        TimedCase{"a_code_message_then_a_text_within_200_ms",
                  {{0, kCode}, {100, "ciao 10.32.07"}},
                  {M(kCode), M("ciao 10.32.07")}},
        TimedCase{"free_texts_after_a_whole_one",
                  {{0, "ciao 9.05.03"}, {3500, "05Long on Stop 21345 9.05.04"}},
                  {M("ciao 9.05.03"), M("05Long on Stop 21345 9.05.04")}},
        TimedCase{"a_code_message_after_a_free_text",
                  {{0, "ciao 9.05.03"}, {3500, kCode}},
                  {M("ciao 9.05.03"), M(kCode)}},
        TimedCase{"after_dropped_bytes",
                  {{0, QByteArray(kMostHeldBytes + 10, 'x')}, {3500, "2 SHORT"}},
                  {{Kind::Overflow, QByteArray(kMostHeldBytes - 19, 'x')},
                   {Kind::Dropped, QByteArray(29, 'x')},
                   I("2 SHORT")}}),
    vendolin::test::ByName());

// The lines the servers send, cut at every point (the digits of their channel included) and
// their rest sent after a pause that any cut may take (0.2, 1 and 2.9 s): each is one message,
// so it moves its own row once; alone after a quiet, or with its first piece in the arrival of a
// whole line before it, which is a message of its own. A rest later than any cut may wait for
// moves no row: what the line's beginning names is never taken for another row.
struct CutPointCase {
  const char* name;
  QByteArray line;
  int row;  // the row it moves; 0 for none
};

class CutPoints : public ::testing::TestWithParam<CutPointCase> {};

// The row a message moves, and to which side; none when it moves none.
std::optional<std::pair<int, double>> moves(const StreamPiece& piece) {
  const std::optional<int> row = messageRow(piece.text());
  const std::optional<double> direction = positionDirection(piece.text());
  if (piece.kind != Kind::Message || !row || !direction) return std::nullopt;
  return std::pair{*row, *direction};
}

TEST_P(CutPoints, EachLineIsExecutedOnceOnItsOwnRow) {
  const QByteArray& line = GetParam().line;
  const QByteArray before = kShort;  // a whole line of row 3
  const std::optional<std::pair<int, double>> own = moves(M(line));
  EXPECT_EQ(own ? own->first : 0, GetParam().row);
  for (qsizetype cut = 1; cut < line.size(); ++cut) {
    for (const bool afterALine : {false, true}) {
      const QByteArray head = (afterALine ? before : QByteArray()) + line.first(cut);
      const QList<StreamPiece> first =
          afterALine ? QList<StreamPiece>{M(before)} : QList<StreamPiece>();
      for (const int pause : {200, 1000, 2900, 3500}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut << ", pause " << pause
                                        << (afterALine ? ", after a line" : ""));
        SignalStream stream;
        QList<StreamPiece> pieces = stream.feed(head);
        // The first piece waits for its rest as long as any cut.
        EXPECT_EQ(stream.restWait(), kStreamCutMs);
        pieces += stream.feed(line.sliced(cut), pause);
        if (std::optional<StreamPiece> rest = stream.quiet()) pieces.append(*rest);
        if (pause < kStreamCutMs) {
          EXPECT_EQ(pieces, first + QList<StreamPiece>{M(line)});
          continue;
        }
        for (const StreamPiece& p : pieces) {
          if (const auto move = moves(p)) {
            EXPECT_TRUE(afterALine && p == M(before)) << p.bytes.toStdString();
          }
        }
      }
    }
  }
  // And whole, after the whole line in the same arrival.
  SignalStream stream;
  EXPECT_EQ(stream.feed(before + line), (QList<StreamPiece>{M(before), M(line)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutPoints,
    ::testing::Values(
        CutPointCase{"tradestation_long_of_row_12",
                     "12 A 2026/12/14 10.30.05   Posizione attuale    (4500,25)   2 LONG", 12},
        CutPointCase{"tradestation_flat_of_row_3",
                     "03 A 2026/12/14 10.30.07   Posizione attuale    (Flat)   0 FLAT", 3},
        CutPointCase{"metastock_short_of_row_2",
                     "02 A 2026/12/14 9.05.03   Posizione attuale    (10000)   Short SHORT", 2},
        CutPointCase{"metastock_manual_flat_of_channel_010",
                     "010 A 2026/12/14 10.00.01   Posizione attuale    (10000)   010 FLAT", 1},
        CutPointCase{"metastock_manual_long_undated_of_channel_7",
                     "7 A  16.53.12   Posizione attuale    (10000)   1 LONG", 7},
        CutPointCase{"spreadsheet_minus_three_of_row_4",
                     "04 A 14/12/2026 10.30.05 Posizione attuale (-3) -3 ", 4},
        CutPointCase{"spreadsheet_long_of_row_10",
                     "10 A 14/12/2026 10.30.25 Posizione attuale (1) 1 LONG", 10},
        CutPointCase{"spreadsheet_fifteen_of_row_15",
                     "15 A 14/12/2026 10.30.25 Posizione attuale (15 contratti) 15 ", 15},
        CutPointCase{"code_message", "07 DS 9.05.03", 0},
        CutPointCase{"greeting", "Connessione OK", 0}),
    vendolin::test::ByName());

// The end of a connection hands on what is held, as a quiet does, and the next connection
// begins anew: its greeting is a message, no tail of the last connection's cut line.
TEST(SignalStream, TheEndOfAConnectionEndsACut) {
  SignalStream stream;
  EXPECT_TRUE(stream.feed("03 A 2026/12/1").isEmpty());
  EXPECT_EQ(stream.end(), I("03 A 2026/12/1"));
  EXPECT_EQ(stream.feed("Connessione OK"), QList<StreamPiece>{M("Connessione OK")});

  // A quiet alone leaves the cut open: what comes next goes on the cut form; after the end
  // of the connection the same bytes are no tail.
  const QByteArray rest = "4 10.30.05   Posizione attuale    (10000)   2 LONG";
  EXPECT_TRUE(stream.feed("03 A 2026/12/1").isEmpty());
  EXPECT_EQ(stream.quiet(), I("03 A 2026/12/1"));
  EXPECT_EQ(stream.feed(rest), QList<StreamPiece>{I(rest)});
  EXPECT_TRUE(stream.feed("03 A 2026/12/1").isEmpty());
  EXPECT_EQ(stream.end(), I("03 A 2026/12/1"));
  EXPECT_TRUE(stream.feed(rest).isEmpty());  // a text in no form: its end word ends nothing
  EXPECT_EQ(stream.end(), I(rest));
  EXPECT_EQ(stream.end(), std::nullopt);
}

// A run of pieces cut short in one arrival (line heads each broken by the next) is told as one
// piece that counts them; a single one, and pieces of other kinds, stay as they are.
TEST(SignalStream, ARunOfBrokenHeadsIsOnePiece) {
  const QByteArray head = "03 A 2026/12/14 ";
  SignalStream stream;
  const QList<StreamPiece> pieces = stream.feed(head + head + head + kLong + head + kShort);
  ASSERT_EQ(pieces.size(), 6);
  StreamPiece run = I(head + head + head);
  run.pieces = 3;
  EXPECT_EQ(joinIncompleteRuns(pieces), (QList<StreamPiece>{run, M(kLong), I(head), M(kShort)}));
  const StreamPiece overflow{Kind::Overflow, "x"};
  StreamPiece two = I("ab");
  two.pieces = 2;
  EXPECT_EQ(joinIncompleteRuns({I("a"), I("b"), overflow, I("c")}),
            (QList<StreamPiece>{two, overflow, I("c")}));
}

// Each byte is one character of the code page, whatever it is.
TEST(SignalStream, BytesAreWindows1252Characters) {
  SignalStream stream;
  QByteArray bytes("04 A 2026/12/14 \x80 \xe8");
  bytes.append('\0').append('\x01').append(" LONG");
  const QList<StreamPiece> pieces = stream.feed(bytes);
  ASSERT_EQ(pieces.size(), 1);
  EXPECT_EQ(pieces[0].text(), QStringLiteral("04 A 2026/12/14 \u20ac \u00e8") + QChar(0) +
                                  QChar(1) + QStringLiteral(" LONG"));
}

// A run that reaches the bound with no end word is dropped up to its next end word; it is
// told once, as an overflow, and the stream goes on with the next message. Nothing beyond the
// bound is ever held, and what is dropped and what is handed on make up the stream.
TEST(SignalStream, ARunWithoutAnEndIsDroppedAtTheBound) {
  SignalStream stream;
  const QByteArray garbage(10'000, 'x');
  QList<StreamPiece> pieces;
  for (qsizetype at = 0; at < garbage.size(); at += 1000) {
    pieces += stream.feed(garbage.mid(at, 1000));
    EXPECT_LE(stream.held(), kMostHeldBytes);
  }
  pieces += stream.feed("yy LO");
  pieces += stream.feed("NG" + kShort);
  ASSERT_GE(pieces.size(), 3);
  EXPECT_EQ(pieces.front().kind, Kind::Overflow);
  EXPECT_EQ(pieces.back(), (StreamPiece{Kind::Message, kShort}));
  QByteArray dropped;
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].kind, i == 0 ? Kind::Overflow : Kind::Dropped) << i;
    dropped += pieces[i].bytes;
  }
  EXPECT_EQ(dropped, garbage + "yy LONG");
  EXPECT_EQ(stream.held(), 0);
}

// A run being dropped also ends where the next line or code message begins: that one is a
// message, whether its head comes after the bytes kept at the bound, begins inside them or is
// all of them.
TEST(SignalStream, ARunBeingDroppedEndsWhereTheNextMessageBegins) {
  const QByteArray widestHead = "03 A 1234/1234/1234 10.30.05 Posizione attuale (1) 1 LONG";
  const struct {
    qsizetype garbage;
    QByteArray line;
  } cases[] = {{kMostHeldBytes + 100, kLong},
               {kMostHeldBytes - 5, kLong},
               {kMostHeldBytes - 15, kLong},
               {kMostHeldBytes - 19, widestHead}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.garbage);
    SignalStream stream;
    QList<StreamPiece> pieces = stream.feed(QByteArray(c.garbage, 'x'));
    pieces += stream.feed(c.line + "00 SB 10.32.07");
    ASSERT_GE(pieces.size(), 3);
    EXPECT_EQ(pieces.front().kind, Kind::Overflow);
    EXPECT_EQ(pieces.last(2),
              (QList<StreamPiece>{{Kind::Message, c.line}, {Kind::Message, "00 SB 10.32.07"}}));
    QByteArray dropped;
    for (qsizetype i = 0; i + 2 < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].kind, i == 0 ? Kind::Overflow : Kind::Dropped) << i;
      dropped += pieces[i].bytes;
    }
    EXPECT_EQ(dropped, QByteArray(c.garbage, 'x'));
    EXPECT_EQ(stream.held(), 0);
  }
}

// A message cut short counts its beginning, handed on already, towards the bound: at the bound
// that beginning is forgotten and what follows stays its tail, incomplete, until it is dropped
// in its turn.
TEST(SignalStream, ACutMessageCountsTowardsTheBound) {
  const QByteArray head = kShort.chopped(7);
  SignalStream stream;
  EXPECT_TRUE(stream.feed(head).isEmpty());
  EXPECT_EQ(stream.quiet(), I(head));
  const QByteArray tail = QByteArray(kMostHeldBytes - 10, 'x') + "2 SHORT";
  EXPECT_TRUE(stream.feed(tail).isEmpty());
  EXPECT_LE(stream.held(), kMostHeldBytes);
  EXPECT_EQ(stream.quiet(), I(tail));
  // Beyond the bound, the tail's run is dropped as any other.
  const QList<StreamPiece> over = stream.feed(QByteArray(kMostHeldBytes, 'y'));
  ASSERT_EQ(over.size(), 1);
  EXPECT_EQ(over[0].kind, Kind::Overflow);
  EXPECT_LE(stream.held(), kMostHeldBytes);
  EXPECT_EQ(stream.feed(kLong),
            QList<StreamPiece>({{Kind::Dropped, QByteArray(19, 'y')}, M(kLong)}));
}

// A message of exactly the bound is still a message; one byte more is not.
TEST(SignalStream, TheBoundIsFourKilobytes) {
  const QByteArray head = "03 A 2026/12/14 ";
  const QByteArray fits = head + QByteArray(kMostHeldBytes - 4 - head.size(), 'x') + "LONG";
  SignalStream stream;
  EXPECT_EQ(stream.feed(fits), (QList<StreamPiece>{{Kind::Message, fits}}));
  const QList<StreamPiece> over =
      stream.feed(head + QByteArray(kMostHeldBytes - 3 - head.size(), 'x') + "LONG");
  ASSERT_FALSE(over.isEmpty());
  EXPECT_EQ(over.front().kind, Kind::Overflow);
}

// A run being dropped that goes quiet is dropped whole; the next bytes begin a new message.
TEST(SignalStream, QuietEndsARunBeingDropped) {
  SignalStream stream;
  stream.feed(QByteArray(kMostHeldBytes + 10, 'x'));
  const std::optional<StreamPiece> rest = stream.quiet();
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->kind, Kind::Dropped);
  EXPECT_EQ(stream.feed(kFlat), (QList<StreamPiece>{{Kind::Message, kFlat}}));
}

}  // namespace
}  // namespace vendolin::receivers
