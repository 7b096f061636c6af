// The manual publishing window's configuration file: fifteen records of six texts, read field
// by field.
#include "publisher/invioconfig.h"

#include <gtest/gtest.h>

namespace vendolin::publisher {
namespace {

// Fields holding commas, blanks and accents go out quoted and come back as they were.
TEST(InvioConfigTest, RecordsReadBackAsWritten) {
  InvioConfigValues v;
  for (int n = 1; n <= kInvioRows; ++n)
    v[n] = {QStringLiteral("%1").arg(n), QStringLiteral(" %1 ").arg(n), QStringLiteral("12,5"),
            QStringLiteral("1, 2"),      QStringLiteral("1.2500"),      QStringLiteral("più ")};
  v[15] = {};  // an empty row
  const QByteArray bytes = recordBytes(invioConfigRecords(v));
  EXPECT_TRUE(bytes.startsWith(
      QByteArray("\"1\",\" 1 \",\"12,5\",\"1, 2\",\"1.2500\",\"pi\xF9 \"\r\n\"2\",")));
  EXPECT_TRUE(bytes.endsWith("\r\n\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
  EXPECT_EQ(bytes.count("\r\n"), kInvioRows);

  RecordReader reader(QString::fromLatin1(bytes));
  const StoredInvioConfig s = readInvioConfig(reader);
  for (int n = 1; n <= kInvioRows; ++n) {
    SCOPED_TRACE(n);
    const StoredInvioRow& r = s[n];
    EXPECT_EQ(r.room, v[n].room);
    EXPECT_EQ(r.canale, v[n].canale);
    EXPECT_EQ(r.valoretick, v[n].valoretick);
    EXPECT_EQ(r.contratt, v[n].contratt);
    EXPECT_EQ(r.price, v[n].price);
    EXPECT_EQ(r.tickstop, v[n].tickstop);
  }
  EXPECT_TRUE(reader.atEnd());
}

// A short file gives the fields it holds, in sequence, and none after them: a record split
// over two lines reads on as the fields come.
TEST(InvioConfigTest, AShortFileEndsWhereItsFieldsEnd) {
  RecordReader reader(
      QStringLiteral("\"4\",\"01\",\"10\"\n\"2\",\"1.1\",\"0.5\"\r\n\"7\",\"02\"\n"));
  const StoredInvioConfig s = readInvioConfig(reader);
  EXPECT_EQ(s[1].room, QStringLiteral("4"));
  EXPECT_EQ(s[1].contratt, QStringLiteral("2"));
  EXPECT_EQ(s[1].tickstop, QStringLiteral("0.5"));
  EXPECT_EQ(s[2].room, QStringLiteral("7"));
  EXPECT_EQ(s[2].canale, QStringLiteral("02"));
  EXPECT_EQ(s[2].valoretick, std::nullopt);
  EXPECT_EQ(s[15].tickstop, std::nullopt);
}

}  // namespace
}  // namespace vendolin::publisher
