#include "provider/providerconfig.h"

#include <gtest/gtest.h>

namespace vendolin::provider {
namespace {

ProviderConfigValues sample() {
  ProviderConfigValues v;
  v.speed = QStringLiteral("12");
  v.platform = QStringLiteral("Strategy Runner");
  v.confirm = true;
  v.numero = QStringLiteral("3331234567");
  v.inviasms = false;
  for (int n = 1; n <= kChannels; ++n) {
    auto& c = v.channels[n];
    c.receive = n % 2 == 1;
    c.canale = QStringLiteral("0%1").arg(n);
    c.title = QStringLiteral("ES 12-26, pad %1").arg(n);
    c.pezzi = QString::number(n);
    c.posprec = QStringLiteral("0");
    c.room = QStringLiteral("01");
    c.row = QString::number(2 + n);
    c.activation = QStringLiteral("150");
    c.kept = QStringLiteral("50");
    c.endTime = QStringLiteral("2150");
    c.risk = QStringLiteral("8");
  }
  v.alertEmail = QStringLiteral("io@example.com");
  v.alarmDelay = QStringLiteral("");
  v.emailBox = true;
  v.account = QStringLiteral("DEMO123");
  return v;
}

TEST(ProviderConfigTest, WritesFiftyFourRecordsInTheirOrder) {
  const QList<Record> records = providerConfigRecords(sample());
  ASSERT_EQ(records.size(), 54);
  EXPECT_EQ(recordText(records[0]),
            QStringLiteral("\"12\",\"Strategy Runner\",\"\",1,\"3331234567\",0"));
  EXPECT_EQ(recordText(records[1]),
            QStringLiteral("1,\"01\",\"ES 12-26, pad 1\",\"1\",\"0\",\"01\""));
  EXPECT_EQ(recordText(records[9]), QStringLiteral("\"3\""));      // sheet row of channel 1
  EXPECT_EQ(recordText(records[17]), QStringLiteral("\"12\""));    // speed again
  EXPECT_EQ(recordText(records[18]), QStringLiteral("\"150\""));   // activation of channel 1
  EXPECT_EQ(recordText(records[34]), QStringLiteral("\"2150\""));  // end time of channel 1
  EXPECT_EQ(recordText(records[50]), QStringLiteral("\"io@example.com\""));
  EXPECT_EQ(recordText(records[51]), QStringLiteral("\"\""));
  EXPECT_EQ(recordText(records[52]), QStringLiteral("1"));
  EXPECT_EQ(recordText(records[53]), QStringLiteral("\"DEMO123\""));
}

TEST(ProviderConfigTest, ReadsBackWhatWasWritten) {
  RecordReader reader(QString::fromLatin1(recordBytes(providerConfigRecords(sample()))));
  const StoredProviderConfig s = readProviderConfig(reader);
  EXPECT_EQ(s.speed, QStringLiteral("12"));
  EXPECT_EQ(s.third, QString());
  EXPECT_EQ(s.confirm, QStringLiteral("1"));
  EXPECT_EQ(s.channels[3].title, QStringLiteral("ES 12-26, pad 3"));
  EXPECT_EQ(s.channels[2].receive, QStringLiteral("0"));
  EXPECT_EQ(s.channels[8].risk, QStringLiteral("8"));
  EXPECT_EQ(s.speed18, QStringLiteral("12"));
  EXPECT_EQ(s.alarmDelay, QString());
  EXPECT_EQ(s.account, QStringLiteral("DEMO123"));
  EXPECT_TRUE(reader.atEnd());
}

TEST(ProviderConfigTest, ShortFileLeavesTheLaterFieldsMissing) {
  RecordReader reader(
      QStringLiteral("\"7\",\"\",\"\",0,\"\",0\r\n1,\"05\",\"pad\",\"2\",\"1\",\"03\"\r\n"));
  const StoredProviderConfig s = readProviderConfig(reader);
  EXPECT_EQ(s.speed, QStringLiteral("7"));
  EXPECT_EQ(s.platform, QString());
  EXPECT_EQ(s.channels[1].canale, QStringLiteral("05"));
  EXPECT_EQ(s.channels[2].receive, std::nullopt);
  EXPECT_EQ(s.speed18, std::nullopt);
  EXPECT_EQ(s.account, std::nullopt);
}

TEST(ProviderConfigTest, ReloadStopsAfterRecordFiftyTwo) {
  RecordReader reader(QString::fromLatin1(recordBytes(providerConfigRecords(sample()))));
  const StoredProviderConfig s = readProviderConfig(reader, 52);
  EXPECT_EQ(s.alarmDelay, QString());
  EXPECT_EQ(s.emailBox, std::nullopt);
  EXPECT_EQ(s.account, std::nullopt);
}

}  // namespace
}  // namespace vendolin::provider
