// The configuration files of the two TradeStation windows, one reader and writer with a layout
// per window, without a window.
#include "tsservers/positionconfig.h"

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/drivepaths.h"
#include "support/tempdir.h"

namespace vendolin::tsservers {
namespace {

PositionConfigValues sample() {
  PositionConfigValues v;
  v.platform = QStringLiteral("Strategy Runner");
  v.numero = QStringLiteral("3331234567");
  v.ritardo = QStringLiteral("5");
  for (int r = 1; r <= kPositionRows; ++r) {
    v.rows[r].text1 = QStringLiteral("01");
    v.rows[r].canale = QStringLiteral("%1").arg(r, 2, 10, QChar(u'0'));
    v.rows[r].Text1a = QStringLiteral("SIMBOLO");
    v.rows[r].ora = QStringLiteral("22.30");
    v.rows[r].pezzi = QStringLiteral("1");
  }
  PositionConfigValues::Row& r = v.rows[5];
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

// Nineteen records, every field a text, in each window's order; the publisher writes the
// channel twice, the server neither the phone number nor the delay.
TEST(PositionConfig, NineteenRecordsInEachWindowsOrder) {
  const QList<Record> v3 = positionConfigRecords(kVendolin3Config, sample());
  ASSERT_EQ(v3.size(), 19);
  EXPECT_EQ(recordText(v3[0]), QStringLiteral("\"Strategy Runner\",\"3331234567\",\"5\""));
  EXPECT_EQ(recordText(v3[1]),
            QStringLiteral("\"01\",\"01\",\"SIMBOLO\",\"\",\"\",\"1\",\"22.30\",\"01\",\"\""));
  EXPECT_EQ(recordText(v3[5]),
            QStringLiteral("\"4\",\"5\",\"ES\",\"Trend, più\",\"ES 03-27 Globex\",\"2\","
                           "\"21.45\",\"5\",\"3\""));

  const QList<Record> server = positionConfigRecords(kTSServerConfig, sample());
  ASSERT_EQ(server.size(), 19);
  EXPECT_EQ(recordText(server[0]), QStringLiteral("\"Strategy Runner\",\"5\""));
  EXPECT_EQ(recordText(server[5]),
            QStringLiteral("\"4\",\"ES\",\"Trend, più\",\"ES 03-27 Globex\",\"2\",\"21.45\","
                           "\"5\""));
  EXPECT_EQ(recordText(server[18]),
            QStringLiteral("\"01\",\"SIMBOLO\",\"\",\"\",\"1\",\"22.30\",\"18\""));
}

class PositionConfigLayouts : public ::testing::TestWithParam<const PositionConfigLayout*> {};

// Every box the layout holds reads back as saved; a box it does not hold has no value.
TEST_P(PositionConfigLayouts, ReadsBackWhatWasSaved) {
  const PositionConfigLayout& layout = *GetParam();
  const PositionConfigValues v = sample();
  RecordReader reader(fromCp1252(recordBytes(positionConfigRecords(layout, v))));
  const StoredPositionConfig s = readPositionConfig(layout, reader);
  EXPECT_TRUE(reader.atEnd());
  for (ConfigSetting setting :
       {ConfigSetting::Platform, ConfigSetting::Numero, ConfigSetting::Ritardo}) {
    const bool held = std::ranges::count(layout.settings, setting) > 0;
    EXPECT_EQ(s[setting], held ? std::optional(v[setting]) : std::nullopt);
  }
  for (int r = 1; r <= kPositionRows; ++r) {
    for (ConfigBox box :
         {ConfigBox::Text1, ConfigBox::Canale, ConfigBox::Text1a, ConfigBox::Sistema,
          ConfigBox::Simbolotol, ConfigBox::Pezzi, ConfigBox::Ora, ConfigBox::Delay}) {
      const bool held = std::ranges::count(layout.row, box) > 0;
      EXPECT_EQ(s.rows[r][box], held ? std::optional(v.rows[r][box]) : std::nullopt)
          << "row " << r << " box " << static_cast<int>(box);
    }
  }
}

// A file that ends early leaves the boxes of the fields it lacks without a value, as a missing
// file leaves them all.
TEST_P(PositionConfigLayouts, AShortFileLeavesTheRestWithoutValue) {
  const PositionConfigLayout& layout = *GetParam();
  QList<Record> records = positionConfigRecords(layout, sample());
  records = records.mid(0, 6);
  records[5] = records[5].mid(0, 2);  // row 5 cut after its second field
  RecordReader reader(fromCp1252(recordBytes(records)));
  const StoredPositionConfig s = readPositionConfig(layout, reader);
  EXPECT_EQ(s.platform, QStringLiteral("Strategy Runner"));
  EXPECT_EQ(s.rows[4].ora, QStringLiteral("22.30"));
  EXPECT_EQ(s.rows[5][layout.row[1]], sample().rows[5][layout.row[1]]);
  EXPECT_EQ(s.rows[5].ora, std::nullopt);
  for (int r = 6; r <= kPositionRows; ++r) {
    EXPECT_EQ(s.rows[r].Text1a, std::nullopt) << r;
    EXPECT_EQ(s.rows[r].canale, std::nullopt) << r;
  }

  RecordReader empty{QString()};
  const StoredPositionConfig none = readPositionConfig(layout, empty);
  EXPECT_EQ(none.platform, std::nullopt);
  EXPECT_EQ(none.rows[1].text1, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Windows, PositionConfigLayouts,
                         ::testing::Values(&kVendolin3Config, &kTSServerConfig),
                         [](const ::testing::TestParamInfo<const PositionConfigLayout*>& p) {
                           return std::string(p.param->window);
                         });

// The publisher's channel stands twice in a row's record: the box takes the second field, or
// the first when the file ends between them.
TEST(PositionConfig, ABoxThatStandsTwiceTakesTheLastFieldReached) {
  RecordReader reader(
      QStringLiteral("\"QuickTrade\",\"\",\"8\"\r\n"
                     "\"02\",\"07\",\"FIB\",\"Swing\",\"FIB\",\"1\",\"17.30\",\"09\",\"0\"\r\n"
                     "\"02\",\"11\",\"FDAX\",\"Break\",\"\",\"1\",\"17.30\"\r\n"));
  const StoredPositionConfig s = readPositionConfig(kVendolin3Config, reader);
  EXPECT_EQ(s.rows[1].canale, QStringLiteral("09"));
  EXPECT_EQ(s.rows[1].delay, QStringLiteral("0"));
  EXPECT_EQ(s.rows[2].canale, QStringLiteral("11"));
  EXPECT_EQ(s.rows[2].delay, std::nullopt);
  EXPECT_EQ(s.rows[3].canale, std::nullopt);
}

// The server's load and save spell its file differently; both name one file, and a file the
// save makes keeps the save's spelling.
TEST(PositionConfig, TheServersTwoSpellingsNameOneFile) {
  test::TempDir dir;
  const DrivePaths paths(dir.path());
  const QString saved = paths.forWriting(QString::fromLatin1(kTSServerConfig.savePath));
  EXPECT_TRUE(saved.endsWith(QStringLiteral("/vendolin_cfg_Server.txt")));
  ASSERT_TRUE(writeRecordsAtomically(positionConfigRecords(kTSServerConfig, sample()), saved));
  EXPECT_EQ(paths.toLocal(QString::fromLatin1(kTSServerConfig.path)), saved);
}

}  // namespace
}  // namespace vendolin::tsservers
