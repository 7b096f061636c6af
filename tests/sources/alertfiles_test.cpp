// The alert-title file and the previous-position file, read and written without a window.
#include <QDir>

#include <gtest/gtest.h>

#include "sources/alertfiles.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

AlertTitles sample() {
  return {SystemTitles{"ES Buy Alert", "ES Sell Alert", "ES Buy Exit", "ES Sell Exit", "F2", "1"},
          SystemTitles{"NQ, Buy", "  NQ Sell  ", "", "", "F3", "2"},
          SystemTitles{"", "", "", "", "", ""}};
}

// The file as the alert-title window writes it: three records of six quoted texts, CR LF.
TEST(AlertFilesTest, TitlesAreWrittenAsThreeRecordsOfSixQuotedTexts) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_signals.txt"));
  ASSERT_TRUE(saveAlertTitles(path, sample()));
  EXPECT_EQ(test::TempDir::read(path),
            QByteArray("\"ES Buy Alert\",\"ES Sell Alert\",\"ES Buy Exit\",\"ES Sell Exit\","
                       "\"F2\",\"1\"\r\n"
                       "\"NQ, Buy\",\"  NQ Sell  \",\"\",\"\",\"F3\",\"2\"\r\n"
                       "\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
  AlertTitles back;
  EXPECT_EQ(loadAlertTitles(path, back), 18);
  EXPECT_EQ(back, sample());
}

struct ShortCase {
  const char* name;
  const char* content;
  int read;
  // The first system's Buy title and the third system's quantity after reading over
  // titles that were all "old".
  const char* firstBuy;
  const char* thirdQuantity;
  const char* secondKey;
};

class AlertFilesShort : public ::testing::TestWithParam<ShortCase> {};

// Fields are read one after the other; the text ending early leaves the rest as it was.
TEST_P(AlertFilesShort, FieldsNotReadStayAsTheyWere) {
  const ShortCase& c = GetParam();
  AlertTitles titles;
  for (SystemTitles& s : titles)
    for (int f = 0; f < SystemTitles::kFields; ++f) s.field(f) = QStringLiteral("old");
  EXPECT_EQ(readAlertTitles(QString::fromUtf8(c.content), titles), c.read);
  EXPECT_EQ(titles[0].titolobuy, QString::fromUtf8(c.firstBuy));
  EXPECT_EQ(titles[1].chiave, QString::fromUtf8(c.secondKey));
  EXPECT_EQ(titles[2].quantita, QString::fromUtf8(c.thirdQuantity));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, AlertFilesShort,
    ::testing::Values(
        ShortCase{"empty", "", 0, "old", "old", "old"},
        ShortCase{"one_record", "\"B\",\"S\",\"BX\",\"SX\",\"F2\",\"1\"\r\n", 6, "B", "old", "old"},
        ShortCase{"record_and_a_half_lf",
                  "\"B\",\"S\",\"BX\",\"SX\",\"F2\",\"1\"\n\"B2\",\"S2\",\"BX2\"\n", 9, "B", "old",
                  "old"},
        // Records are fields in sequence: a line break inside a record changes nothing.
        ShortCase{"fields_over_lines",
                  "\"B\",\"S\"\n\"BX\",\"SX\",\"F2\",\"1\",\"B2\",\"S2\",\"BX2\",\"SX2\",\"F7\","
                  "\"3\",\"B3\",\"S3\",\"BX3\",\"SX3\",\"F9\",\"5\"",
                  18, "B", "5", "F7"},
        ShortCase{"bare_fields", "B , S,BX,SX,F2,1\r\nB2,S2,BX2,SX2,F3,2\r\n", 12, "B", "old",
                  "F3"}),
    test::ByName());

TEST(AlertFilesTest, AMissingFileReadsNothing) {
  test::TempDir dir;
  AlertTitles titles = sample();
  EXPECT_EQ(loadAlertTitles(dir.file(QStringLiteral("none.txt")), titles), -1);
  EXPECT_EQ(titles, sample());
  PreviousPositions words{"Long", "Short", "Flat"};
  EXPECT_EQ(loadPreviousPositions(dir.file(QStringLiteral("none.txt")), words), -1);
  EXPECT_EQ(words, (PreviousPositions{"Long", "Short", "Flat"}));
}

// One record of three quoted words; a word not there yet is an empty field.
TEST(AlertFilesTest, PreviousPositionsAreOneRecordOfThreeWords) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_prevsignal.txt"));
  ASSERT_TRUE(savePreviousPositions(path, {"Long", "", "Flat"}));
  EXPECT_EQ(test::TempDir::read(path), QByteArray("\"Long\",\"\",\"Flat\"\r\n"));
  PreviousPositions words{"x", "y", "z"};
  EXPECT_EQ(loadPreviousPositions(path, words), 3);
  EXPECT_EQ(words, (PreviousPositions{"Long", "", "Flat"}));

  // A short file replaces only the words it has.
  words = {"x", "y", "z"};
  EXPECT_EQ(readPreviousPositions(QStringLiteral("\"Short\"\r\n"), words), 1);
  EXPECT_EQ(words, (PreviousPositions{"Short", "y", "z"}));
}

// A file that cannot be written (here a folder stands in its place) is reported.
TEST(AlertFilesTest, AFileThatCannotBeWrittenIsReported) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_prevsignal.txt"));
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_FALSE(savePreviousPositions(path, {"Flat", "Flat", "Flat"}));
  EXPECT_FALSE(saveAlertTitles(path, sample()));
}

TEST(AlertFilesTest, TheFileHoldsWindows1252Texts) {
  EXPECT_TRUE(fitsAlertFile(QStringLiteral("Città € – “Buy”")));
  EXPECT_FALSE(fitsAlertFile(QStringLiteral("Buy ≥ 10")));
  EXPECT_FALSE(fitsAlertFile(QStringLiteral("买入")));
}

}  // namespace
}  // namespace vendolin::sources
