#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace vendolin {

// Whether the lenient reading takes an exponent after the digits ("1e3" is 1000), or the "e"
// ends the number like any other character ("1e3" is 1), as in readings of digits with a point
// alone.
enum class Exponent { Read, EndsTheNumber };

// The lenient number of a text, as boxes and cells are read: blanks, tabs and line feeds
// anywhere are skipped, then an optional sign, digits with at most one point and an optional
// exponent; the first other character ends the number (so "1,25" reads 1). A text without a
// leading number reads 0; so does a number too large for a double.
double textValue(QStringView text, Exponent exponent = Exponent::Read);

// The same reading, telling a text that does not begin with a number (or whose number is too
// large for a double) from one that reads 0: no value for it.
std::optional<double> leadingValue(QStringView text, Exponent exponent = Exponent::Read);

// The system's conversion of numeric text: the locale's decimal separator and digit grouping,
// blanks around the number allowed. Empty or non-numeric text does not convert.
std::optional<double> localeValue(QStringView text, const QLocale& locale = QLocale());

// A number as the system shows it in a cell or a box (prices, profits): the locale's decimal
// separator, its digit grouping only where it groups threes ("1.234,5" under it_IT), and a
// lone separator that cannot be grouping taken as the decimal one ("1234.5" under it_IT is
// 1234.5, not 12345); blanks around it allowed. A text that is no such number gives none.
std::optional<double> shownValue(QStringView text, const QLocale& locale = QLocale());

// A computed number as the system writes it into a text: the locale's decimal separator,
// at most 15 significant digits, no grouping, no leading blank ("1E+15" style for very large
// or very small magnitudes).
QString numberText(double value, const QLocale& locale = QLocale());

// The same with the point as decimal separator, as numbers stand bare in text-file records.
QString invariantNumberText(double value);

// Rounding to a whole number with halves going to the even neighbour.
double roundHalfEven(double value);

// The 16-bit and 32-bit whole-number conversions: rounded half to even; no value when the
// result does not fit (the original's overflow failure).
std::optional<std::int16_t> toInteger16(double value);
std::optional<std::int32_t> toInteger32(double value);

}  // namespace vendolin
