#include "common/timetext.h"

namespace vendolin {

QString timeText(const QTime& time) { return time.toString(QStringLiteral("H.mm.ss")); }

QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

QString systemDateText(const QDate& date, const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  // "MMM" and "ddd" are the month's and the day's names.
  if (format.contains(QStringLiteral("MMM")) || format.contains(QStringLiteral("ddd")))
    format = QStringLiteral("dd/MM/yyyy");
  if (!format.contains(QStringLiteral("yyyy")))
    format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return locale.toString(date, format);
}

double secondsSinceMidnight(const QTime& time) { return time.msecsSinceStartOfDay() / 1000.0; }

}  // namespace vendolin
