// The Excel position line, the cell's line end and the configuration record, without a window.
#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "receivers/positions.h"
#include "sources/excelconfig.h"
#include "sources/excelline.h"
#include "support/paramnames.h"
#include "support/printers.h"
#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

const QDate kDay(2026, 12, 14);
const QTime kTime(9, 5, 7);
const QString kHead = QStringLiteral("01 A 14/12/2026 9.05.07 Posizione attuale ");

struct LineCase {
  const char* name;
  int row;
  const char* cell;
  const char* listed;  // after the head, for row 0; whole for another row
  bool sent;
};

class ExcelLineTable : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("it_IT"))); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(ExcelLineTable, BuildsTheLineAndSendsOnlyWholePositionsTheClientsRead) {
  const LineCase& c = GetParam();
  const ExcelPositionLine line = excelPositionLine(c.row, QString::fromUtf8(c.cell), kDay, kTime);
  const QString listed = QString::fromUtf8(c.listed);
  EXPECT_EQ(listedLine(line), c.row == 0 ? kHead + listed : listed);
  EXPECT_EQ(line.sendable, c.sent);
  EXPECT_EQ(line.problem.isEmpty(), c.sent);
  // What a client of the signal server reads from the line is the row's position.
  if (c.sent) {
    EXPECT_EQ(receivers::positionDirection(line.text), line.position);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExcelLineTable,
    ::testing::Values(
        LineCase{"long", 0, "1", "(1) 1 LONG", true},
        LineCase{"short", 0, "-1", "(-1) -1 SHORT", true},
        LineCase{"flat", 0, "0", "(0) 0 FLAT", true},
        LineCase{"two_short", 0, "-2", "(-2) -2 ", true},
        LineCase{"twelve", 0, "12", "(12) 12 ", true},
        // An Italian sheet groups thousands with a point.
        LineCase{"grouped", 0, "1.234", "(1.234) 1234 ", true},
        LineCase{"empty_is_flat", 0, "", "() 0 FLAT", true},
        LineCase{"minus_alone_is_flat", 0, "-", "(-) 0 FLAT", true},
        LineCase{"minus_zero_is_flat", 0, "-0", "(-0) 0 FLAT", true},
        LineCase{"trailing_blank", 0, "1 ", "(1 ) 1 LONG", true},
        LineCase{"tenth_row", 9, "1", "10 A 14/12/2026 9.05.07 Posizione attuale (1) 1 LONG", true},
        LineCase{"half_with_point", 0, "0.5",
                 "(0.5) 0,5 - NON INVIATA: la posizione non è un numero intero di contratti",
                 false},
        LineCase{"half_with_comma", 0, "0,5",
                 "(0,5) 0,5 - NON INVIATA: la posizione non è un numero intero di contratti",
                 false},
        LineCase{"sixteen_digits", 0, "1000000000000000",
                 "(1000000000000000) 1E+15 - NON INVIATA: la posizione ha più cifre di quante i "
                 "client ne leggano (al massimo 15)",
                 false},
        LineCase{"fifteen_digits", 0, "-999999999999999", "(-999999999999999) -999999999999999 ",
                 true}),
    test::ByName());

struct LineEndCase {
  const char* name;
  const char* text;
  const char* trimmed;
};

class CellLineEndTable : public ::testing::TestWithParam<LineEndCase> {};

// Only a line end is dropped, and only one: never two characters of the cell's own text.
TEST_P(CellLineEndTable, DropsOneLineEndOnly) {
  const LineEndCase& c = GetParam();
  EXPECT_EQ(withoutCellLineEnd(QString::fromUtf8(c.text)), QString::fromUtf8(c.trimmed));
}

INSTANTIATE_TEST_SUITE_P(Texts, CellLineEndTable,
                         ::testing::Values(LineEndCase{"crlf", "ES 03-27\r\n", "ES 03-27"},
                                           LineEndCase{"lf", "ES\n", "ES"},
                                           LineEndCase{"cr", "ES\r", "ES"},
                                           LineEndCase{"two_letters", "ES", "ES"},
                                           LineEndCase{"one_letter", "E", "E"},
                                           LineEndCase{"empty", "", ""},
                                           LineEndCase{"two_line_ends", "1\r\n\r\n", "1\r\n"}),
                         test::ByName());

// The one record, and the load's reading of it: missing fields empty the texts and untick.
TEST(ExcelConfigTest, TheRecordReadsBackAndAShortFileEndsEarly) {
  const ExcelConfigValues v{QStringLiteral("Strategy Runner"), QStringLiteral("2,5"), true, false};
  const QByteArray bytes = recordBytes({excelConfigRecord(v)});
  EXPECT_EQ(bytes, QByteArray("\"Strategy Runner\",\"2,5\",1,0\r\n"));
  RecordReader reader(QString::fromLatin1(bytes));
  const StoredExcelConfig read = readExcelConfig(reader);
  EXPECT_EQ(read.piattaforma, v.piattaforma);
  EXPECT_EQ(read.ritardo, v.ritardo);
  EXPECT_EQ(checkField(read.esegui), true);
  EXPECT_EQ(checkField(read.sounds), false);

  RecordReader shortFile(QStringLiteral("\"QuickTrade\"\r\n"));
  const StoredExcelConfig partial = readExcelConfig(shortFile);
  EXPECT_EQ(partial.piattaforma, QStringLiteral("QuickTrade"));
  EXPECT_EQ(partial.ritardo, std::nullopt);
  EXPECT_EQ(checkField(partial.esegui), false);
}

}  // namespace
}  // namespace vendolin::sources
