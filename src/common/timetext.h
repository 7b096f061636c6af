#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace vendolin {

// Time of day as lines carry it: hours in one or two digits, minutes and seconds in two,
// separated by dots ("9.05.07", "14.30.00").
QString timeText(const QTime& time);

// Date as lines carry it: "yyyy/mm/dd".
QString dateText(const QDate& date);

// The date as the system shows it: the locale's numeric short date with a four-digit year
// ("14/12/2026" in Italy, "12/14/2026" in the United States). A locale whose short date names
// the month or the day (the C locale's "14 Dec 2026") gives day/month/year in digits,
// "14/12/2026", so a line never carries a month's name.
QString systemDateText(const QDate& date, const QLocale& locale = QLocale());

// Seconds since midnight, with the fraction, as the system's timer reports it.
double secondsSinceMidnight(const QTime& time);

}  // namespace vendolin
