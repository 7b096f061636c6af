// The lenient (with or without an exponent), the locale and the shown number readings of box and
// cell texts, the number texts the program writes, and the whole-number conversions that follow
// them.

#include <QLocale>

#include <cmath>
#include <cstring>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

// Locales whose separators differ: comma and point, grouping by blank, apostrophe or none,
// and a decimal separator that is not one character of the Latin script.
const QList<QLocale>& locales() {
  static const QList<QLocale> all = {
      QLocale::c(),
      QLocale(QLocale::Italian, QLocale::Italy),
      QLocale(QLocale::English, QLocale::UnitedStates),
      QLocale(QLocale::French, QLocale::France),
      QLocale(QLocale::German, QLocale::Switzerland),
      QLocale(QLocale::Arabic, QLocale::Egypt),
  };
  return all;
}

QString number(double v) { return QString::number(v, 'g', 17); }

void wholeNumbers(double value) {
  const std::optional<std::int16_t> i16 = toInteger16(value);
  const std::optional<std::int32_t> i32 = toInteger32(value);
  const double rounded = std::isfinite(value) ? roundHalfEven(value) : 0;
  const bool fits16 = std::isfinite(value) && rounded >= -32768 && rounded <= 32767;
  const bool fits32 = std::isfinite(value) && rounded >= -2147483648.0 && rounded <= 2147483647.0;
  FUZZ_REQUIRE(i16.has_value() == fits16 && i32.has_value() == fits32,
               "a whole-number conversion gives a value exactly when the rounded number fits",
               number(value));
  FUZZ_REQUIRE(!i16 || *i16 == rounded, "a 16-bit conversion rounds half to even", number(value));
  FUZZ_REQUIRE(!i32 || *i32 == rounded, "a 32-bit conversion rounds half to even", number(value));
}

void readText(const QString& text) {
  const double lenient = textValue(text);
  FUZZ_REQUIRE(std::isfinite(lenient), "the lenient reading is a finite number", shown(text));
  wholeNumbers(lenient);
  // Without an exponent an "e" ends the number as any other letter does.
  QString noExponent = text;
  noExponent.replace(u'e', u'#').replace(u'E', u'#');
  FUZZ_REQUIRE(leadingValue(text, Exponent::EndsTheNumber) == leadingValue(noExponent),
               "read without an exponent, an \"e\" ends the number", shown(text));
  for (const QLocale& locale : locales()) {
    for (const std::optional<double> v : {localeValue(text, locale), shownValue(text, locale)}) {
      if (!v) continue;
      FUZZ_REQUIRE(std::isfinite(*v), "the locale readings are finite numbers",
                   shown(text) + u' ' + locale.name());
      wholeNumbers(*v);
    }
  }
}

// A number the program writes reads back, in its locale and leniently, to 15 significant digits.
void writtenNumberReadsBack(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e300 ||
      (value != 0 && std::fabs(value) < 1e-300))
    return;
  const double tolerance = 1e-14 * std::fabs(value);
  const QString invariant = invariantNumberText(value);
  FUZZ_REQUIRE(std::fabs(textValue(invariant) - value) <= tolerance,
               "a number written bare reads back leniently", number(value) + u' ' + invariant);
  for (const QLocale& locale : locales()) {
    const QString text = numberText(value, locale);
    for (const std::optional<double> read : {localeValue(text, locale), shownValue(text, locale)})
      FUZZ_REQUIRE(read && std::fabs(*read - value) <= tolerance,
                   "a number written in a locale reads back in it, as typed and as shown",
                   number(value) + u' ' + locale.name() + u' ' + shown(text));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  readText(typedText(bytes));
  readText(vendolin::fromCp1252(bytes));

  // The input's first eight bytes as a double: infinities, not-a-numbers and every magnitude.
  double raw = 0;
  std::memcpy(&raw, data, std::min(size, sizeof raw));
  wholeNumbers(raw);
  writtenNumberReadsBack(raw);
  writtenNumberReadsBack(vendolin::textValue(typedText(bytes)));
  return 0;
}
