#pragma once

#include <QString>

namespace vendolin::provider::test {

// A provider record laid out column by column: profit target at 4-9, time at 21-25, code at
// 26, entry at 60-69, stop at 80-89, validity at 96-98; some text elsewhere.
inline QString makeRecord(const QString& code, const QString& hhmm, const QString& entry,
                          const QString& stop, const QString& profit = QStringLiteral("10.500"),
                          const QString& validity = QStringLiteral(" 15")) {
  QString r(98, u' ');
  auto put = [&r](int column, const QString& text) { r.replace(column - 1, text.size(), text); };
  put(1, QStringLiteral("ES"));
  put(4, profit.leftJustified(6, u' ', true));
  put(21, hhmm);
  put(26, code);
  put(30, QStringLiteral("segnale di prova"));
  put(45, QStringLiteral("NASCOSTO"));
  put(60, entry.rightJustified(10, u' ', true));
  put(70, QStringLiteral("oltre"));
  put(80, stop.rightJustified(10, u' ', true));
  put(96, validity);
  return r;
}

}  // namespace vendolin::provider::test
