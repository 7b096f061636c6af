// The splitting of a signal server's byte stream into messages: end words, where the next
// message begins, the quiet rest and the rest that awaits its end, the bound on what is held,
// and bytes as Windows-1252 characters.
#include <gtest/gtest.h>

#include <ostream>

#include "receivers/signalstream.h"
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
        SplitCase{"code_message_is_a_rest", {"01 SB 10.32.07"}, {}, M("01 SB 10.32.07")},
        SplitCase{
            "line_then_code_message", {kLong + "00 DS 10.32.08"}, {M(kLong)}, M("00 DS 10.32.08")},
        SplitCase{"spreadsheet_number_line", {kNumberLine}, {}, M(kNumberLine)},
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
                  {M(kNumberLine)},
                  M("00 SB 10.32.07")},
        SplitCase{"code_message_then_line",
                  {"00 SB 10.32.07" + kLong},
                  {M("00 SB 10.32.07"), M(kLong)},
                  {}},
        SplitCase{"code_messages_joined",
                  {QByteArray("00 SB 10.32.07") + "07 DS 9.05.03" + "12 SS 10.32.08"},
                  {M("00 SB 10.32.07"), M("07 DS 9.05.03")},
                  M("12 SS 10.32.08")},
        SplitCase{"engine_text_then_code_message",
                  {QByteArray("05Long on Stop 21345 9.05.03") + "01 SB 9.05.04"},
                  {M("05Long on Stop 21345 9.05.03")},
                  M("01 SB 9.05.04")},
        SplitCase{"cut_line_then_next_line",
                  {kShort.left(kShort.size() - 2) + kLong},
                  {I(kShort.left(kShort.size() - 2)), M(kLong)},
                  {}},
        SplitCase{"greeting_then_number_line",
                  {"Connessione OK" + kNumberLine},
                  {M("Connessione OK")},
                  M(kNumberLine)},
        // The MetaStock server's line carries its channel box as typed.
        SplitCase{"one_digit_channels",
                  {"1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG"
                   "2 A 2026/12/14 10.00.01   Posizione attuale    (10000)   -1 SHORT"},
                  {M("1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG"),
                   M("2 A 2026/12/14 10.00.01   Posizione attuale    (10000)   -1 SHORT")},
                  {}},
        SplitCase{
            "no_head_inside_a_word", {"x03 A 2026/12/14x LONG"}, {}, I("x03 A 2026/12/14x LONG")}),
    vendolin::test::ByName());

struct AwaitCase {
  const char* name;
  QByteArray rest;
  bool awaits;
};

class AwaitsItsEnd : public ::testing::TestWithParam<AwaitCase> {};

