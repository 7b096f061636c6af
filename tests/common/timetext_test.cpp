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

// The locale's short date in digits, with a four-digit year, whatever the locale: never the
// name of a month or a day.
TEST(TimeTextTest, SystemDateIsNumericWithAFourDigitYear) {
  const struct {
    QLocale locale;
    const char* march4;
    const char* december15;
  } cases[] = {
      {QLocale(QStringLiteral("it_IT")), "04/03/2026", "15/12/2026"},
      {QLocale(QStringLiteral("en_US")), "3/4/2026", "12/15/2026"},
      {QLocale(QStringLiteral("en_GB")), "04/03/2026", "15/12/2026"},
      {QLocale(QStringLiteral("de_DE")), "04.03.2026", "15.12.2026"},
      {QLocale::c(), "04/03/2026", "15/12/2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(systemDateText(QDate(2026, 3, 4), c.locale), QString::fromLatin1(c.march4));
    EXPECT_EQ(systemDateText(QDate(2026, 12, 15), c.locale), QString::fromLatin1(c.december15));
  }
}

// Every locale Qt knows writes the date without the month's or the day's name.
TEST(TimeTextTest, SystemDateNamesNoMonthOrDayInAnyLocale) {
  const QDate date(2026, 12, 15);
  for (const QLocale& locale :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const QString text = systemDateText(date, locale);
    for (const QString& name :
         {locale.monthName(12, QLocale::LongFormat), locale.monthName(12, QLocale::ShortFormat),
          locale.dayName(date.dayOfWeek(), QLocale::LongFormat),
          locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)})
      EXPECT_FALSE(text.contains(name)) << locale.name().toStdString() << ": " << text.toStdString();
  }
}

TEST(TimeTextTest, SecondsSinceMidnight) {
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(0, 0, 0)), 0);
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(1, 2, 3, 500)), 3723.5);
  EXPECT_DOUBLE_EQ(secondsSinceMidnight(QTime(23, 59, 59)), 86399);
}

}  // namespace
}  // namespace vendolin
