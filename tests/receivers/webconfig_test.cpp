// The trading-room receiver's configuration layout and the reading of its room lines, without
// a window.
#include "receivers/webconfig.h"

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "receivers/roomline.h"
#include "support/paramnames.h"

namespace vendolin::receivers {
namespace {

WebConfigValues sample() {
  WebConfigValues v;
  v.platform = QStringLiteral("Jtrader");
  v.esegui = true;
  v.conferma = false;
  v.numero = QStringLiteral("3331234567");
  v.inviasms = true;
  for (int n = 1; n <= kChannelRows; ++n)
    v.rows[n].canale = QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
  WebConfigValues::Row& r = v.rows[3];
  r.receive = true;
  r.canale = QStringLiteral("07");
  r.simbolotol = QStringLiteral("F3, più");
  r.pezzi = QStringLiteral("1");
  r.posprec = QStringLiteral("-1");
  r.room = QStringLiteral("2");
  return v;
}

// Sixteen records: the settings, then one per row; contracts and positions written as texts.
TEST(WebConfig, SixteenRecordsAsTheWindowWritesThem) {
  const QList<Record> records = webConfigRecords(sample());
  ASSERT_EQ(records.size(), 16);
  EXPECT_EQ(recordText(records[0]), QStringLiteral("\"Jtrader\",1,0,\"3331234567\",1"));
  EXPECT_EQ(recordText(records[1]), QStringLiteral("0,\"01\",\"\",\"\",\"\",\"\""));
  EXPECT_EQ(recordText(records[3]), QStringLiteral("1,\"07\",\"F3, più\",\"1\",\"-1\",\"2\""));
  EXPECT_EQ(recordText(records[15]), QStringLiteral("0,\"15\",\"\",\"\",\"\",\"\""));
}

TEST(WebConfig, ReadsBackWhatWasWrittenFieldByField) {
  RecordReader reader(fromCp1252(recordBytes(webConfigRecords(sample()))));
  const StoredWebConfig s = readWebConfig(reader);
  EXPECT_EQ(s.platform, QStringLiteral("Jtrader"));
  EXPECT_EQ(s.esegui, QStringLiteral("1"));
  EXPECT_EQ(s.conferma, QStringLiteral("0"));
  EXPECT_EQ(s.numero, QStringLiteral("3331234567"));
  EXPECT_EQ(s.inviasms, QStringLiteral("1"));
  EXPECT_EQ(s.rows[3].receive, QStringLiteral("1"));
  EXPECT_EQ(s.rows[3].canale, QStringLiteral("07"));
  EXPECT_EQ(s.rows[3].simbolotol, QStringLiteral("F3, più"));
  EXPECT_EQ(s.rows[3].pezzi, QStringLiteral("1"));
  EXPECT_EQ(s.rows[3].posprec, QStringLiteral("-1"));
  EXPECT_EQ(s.rows[3].room, QStringLiteral("2"));
  EXPECT_EQ(s.rows[15].canale, QStringLiteral("15"));
  EXPECT_TRUE(reader.atEnd());
}

// A short file gives its fields in sequence and nothing after its end.
TEST(WebConfig, AShortFileEndsItsFields) {
  RecordReader reader(QStringLiteral("\"QuickTrade\",0,1,\"\",0\r\n1,\"05\",\"FIB\",\"3\",\"0\",\"1\"\r\n"));
  const StoredWebConfig s = readWebConfig(reader);
  EXPECT_EQ(s.platform, QStringLiteral("QuickTrade"));
  EXPECT_EQ(s.rows[1].canale, QStringLiteral("05"));
  EXPECT_EQ(s.rows[1].room, QStringLiteral("1"));
  for (int n = 2; n <= kChannelRows; ++n) {
    EXPECT_EQ(s.rows[n].receive, std::nullopt) << n;
    EXPECT_EQ(s.rows[n].room, std::nullopt) << n;
  }
}

struct AddressCase {
  const char* name;
  const char* room;
  const char* canale;
  const char* address;
  const char* file;
};

class RoomLineAddress : public ::testing::TestWithParam<AddressCase> {};

// Room and channel as two digits; a box of any other length drops out of the address; the
// boxes' characters never change which file is asked for or where it lands.
TEST_P(RoomLineAddress, IsTheRoomsFolderAndTheChannelsFile) {
  const AddressCase& c = GetParam();
  const RoomLineFile f = roomLineFile(QStringLiteral("http://web.example"),
                                      QString::fromUtf8(c.room), QString::fromUtf8(c.canale));
  EXPECT_EQ(f.address, QString::fromUtf8(c.address));
  EXPECT_EQ(f.fileName, QString::fromUtf8(c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoomLineAddress,
    ::testing::Values(
        AddressCase{"Room3Channel12", "3", "12", "http://web.example/VUQ/VUQ03/C_12.txt",
                    "C_12.txt"},
        AddressCase{"Room123", "123", "12", "http://web.example/VUQ/VUQ/C_12.txt", "C_12.txt"},
        AddressCase{"Channel7Padded", "01", "7", "http://web.example/VUQ/VUQ01/C_07.txt",
                    "C_07.txt"},
        AddressCase{"EmptyBoxes", "", "", "http://web.example/VUQ/VUQ/C_.txt", "C_.txt"},
        AddressCase{"SlashAndQuestionMark", "/", "?#", "http://web.example/VUQ/VUQ0%2F/C_%3F%23.txt",
                    "C_%3F%23.txt"}),
    vendolin::test::ByName());

struct LineCase {
  const char* name;
  const char* content;
  std::optional<QString> line;
};

class RoomLineReading : public ::testing::TestWithParam<LineCase> {};

// The file's one record read as a text-file record: CR LF or LF alone, quoted or not; a file
// without a line, or shorter than a quoted character and its line end, gives none.
TEST_P(RoomLineReading, TakesTheRecordsFirstField) {
  const LineCase& c = GetParam();
  EXPECT_EQ(roomLine(QString::fromUtf8(c.content)), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoomLineReading,
    ::testing::Values(LineCase{"CrLf", "\"01 Posizione attuale LONG\"\r\n",
                               QStringLiteral("01 Posizione attuale LONG")},
                      LineCase{"LfAlone", "\"01 Posizione attuale SHORT\"\n",
                               QStringLiteral("01 Posizione attuale SHORT")},
                      LineCase{"NoLineEnd", "\"01 FLAT\"", QStringLiteral("01 FLAT")},
                      LineCase{"QuotedComma", "\"01, 2026/12/14 LONG\"\r\n",
                               QStringLiteral("01, 2026/12/14 LONG")},
                      LineCase{"Unquoted", "01 LONG,altro\r\n", QStringLiteral("01 LONG")},
                      LineCase{"Empty", "", std::nullopt},
                      LineCase{"EmptyQuotes", "\"\"\r\n", std::nullopt},
                      LineCase{"LineEndOnly", "\r\n", std::nullopt},
                      // A copy of fewer than four characters is no line, as if it had not arrived.
                      LineCase{"ThreeCharacters", "A\r\n", std::nullopt},
                      LineCase{"ThreeCharactersQuoted", "\"A\"", std::nullopt},
                      LineCase{"FourCharacters", "\"AB\"", QStringLiteral("AB")}),
    vendolin::test::ByName());

TEST(RoomLine, BoardLine) {
  EXPECT_EQ(roomBoardLine(QStringLiteral("03"), QStringLiteral("07 LONG")),
            QStringLiteral("Room:03 Ch:07 LONG"));
  EXPECT_EQ(roomBoardLine(QString(), QStringLiteral("x")), QStringLiteral("Room: Ch:x"));
}

}  // namespace
}  // namespace vendolin::receivers