// A rest cut inside an end word or before a line's last piece awaits its end; a whole code
// message, free text, the spreadsheet's number line of a position other than 1, -1 and 0 do
// not.
TEST_P(AwaitsItsEnd, ByItsForm) {
  const AwaitCase& c = GetParam();
  EXPECT_EQ(awaitsItsEnd(c.rest), c.awaits) << c.rest.toStdString();
  SignalStream stream;
  EXPECT_TRUE(stream.feed(c.rest).isEmpty());
  EXPECT_EQ(stream.awaitsEnd(), c.awaits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AwaitsItsEnd,
    ::testing::Values(
        AwaitCase{"inside_short", kShort.left(kShort.size() - 2), true},
        AwaitCase{"inside_long", kLong.left(kLong.size() - 1), true},
        AwaitCase{"inside_flat", kFlat.left(kFlat.size() - 3), true},
        AwaitCase{"before_the_end_word", kShort.left(kShort.size() - 5), true},
        AwaitCase{"before_the_number", kShort.left(kShort.size() - 8), true},
        AwaitCase{"inside_the_head", "03 A 2026/1", true}, AwaitCase{"two_digits", "03", true},
        AwaitCase{"number_line_of_two", kNumberLine, false},
        AwaitCase{"number_line_of_minus_three",
                  "04 A 14/12/2026 10.30.05 Posizione attuale (-3) -3 ", false},
        AwaitCase{"number_line_of_one_awaits_long", kOneLong.left(kOneLong.size() - 4), true},
        AwaitCase{"number_line_of_minus_one", "04 A 14/12/2026 10.30.05 Posizione attuale (-1) -1 ",
                  true},
        AwaitCase{"number_line_of_zero", "04 A 14/12/2026 10.30.05 Posizione attuale (0) 0 ", true},
        AwaitCase{"number_line_without_its_blank", kNumberLine.chopped(1), true},
        AwaitCase{"greeting_cut", "Connessione O", true},
        AwaitCase{"code_message", "00 SB 10.32.07", false},
        AwaitCase{"code_message_cut", "00 SB 10.3", true},
        AwaitCase{"engine_text", "05Long on Stop 21345 9.05.03", false},
        AwaitCase{"free_text", "ciao a tutti 10.00.05", false},
        AwaitCase{"lower_case_is_no_end_word", "01 Long Flat sh", false}),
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
        RestCase{"code_message", "01 SB 10.32.07", Kind::Message},
        RestCase{"free_text", "ciao 9.05.03", Kind::Message},
        RestCase{"free_text_holding_an_end_word", "10 contratti LONG da chiudere 9.30.00",
                 Kind::Message},
        RestCase{"empty_free_text", " 9.30.00", Kind::Message},
        RestCase{"engine_exit", "01SB  9.30.00", Kind::Message},
        RestCase{"free_text_cut_before_its_time", "10 contratti da chiudere", Kind::Incomplete},
        RestCase{"code_message_cut", "01 SB 10.32.0", Kind::Incomplete},
        RestCase{"greeting_cut", "Connessione O", Kind::Incomplete},
        RestCase{"spreadsheet_two", "02 A 14/12/2026 10.30.05 Posizione attuale (2) 2 ",
                 Kind::Message},
        RestCase{"spreadsheet_minus_twenty_five",
                 "02 A 14/12/26 9.30.05 Posizione attuale (-25 contratti) -25 ", Kind::Message},
        RestCase{"spreadsheet_cut_before_its_blank",
                 "02 A 14/12/2026 10.30.05 Posizione attuale (25) 2", Kind::Incomplete},
        RestCase{"spreadsheet_number_after_a_pause", "5 ", Kind::Incomplete},
        // 1, -1 and 0 come with their end word: without it the line was cut.
        RestCase{"spreadsheet_one_cut_before_long", kOneLong.chopped(4), Kind::Incomplete},
        RestCase{"spreadsheet_zero_cut_before_flat",
                 "04 A 14/12/2026 10.30.05 Posizione attuale (0) 0 ", Kind::Incomplete}),
    vendolin::test::ByName());

// Pieces of the stream, each its own arrival, with a quiet after some.
struct Arrival {
  QByteArray bytes;
  bool quietAfter = false;
};

struct TailCase {
  const char* name;
  QList<Arrival> arrivals;
  QList<StreamPiece> pieces;  // what the arrivals and the quiets give, in order
};

class Tail : public ::testing::TestWithParam<TailCase> {};

// Every message a server sends begins in a form of its own or follows a quiet: after a rest
// cut short, the next piece that begins in none of the forms is the rest of that message,
// incomplete however it ends, so a line's last piece that comes late ("2 SHORT") never moves
// the row its first characters name. A piece that begins in a form is a message of its own.
TEST_P(Tail, AfterAPieceCutShortIsIncomplete) {
  const TailCase& c = GetParam();
  SignalStream stream;
  QList<StreamPiece> pieces;
  for (const Arrival& a : c.arrivals) {
    pieces += stream.feed(a.bytes);
    if (!a.quietAfter) continue;
    if (std::optional<StreamPiece> rest = stream.quiet()) pieces.append(*rest);
  }
  EXPECT_EQ(pieces, c.pieces);
}

const QByteArray kShortHead = kShort.chopped(7);  // "...(10000)   "
const QByteArray kCode = "01 SB 10.32.07";

