#include <gtest/gtest.h>

#include "drivers/coordinateset.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

struct FileCase {
  const char* name;
  const char* content;  // nullptr: no file
  int count;
  QList<double> numbers;  // empty: refused
  const char* problem;    // part of the message when refused
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CoordinateFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(CoordinateFileTest, Reads) {
  const FileCase& c = GetParam();
  test::TempDir dir;
  const QString path = c.content ? dir.write(QStringLiteral("coordinate.txt"), c.content)
                                 : dir.file(QStringLiteral("coordinate.txt"));
  const CoordinateRead read = readCoordinateSet(path, c.count);
  if (c.numbers.isEmpty()) {
    ASSERT_FALSE(read.set);
    EXPECT_TRUE(read.problem.contains(path)) << read.problem.toStdString();
    EXPECT_TRUE(read.problem.contains(QString::fromUtf8(c.problem))) << read.problem.toStdString();
    EXPECT_TRUE(read.problem.startsWith(QStringLiteral("Attenzione: ")));
    return;
  }
  ASSERT_TRUE(read.set) << read.problem.toStdString();
  ASSERT_EQ(read.set->size(), c.numbers.size());
  for (int i = 0; i < c.numbers.size(); ++i)
    EXPECT_DOUBLE_EQ(read.set->number(i + 1), c.numbers[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoordinateFileTest,
    ::testing::Values(
        FileCase{"CommasAndLineEnds", "10,20\r\n30,-40\r\n", 4, {10, 20, 30, -40}, ""},
        FileCase{"OnePerLine", "375\n355\n", 2, {375, 355}, ""},
        FileCase{"FractionsAndBlanks", " 12.5 , 13.5,1e1", 3, {12.5, 13.5, 10}, ""},
        FileCase{"LaterNumbersNotRead", "1,2,3,oops", 2, {1, 2}, ""},
        FileCase{"Missing", nullptr, 2, {}, "manca o non si può leggere"},
        FileCase{"Empty", "", 2, {}, "non ha tutti i 2 numeri che servono (ne ha 0)"},
        FileCase{"Short", "375\r\n", 2, {}, "non ha tutti i 2 numeri che servono (ne ha 1)"},
        FileCase{"NotANumber", "10,abc,30", 3, {}, "contiene \"abc\" al posto del numero 2"},
        FileCase{"EmptyField", "10,,30", 3, {}, "contiene \"\" al posto del numero 2"},
        FileCase{"CommaDecimal", "\"12,5\",3", 2, {}, "contiene \"12,5\" al posto del numero 1"},
        // X11 carries a screen point's coordinates as 16-bit numbers, reached after rounding
        // halves to even.
        FileCase{"TheWidestPoint", "32767,-32768.5", 2, {32767, -32768.5}, ""},
        FileCase{"BeyondAScreenPoint",
                 "65586,30",
                 2,
                 {},
                 "contiene \"65586\" al posto del numero 1: non è una posizione sullo "
                 "schermo (da -32768 a 32767)"},
        FileCase{"RoundedBeyondAScreenPoint",
                 "10,32767.5",
                 2,
                 {},
                 "contiene \"32767.5\" al posto del numero 2: non è una posizione"},
        FileCase{"BelowAScreenPoint", "-32769,0", 2, {}, "al posto del numero 1: non è"},
        FileCase{"FarBeyondAnInt", "3000000000,10", 2, {}, "\"3000000000\" al posto del numero 1"},
        FileCase{
            "AnExponentBeyondAScreenPoint", "1e10,0", 2, {}, "\"1e10\" al posto del numero 1"}),
    test::ByName());

TEST(CoordinateSetTest, PairsCountFromOne) {
  const CoordinateSet set({10, 20, 30, -40, 50});
  EXPECT_EQ(set.pair(1), QPointF(10, 20));
  EXPECT_EQ(set.pair(2), QPointF(30, -40));
  EXPECT_DOUBLE_EQ(set.number(5), 50);
}

}  // namespace
}  // namespace vendolin
