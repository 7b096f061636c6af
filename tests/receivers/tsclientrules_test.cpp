// The signal-server client's plain rules: its configuration records, the server list, the
// local address, the port setting, the platform handler's table, the feed's mirror, where a
// message goes and which row it moves, and the silence timer's reading of times.
#include <QHostAddress>

#include <gtest/gtest.h>

#include "receivers/tsclientconfig.h"
#include "receivers/tsclientrules.h"
#include "support/paramnames.h"

namespace vendolin::receivers {
namespace {

// ---- The configuration records ----

// Thirty-four records in the order the window has always written them; the reader takes them
// back field by field.
TEST(TSClientConfig, ThirtyFourRecordsReadBack) {
  TSClientConfigValues v;
  v.server = QStringLiteral("vendolin");
  v.platform = QStringLiteral("Strategy Runner");
  v.esegui = true;
  v.numero = QStringLiteral("12345");
  v.listaservers = QStringLiteral("192.168.1.20");
  v.inviamail = true;
  v.emailNotifica = QStringLiteral("dest@example.com");
  v.rows[3] = {true,
               QStringLiteral("3"),
               QStringLiteral("ES 03-27"),
               QStringLiteral("2"),
               QStringLiteral("-2"),
               QStringLiteral("01"),
               QStringLiteral("1.5")};
  v.smtpserver = QStringLiteral("smtp.example.com");
  v.porta = QStringLiteral("587");
  v.smtpuser = QStringLiteral("mario");
  v.protectedPassword = QStringLiteral("vsb1:AAAA+/==");
  v.emailmittente = QStringLiteral("vendolin@example.com");
  for (int k = 1; k <= kChannelRows; ++k) v.feedCells[k] = feedCellDesign(k);
  v.workbook = QStringLiteral("AAA_SR.xls");
  v.sheet = QStringLiteral("feed");

  const QList<Record> records = tsclientConfigRecords(v);
  ASSERT_EQ(records.size(), 34);
  EXPECT_EQ(recordText(records[0]),
            u"\"vendolin\",\"Strategy Runner\",1,0,\"12345\",0,\"192.168.1.20\",1,"
            u"\"dest@example.com\"");
  EXPECT_EQ(recordText(records[3]), u"1,\"3\",\"ES 03-27\",\"2\",\"-2\",\"01\",\"1.5\"");
  EXPECT_EQ(recordText(records[16]),
            u"\"smtp.example.com\",\"587\",\"mario\",\"vsb1:AAAA+/==\",\"vendolin@example.com\"");
  EXPECT_EQ(recordText(records[17]), u"\"R3C17\"");
  EXPECT_EQ(recordText(records[31]), u"\"R17C17\"");
  EXPECT_EQ(recordText(records[32]), u"\"AAA_SR.xls\"");
  EXPECT_EQ(recordText(records[33]), u"\"feed\"");

  RecordReader reader(QString::fromLatin1(recordBytes(records)));
  const StoredTSClientConfig s = readTSClientConfig(reader);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(s.listaservers, u"192.168.1.20");
  EXPECT_EQ(s.rows[3].delay, u"1.5");
  EXPECT_EQ(s.rows[3].posprec, u"-2");
  EXPECT_EQ(s.password, u"vsb1:AAAA+/==");
  EXPECT_EQ(s.feedCells[15], u"R17C17");
  EXPECT_EQ(s.sheet, u"feed");
}

// A file that ends early leaves every field after its end without a value.
TEST(TSClientConfig, AShortFileEndsTheFields) {
  RecordReader reader(QStringLiteral("\"\",\"T3\",1,1\r\n"));
  StoredTSClientConfig s = readTSClientConfig(reader);
  EXPECT_EQ(s.platform, u"T3");
  EXPECT_EQ(s.conferma, u"1");
  EXPECT_FALSE(s.numero.has_value());
  EXPECT_FALSE(s.rows[1].execute.has_value());
  EXPECT_FALSE(s.sheet.has_value());
  EXPECT_EQ(tsclientConfigFields(s).size(), 9 + 7 * kChannelRows + 5 + kChannelRows + 2);
}

// ---- The server list ----

QString serverFile(int entries) {
  QString out;
  for (int i = 1; i <= entries; ++i)
    out += QStringLiteral("\"Server %1\",\"10.0.0.%1\"\r\n").arg(i);
  return out;
}

// No entry, two, and a list longer than the list keeps: its first hundred.
TEST(ServerList, AtMostAHundredEntriesInFileOrder) {
  for (const int entries : {0, 2, 101}) {
    RecordReader reader(serverFile(entries));
    const QList<ServerEntry> list = readServerList(reader);
    ASSERT_EQ(list.size(), std::min(entries, kMaxServers)) << entries;
    if (entries == 0) continue;
    EXPECT_EQ(list.front(), (ServerEntry{QStringLiteral("Server 1"), QStringLiteral("10.0.0.1")}));
    EXPECT_EQ(list.back().address, QStringLiteral("10.0.0.%1").arg(list.size()));
  }
}

// Host names stand as addresses; a name left without an address is dropped; LF alone ends a
// record too.
TEST(ServerList, NamesAddressesAndALoneName) {
  RecordReader reader(
      QStringLiteral("\"Roma\",\"signals.example.com\"\n\"Milano\",10.1.2.3\n"
                     "\"Solo nome\"\n"));
  EXPECT_EQ(readServerList(reader),
            QList<ServerEntry>({{QStringLiteral("Roma"), QStringLiteral("signals.example.com")},
                                {QStringLiteral("Milano"), QStringLiteral("10.1.2.3")}}));
}

TEST(ServerList, TheLocalAddressIsTheFirstIpv4ThatIsNotALoopback) {
  EXPECT_EQ(
      localIpAddress({QHostAddress(QStringLiteral("127.0.0.1")),
                      QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("fe80::1")),
                      QHostAddress(QStringLiteral("192.168.1.20")),
                      QHostAddress(QStringLiteral("10.0.0.7"))}),
      u"192.168.1.20");
  EXPECT_EQ(localIpAddress({QHostAddress(QStringLiteral("127.0.0.1")),
                            QHostAddress(QStringLiteral("2001:db8::1"))}),
            u"127.0.0.1");
  EXPECT_EQ(localIpAddress({}), u"127.0.0.1");
}

TEST(ServerList, ThePortSetting) {
  EXPECT_EQ(clientServerPort(QString()), 1001);
  EXPECT_EQ(clientServerPort(QStringLiteral(" 2001 ")), 2001);
  EXPECT_EQ(clientServerPort(QStringLiteral("65535")), 65535);
  for (const char* bad : {"0", "65536", "-1", "10o1", "1001.5"})
    EXPECT_FALSE(clientServerPort(QString::fromLatin1(bad)).has_value()) << bad;
}

// ---- The platform handler ----

struct PlatformCase {
  const char* name;
  const char* text;
  PlatformHandling handling;
};

class PlatformHandler : public ::testing::TestWithParam<PlatformCase> {};

// Compared exactly: the watchdog runs for "Jtrader" and "Strategy Runner" only.
TEST_P(PlatformHandler, ByTheBoxText) {
  EXPECT_EQ(platformHandling(QString::fromUtf8(GetParam().text)), GetParam().handling);
}

using Offsets = PlatformHandling::Offsets;
INSTANTIATE_TEST_SUITE_P(
    Table, PlatformHandler,
    ::testing::Values(PlatformCase{"jtrader", "Jtrader", {true, Offsets::JTrader, false}},
                      PlatformCase{
                          "strategy_runner", "Strategy Runner", {true, Offsets::SRunner, true}},
                      PlatformCase{"quicktrade", "QuickTrade", {false, Offsets::None, false}},
                      PlatformCase{"typed_half", "Strategy", {false, Offsets::None, false}},
                      PlatformCase{"other_case", "jtrader", {false, Offsets::None, false}},
                      PlatformCase{"trailing_blank", "Jtrader ", {false, Offsets::None, false}},
                      PlatformCase{"empty", "", {false, Offsets::None, false}}),
    vendolin::test::ByName());

// ---- The feed ----

struct MirrorCase {
  const char* name;
  const char* pezzi;
  const char* cell;
  FeedMirror mirror;
};

class Mirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(Mirror, PositionTextAndColour) {
  const MirrorCase& c = GetParam();
  EXPECT_EQ(feedMirror(QString::fromUtf8(c.pezzi), QString::fromUtf8(c.cell)), c.mirror);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Mirror,
    ::testing::Values(MirrorCase{"long", "3", "1", {"1", "3", colour::kGreen}},
                      MirrorCase{"flat", "3", "0", {"0", "0", colour::kDesktop}},
                      MirrorCase{"short", "2", "-1", {"-1", "-2", colour::kRed}},
                      MirrorCase{"no_contracts", "", "1", {"1", "0", colour::kDesktop}},
                      MirrorCase{"empty_cell", "3", "", {"0", "0", colour::kDesktop}},
                      MirrorCase{"text_cell", "3", "n/d", {"0", "0", colour::kDesktop}},
                      MirrorCase{
                          "decimals_and_blanks", "2", " 1.50 ", {"1.5", "3", colour::kGreen}},
                      MirrorCase{"too_large", "1e300", "1e300", {"1E+300", "0", colour::kDesktop}}),
    vendolin::test::ByName());

TEST(Feed, TopicAndDesignCells) {
  EXPECT_EQ(feedTopic(QStringLiteral("AAA_SR.xls"), QStringLiteral("feed")),
            u"Excel|[AAA_SR.xls]feed");
  EXPECT_EQ(feedCellDesign(1), u"R3C17");
  EXPECT_EQ(feedCellDesign(15), u"R17C17");
}

// ---- The messages and the silence ----

struct BoardCase {
  const char* name;
  const char* message;
  MessageBoard board;
  std::optional<int> row;
};

class Messages : public ::testing::TestWithParam<BoardCase> {};

// Where a message is shown and which row it selects, by its first two characters and its ninth
// from the end.
TEST_P(Messages, BoardAndRow) {
  const BoardCase& c = GetParam();
  const QString message = QString::fromLatin1(c.message);
  EXPECT_EQ(messageBoard(message), c.board);
  EXPECT_EQ(messageRow(message), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(
        BoardCase{"greeting", "Connessione OK", MessageBoard::BoardWithTime, std::nullopt},
        BoardCase{"position_line",
                  "03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   2 LONG",
                  MessageBoard::Board, 3},
        BoardCase{"test_channel", "15 A 2026/12/14 10.30.05   Posizione attuale    (1)   1 LONG",
                  MessageBoard::TestChannel, 15},
        BoardCase{"blank_after_one_digit", "3 A 10.30.05 FLAT", MessageBoard::Board, 3},
        BoardCase{"ninth_from_end_is_O", "07 Oxxxxxxxx", MessageBoard::BoardWithTime, 7},
        BoardCase{"short_message_beginning_with_O", "OK LONG", MessageBoard::BoardWithTime,
                  std::nullopt},
        BoardCase{"channel_16", "16 A LONG", MessageBoard::Board, std::nullopt},
        BoardCase{"channel_00", "00 SB 10.32.07", MessageBoard::Board, std::nullopt},
        BoardCase{"letters", "xx LONG", MessageBoard::Board, std::nullopt},
        BoardCase{"three_digit_channel", "010 A LONG", MessageBoard::Board, 1},
        BoardCase{"fraction", "1.5 LONG", MessageBoard::Board, 1},
        BoardCase{"empty", "", MessageBoard::Board, std::nullopt}),
    vendolin::test::ByName());

TEST(Silence, MinutesOfATimeOfDay) {
  EXPECT_EQ(minutesOfDay(u"9.05.07"), 9 * 60 + 5);
  EXPECT_EQ(minutesOfDay(u"10.00.59"), 600);
  EXPECT_EQ(minutesOfDay(u"23.59.59"), 23 * 60 + 59);
  EXPECT_EQ(minutesOfDay(u""), 0);  // no message yet
}

struct SilenceCase {
  const char* name;
  const char* last;
  const char* now;
  const char* gap;
  bool reached;
};

class Silence : public ::testing::TestWithParam<SilenceCase> {};

// Seconds play no part; a silence across midnight counts its own minutes.
TEST_P(Silence, Reached) {
  const SilenceCase& c = GetParam();
  EXPECT_EQ(silenceReached(QString::fromLatin1(c.last), QString::fromLatin1(c.now),
                           QString::fromLatin1(c.gap)),
            c.reached);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Silence,
    ::testing::Values(SilenceCase{"three_minutes_one_second_count_four", "10.00.59", "10.04.00",
                                  "4", true},
                      SilenceCase{"three_minutes", "10.00.59", "10.03.59", "4", false},
                      SilenceCase{"one_digit_hour", "9.05.07", "9.09.00", "4", true},
                      SilenceCase{"across_midnight_short", "23.58.00", "0.01.00", "4", false},
                      SilenceCase{"across_midnight_long", "23.58.00", "0.02.00", "4", true},
                      SilenceCase{"no_message_yet", "", "10.00.00", "4", true},
                      SilenceCase{"no_message_yet_after_midnight", "", "0.03.00", "4", false},
                      SilenceCase{"empty_gap_every_tick", "10.00.00", "10.00.10", "", true},
                      SilenceCase{"gap_read_leniently", "10.00.00", "10.02.00", "2 min", true}),
    vendolin::test::ByName());

}  // namespace
}  // namespace vendolin::receivers
