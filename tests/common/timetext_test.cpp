#include "common/timetext.h"

#include <gtest/gtest.h>

namespace vendolin {
namespace {

TEST(TimeTextTest, TimesAndDatesOfLines) {
  EXPECT_EQ(timeText(QTime(9, 5, 7)), QStringLiteral("9.05.07"));
  EXPECT_EQ(timeText(QTime(14, 30, 0)), QStringLiteral("14.30.00"));
  EXPECT_EQ(timeText(QTime(0, 0, 0)), QStringLiteral("0.00.00"));
  EXPECT_EQ(dateText(QDate(2026, 3, 4)), QStringLiteral("2026/03/04"));
}

TEST(TimeTextTest, SystemDateHasAFourDigitYear) {
  EXPECT_EQ(systemDateText(QDate(2026, 3, 4), QLocale(QStringLiteral("it_IT"))),
            QStringLiteral("04/03/2026"));
  EXPECT_EQ(systemDateText(QDate(2026, 3, 4), QLocale(QStringLiteral("en_US"))),
            QStringLiteral("3/4/2026"));
}

TEST(TimeTextTest, SecondsSinceMidnight) {
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(0, 0, 0)), 0);
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(1, 2, 3, 500)), 3723.5);
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(23, 59, 59)), 86399);
}

}  // namespace
}  // namespace vendolin
