#include "drivers/orderinputs.h"

#include "common/textvalue.h"

namespace vendolin {

QString OrderValue::text(const QLocale& locale) const {
  if (const double* n = std::get_if<double>(&value_)) return numberText(*n, locale);
  return std::get<QString>(value_);
}

double OrderValue::number() const {
  if (const double* n = std::get_if<double>(&value_)) return *n;
  return textValue(std::get<QString>(value_));
}

}  // namespace vendolin
