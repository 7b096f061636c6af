#include "common/textvalue.h"

#include <QByteArray>

#include <cmath>
#include <limits>

namespace vendolin {
namespace {

bool isSkippedBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads an exponent ("e", optional sign, digits) at text[i]; appends it to out when complete.
void takeExponent(QStringView text, qsizetype& i, QByteArray& out, bool skipBlanks) {
  auto skip = [&](qsizetype& k) {
    while (skipBlanks && k < text.size() && isSkippedBlank(text[k])) ++k;
  };
  qsizetype k = i;
  skip(k);
  if (k >= text.size() || (text[k] != u'e' && text[k] != u'E')) return;
  ++k;
  skip(k);
  QByteArray exp("e");
  if (k < text.size() && (text[k] == u'+' || text[k] == u'-')) {
    exp.append(static_cast<char>(text[k].unicode()));
    ++k;
  }
  bool any = false;
  for (skip(k); k < text.size() && isAsciiDigit(text[k]); ++k, skip(k)) {
    exp.append(static_cast<char>(text[k].unicode()));
    any = true;
  }
  if (!any) return;
  out.append(exp);
  i = k;
}

// The number read so far, with an exponent that follows at t[i], when nothing else follows.
std::optional<double> wholeNumber(QStringView t, qsizetype i, QByteArray& number) {
  takeExponent(t, i, number, false);
  if (i != t.size()) return std::nullopt;
  bool ok = false;
  const double v = number.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

double textValue(QStringView text, Exponent exponent) {
  return leadingValue(text, exponent).value_or(0.0);
}

std::optional<double> leadingValue(QStringView text, Exponent exponent) {
  QByteArray number;
  qsizetype i = 0;
  auto skip = [&] {
    while (i < text.size() && isSkippedBlank(text[i])) ++i;
  };
  skip();
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    number.append(static_cast<char>(text[i].unicode()));
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (skip(); i < text.size(); ++i, skip()) {
    const QChar c = text[i];
    if (isAsciiDigit(c)) {
      number.append(static_cast<char>(c.unicode()));
      digits = true;
    } else if (c == u'.' && !point) {
      number.append('.');
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (exponent == Exponent::Read) takeExponent(text, i, number, true);
  bool ok = false;
  const double v = number.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> localeValue(QStringView text, const QLocale& locale) {
  const QStringView t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  QByteArray number;
  qsizetype i = 0;
  if (t[i] == u'+' || t[i] == u'-') {
    number.append(static_cast<char>(t[i].unicode()));
    ++i;
  }
  bool digits = false;
  bool point = false;
  while (i < t.size()) {
    const QChar c = t[i];
    if (isAsciiDigit(c)) {
      number.append(static_cast<char>(c.unicode()));
      digits = true;
      ++i;
    } else if (!point && t.mid(i).startsWith(decimal)) {
      number.append('.');
      point = true;
      i += decimal.size();
    } else if (!point && !group.isEmpty() && t.mid(i).startsWith(group)) {
      i += group.size();  // grouping is accepted wherever it stands, as the system does
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  return wholeNumber(t, i, number);
}

namespace {

// The whole of `t` as a number with the decimal separator `decimal` and, in the whole part,
// the grouping `group` between threes of digits only.
std::optional<double> groupedNumber(QStringView t, QStringView decimal, QStringView group) {
  QByteArray number;
  qsizetype i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    number.append(static_cast<char>(t[i].unicode()));
    ++i;
  }
  // The whole part: a first run of digits, then runs of exactly three after each grouping.
  int run = 0;
  bool grouped = false;
  bool digits = false;
  while (i < t.size()) {
    if (isAsciiDigit(t[i])) {
      number.append(static_cast<char>(t[i].unicode()));
      ++run;
      ++i;
      digits = true;
    } else if (!group.isEmpty() && t.mid(i).startsWith(group)) {
      if (run == 0 || (grouped ? run != 3 : run > 3)) return std::nullopt;
      grouped = true;
      run = 0;
      i += group.size();
    } else {
      break;
    }
  }
  if (grouped && run != 3) return std::nullopt;
  if (i < t.size() && t.mid(i).startsWith(decimal)) {
    number.append('.');
    i += decimal.size();
    while (i < t.size() && isAsciiDigit(t[i])) {
      number.append(static_cast<char>(t[i].unicode()));
      ++i;
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  return wholeNumber(t, i, number);
}

}  // namespace

std::optional<double> shownValue(QStringView text, const QLocale& locale) {
  const QStringView t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  if (const std::optional<double> v = groupedNumber(t, decimal, group)) return v;
  // Not the system's form: one grouping sign and no decimal separator is a decimal written
  // the other way ("1234.5" under it_IT, "1234,75" under en_US).
  if (group.isEmpty() || t.contains(decimal) || t.count(group) != 1) return std::nullopt;
  return groupedNumber(t, group, QString());
}

QString invariantNumberText(double value) {
  if (value == 0.0 || !std::isfinite(value)) return QStringLiteral("0");
  const double mag = std::fabs(value);
  QString out;
  if (mag >= 1e15 || mag < 1e-5) {
    out = QString::number(value, 'E', 14);  // d.ddddddddddddddE+xx
    const qsizetype e = out.indexOf(u'E');
    QString mantissa = out.left(e);
    QString exponent = out.mid(e + 1);
    if (mantissa.contains(u'.')) {
      while (mantissa.endsWith(u'0')) mantissa.chop(1);
      if (mantissa.endsWith(u'.')) mantissa.chop(1);
    }
    const QChar sign = exponent.front();
    exponent.remove(0, 1);
    while (exponent.size() > 2 && exponent.startsWith(u'0')) exponent.remove(0, 1);
    if (exponent.size() < 2) exponent.prepend(u'0');
    out = mantissa + u'E' + sign + exponent;
  } else {
    // 15 significant digits in plain notation.
    const int intDigits = mag >= 1.0 ? static_cast<int>(std::floor(std::log10(mag))) + 1 : 0;
    int decimals = 15 - intDigits;
    if (mag < 1.0) decimals = 15 - static_cast<int>(std::floor(std::log10(mag))) - 1;
    out = QString::number(value, 'f', std::max(0, decimals));
    if (out.contains(u'.')) {
      while (out.endsWith(u'0')) out.chop(1);
      if (out.endsWith(u'.')) out.chop(1);
    }
    if (out == u"-0") out = QStringLiteral("0");
  }
  return out;
}

QString numberText(double value, const QLocale& locale) {
  QString out = invariantNumberText(value);
  const QString decimal = locale.decimalPoint();
  if (decimal != u".") out.replace(u'.', decimal);
  return out;
}

double roundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
  return std::nearbyint(value);
}

namespace {
// The value rounded half to even, when the integer type holds it.
template <typename Integer>
std::optional<Integer> roundedInto(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = roundHalfEven(value);
  if (r < std::numeric_limits<Integer>::min() || r > std::numeric_limits<Integer>::max())
    return std::nullopt;
  return static_cast<Integer>(r);
}
}  // namespace

std::optional<std::int16_t> toInteger16(double value) { return roundedInto<std::int16_t>(value); }

std::optional<std::int32_t> toInteger32(double value) { return roundedInto<std::int32_t>(value); }

}  // namespace vendolin
