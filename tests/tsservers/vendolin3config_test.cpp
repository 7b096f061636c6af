// The position publisher's configuration layout and its phone list, without a window.
#include "tsservers/vendolin3config.h"

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "support/paramnames.h"

namespace vendolin::tsservers {
namespace {

Vendolin3ConfigValues sample() {
  Vendolin3ConfigValues v;
  v.platform = QStringLiteral("Strategy Runner");
  v.numero = QStringLiteral("3331234567");
  v.ritardo = QStringLiteral("5");
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    v.rows[r].text1 = QStringLiteral("01");
    v.rows[r].canale = QStringLiteral("%1").arg(r, 2, 10, QChar(u'0'));
    v.rows[r].Text1a = QStringLiteral("SIMBOLO");
    v.rows[r].ora = QStringLiteral("22.30");
  }
  Vendolin3ConfigValues::Row& r = v.rows[5];
  r.text1 = QStringLiteral("4");
  r.canale = QStringLiteral("5");
  r.Text1a = QStringLiteral("ES");
  r.sistema = QStringLiteral("Trend, più");
  r.simbolotol = QStringLiteral("ES 03-27 Globex");
  r.pezzi = QStringLiteral("2");
  r.ora = QStringLiteral("21.45");
  r.delay = QStringLiteral("3");
  return v;
}

// Nineteen records, every field a text; the channel stands twice in each row's record.
TEST(Vendolin3Config, NineteenRecordsAsTheWindowWritesThem) {
  const QList<Record> records = vendolin3ConfigRecords(sample());
  ASSERT_EQ(records.size(), 19);
  EXPECT_EQ(recordText(records[0]), QStringLiteral("\"Strategy Runner\",\"3331234567\",\"5\""));
  EXPECT_EQ(recordText(records[1]),
            QStringLiteral("\"01\",\"01\",\"SIMBOLO\",\"\",\"\",\"\",\"22.30\",\"01\",\"\""));
  EXPECT_EQ(recordText(records[5]),
            QStringLiteral("\"4\",\"5\",\"ES\",\"Trend, più\",\"ES 03-27 Globex\",\"2\","
                           "\"21.45\",\"5\",\"3\""));
  EXPECT_EQ(recordText(records[18]),
            QStringLiteral("\"01\",\"18\",\"SIMBOLO\",\"\",\"\",\"\",\"22.30\",\"18\",\"\""));
}

TEST(Vendolin3Config, ReadsBackWhatWasWrittenFieldByField) {
  RecordReader reader(fromCp1252(recordBytes(vendolin3ConfigRecords(sample()))));
  const StoredVendolin3Config s = readVendolin3Config(reader);
  EXPECT_EQ(s.platform, QStringLiteral("Strategy Runner"));
  EXPECT_EQ(s.numero, QStringLiteral("3331234567"));
  EXPECT_EQ(s.ritardo, QStringLiteral("5"));
  const StoredVendolin3Config::Row& r = s.rows[5];
  EXPECT_EQ(r.text1, QStringLiteral("4"));
  EXPECT_EQ(r.channel(), QStringLiteral("5"));
  EXPECT_EQ(r.Text1a, QStringLiteral("ES"));
  EXPECT_EQ(r.sistema, QStringLiteral("Trend, più"));
  EXPECT_EQ(r.simbolotol, QStringLiteral("ES 03-27 Globex"));
  EXPECT_EQ(r.pezzi, QStringLiteral("2"));
  EXPECT_EQ(r.ora, QStringLiteral("21.45"));
  EXPECT_EQ(r.delay, QStringLiteral("3"));
  EXPECT_EQ(s.rows[18].channel(), QStringLiteral("18"));
  EXPECT_TRUE(reader.atEnd());
}

// The second channel field is the one the box takes; a file that ends between the two leaves
// the first, and a row the file does not reach has no fields at all.
TEST(Vendolin3Config, TheSecondChannelWinsAndAShortFileEndsItsFields) {
  RecordReader reader(QStringLiteral(
      "\"QuickTrade\",\"\",\"8\"\r\n"
      "\"02\",\"07\",\"FIB\",\"Swing\",\"FIB\",\"1\",\"17.30\",\"09\",\"0\"\r\n"
      "\"02\",\"11\",\"FDAX\",\"Break\",\"\",\"1\",\"17.30\"\r\n"));
  const StoredVendolin3Config s = readVendolin3Config(reader);
  EXPECT_EQ(s.rows[1].canale, QStringLiteral("07"));
  EXPECT_EQ(s.rows[1].channel(), QStringLiteral("09"));
  EXPECT_EQ(s.rows[2].channel(), QStringLiteral("11"));
  EXPECT_EQ(s.rows[2].ora, QStringLiteral("17.30"));
  EXPECT_EQ(s.rows[2].delay, std::nullopt);
  for (int r = 3; r <= kVendolin3Rows; ++r) {
    EXPECT_EQ(s.rows[r].text1, std::nullopt) << r;
    EXPECT_EQ(s.rows[r].channel(), std::nullopt) << r;
  }
}

struct PhoneListCase {
  const char* name;
  const char* content;
  QStringList entries;
};

class PhoneList : public ::testing::TestWithParam<PhoneListCase> {};

// Every field of the file in order, as typed: quoted or bare, LF alone or CR LF, blank lines
// between records holding nothing.
TEST_P(PhoneList, GivesEveryEntryInFileOrder) {
  RecordReader reader(QString::fromUtf8(GetParam().content));
  EXPECT_EQ(readPhoneList(reader), GetParam().entries);
  EXPECT_TRUE(reader.atEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhoneList,
    ::testing::Values(
        PhoneListCase{"TwoNumbers", "\"3331234567\"\r\n\"0039 347 1234567\"\r\n",
                      {QStringLiteral("3331234567"), QStringLiteral("0039 347 1234567")}},
        PhoneListCase{"DesignTextAndEmpty", "\"Inserisci numero\"\r\n\"\"\r\n",
                      {QStringLiteral("Inserisci numero"), QString()}},
        PhoneListCase{"BareAndLfAlone", "333-1234\n\n  347 \n",
                      {QStringLiteral("333-1234"), QStringLiteral("347")}},
        PhoneListCase{"Empty", "", {}}),
    test::ByName());

}  // namespace
}  // namespace vendolin::tsservers