INSTANTIATE_TEST_SUITE_P(
    Table, Tail,
    ::testing::Values(
        TailCase{"late_tail_with_an_end_word",
                 {{kShortHead, true}, {"2 SHORT", true}},
                 {I(kShortHead), I("2 SHORT")}},
        TailCase{"late_tail_of_a_number_line",
                 {{kNumberLine.chopped(2), true}, {"2 ", true}},
                 {I(kNumberLine.chopped(2)), I("2 ")}},
        TailCase{"tail_in_two_arrivals",
                 {{kShortHead, true}, {"2 SH"}, {"ORT", true}},
                 {I(kShortHead), I("2 SHORT")}},
        TailCase{"tail_ending_with_a_time",
                 {{"00 SB 10.3", true}, {"2.07 9.30.00", true}},
                 {I("00 SB 10.3"), I("2.07 9.30.00")}},
        TailCase{"tail_then_a_line",
                 {{kShortHead, true}, {"2 SHORT" + kLong}},
                 {I(kShortHead), I("2 SHORT"), M(kLong)}},
        TailCase{"a_line_after_a_cut", {{kShortHead, true}, {kLong}}, {I(kShortHead), M(kLong)}},
        TailCase{"the_greeting_after_a_cut",
                 {{kShortHead, true}, {"Connessione OK"}},
                 {I(kShortHead), M("Connessione OK")}},
        // A form cut short goes on in the next piece, whatever that begins with: "1 A ..." is
        // the rest of "41 A ...", not a line of channel 1.
        TailCase{"after_a_channel_cut_short",
                 {{"4", true}, {"1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG"}},
                 {I("4"), I("1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 LONG")}},
        TailCase{"a_text_after_the_tail",
                 {{kShortHead, true}, {"2 SHORT", true}, {"ciao 9.05.03", true}},
                 {I(kShortHead), I("2 SHORT"), M("ciao 9.05.03")}},
        TailCase{"free_texts_after_a_whole_one",
                 {{"ciao 9.05.03", true}, {"05Long on Stop 21345 9.05.04", true}},
                 {M("ciao 9.05.03"), M("05Long on Stop 21345 9.05.04")}},
        TailCase{"a_code_message_after_a_free_text",
                 {{"ciao 9.05.03", true}, {kCode, true}},
                 {M("ciao 9.05.03"), M(kCode)}},
        TailCase{"free_text_cut_then_its_tail",
                 {{"10 contratti ", true}, {"LONG da chiudere 9.30.00", true}},
                 {I("10 contratti "), I("LONG da chiudere 9.30.00")}},
        TailCase{"after_dropped_bytes",
                 {{QByteArray(kMostHeldBytes + 10, 'x'), true}, {"2 SHORT", true}},
                 {{Kind::Overflow, QByteArray(kMostHeldBytes - 19, 'x')},
                  {Kind::Dropped, QByteArray(29, 'x')},
                  I("2 SHORT")}}),
    vendolin::test::ByName());

// The end of a connection hands on what is held, as a quiet does, and the next connection
// begins anew: its greeting is a message, no tail of the last connection's cut line.
TEST(SignalStream, TheEndOfAConnectionEndsACut) {
  SignalStream stream;
  EXPECT_TRUE(stream.feed("03 A 2026/12/1").isEmpty());
  EXPECT_EQ(stream.end(), I("03 A 2026/12/1"));
  EXPECT_EQ(stream.feed("Connessione OK"), QList<StreamPiece>{M("Connessione OK")});

  // A quiet alone leaves the cut open: what comes next goes on the cut form.
  EXPECT_TRUE(stream.feed("03 A 2026/12/1").isEmpty());
  EXPECT_EQ(stream.quiet(), I("03 A 2026/12/1"));
  EXPECT_EQ(stream.feed("Connessione OK"), QList<StreamPiece>{I("Connessione OK")});
  EXPECT_EQ(stream.end(), std::nullopt);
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
    ASSERT_GE(pieces.size(), 2);
    EXPECT_EQ(pieces.front().kind, Kind::Overflow);
    EXPECT_EQ(pieces.back(), (StreamPiece{Kind::Message, c.line}));
    QByteArray dropped;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].kind, i == 0 ? Kind::Overflow : Kind::Dropped) << i;
      dropped += pieces[i].bytes;
    }
    EXPECT_EQ(dropped, QByteArray(c.garbage, 'x'));
    EXPECT_EQ(stream.quiet(), (StreamPiece{Kind::Message, "00 SB 10.32.07"}));
  }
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
