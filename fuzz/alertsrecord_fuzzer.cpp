// TradeStation's table "OpenPositions" as the position scans read it: any field names, any
// row of values as a driver may give them, and the connection string a database path makes.

#include <QLocale>
#include <QVariant>

#include <cmath>
#include <cstring>

#include "common/textvalue.h"
#include "fuzzing.h"
#include "platform/alertsdatabase.h"

namespace vendolin::fuzz {
namespace {

QString fieldName(FuzzedDataProvider& in) {
  static const char* const known[] = {"System", "system", "SYSTEM", "symbol", "Symbol", "SYMBOL"};
  const uint8_t pick = in.ConsumeIntegral<uint8_t>();
  if (pick < 6 * 16) return QString::fromLatin1(known[pick % 6]);
  return typedText(in.ConsumeRandomLengthString(12));
}

// A value as a driver hands it over: a number of either kind, a text, or a null of its type.
QVariant fieldValue(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return QVariant(QMetaType::fromType<double>());
    case 1: {
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);  // NaN and infinities too
      return QVariant(d);
    }
    case 2:
      return QVariant(static_cast<qlonglong>(in.ConsumeIntegral<int64_t>()));
    case 3:
      return QVariant(typedText(in.ConsumeRandomLengthString(40)));
    case 4:
      return QVariant(QMetaType::fromType<QString>());
    default:
      return QVariant();
  }
}

// The field a column of that name is found at: the first spelled exactly, else the first
// spelled in any letter case.
int expectedColumn(const QStringList& names, const QString& name) {
  const qsizetype exact = names.indexOf(name);
  if (exact >= 0) return static_cast<int>(exact);
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

void fieldTexts(const QVariant& value) {
  for (const QLocale& locale : {QLocale(QLocale::Italian, QLocale::Italy), QLocale::c()}) {
    const QString text = alertsFieldText(value, locale);
    if (value.isNull()) {
      FUZZ_REQUIRE(text.isEmpty(), "a null field reads empty");
      continue;
    }
    if (value.typeId() == QMetaType::Double) {
      const double d = value.toDouble();
      FUZZ_REQUIRE(!text.isEmpty(), "a number reads as a text");
      const double size = std::fabs(d);
      if (d == 0 || (std::isfinite(d) && size >= 1e-300 && size <= 1e300)) {
        const std::optional<double> back = localeValue(text, locale);
        FUZZ_REQUIRE(back && std::fabs(*back - d) <= 1e-14 * size,
                     "a number's text reads back as the number in the system's number form",
                     shown(text));
      }
    } else if (value.typeId() == QMetaType::LongLong) {
      FUZZ_REQUIRE(text == QString::number(value.toLongLong()),
                   "a whole number reads as its digits", shown(text));
    } else if (value.typeId() == QMetaType::QString) {
      FUZZ_REQUIRE(text == value.toString(), "a text reads as it is", shown(text));
    }
  }
}

void readRow(FuzzedDataProvider& in) {
  QStringList names;
  const int count = in.ConsumeIntegralInRange<int>(0, 30);
  for (int i = 0; i < count; ++i) names.append(fieldName(in));
  const AlertsColumns columns = alertsColumns(names);
  FUZZ_REQUIRE(columns.system == expectedColumn(names, QStringLiteral("System")) &&
                   columns.symbol == expectedColumn(names, QStringLiteral("symbol")),
               "\"System\" and \"symbol\" are found by name, the exact spelling first",
               shown(names.join(u'|')));
  const bool usable = columns.system >= 0 && columns.symbol >= 0 && names.size() >= 20;
  FUZZ_REQUIRE(alertsTableFault(names).isEmpty() == usable,
               "a table is refused exactly when it lacks a named field or the twentieth",
               shown(names.join(u'|')));

  // A driver gives the table's fields; a row shorter than that reads its missing fields empty.
  QVariantList row;
  const int given = in.ConsumeIntegralInRange<int>(0, count);
  for (int i = 0; i < given; ++i) {
    row.append(fieldValue(in));
    fieldTexts(row.last());
  }
  const QLocale locale(QLocale::Italian, QLocale::Italy);
  const AlertsRecord record = alertsRecord(row, columns, locale);
  auto expected = [&](int i) {
    return i >= 0 && i < row.size() ? alertsFieldText(row[i], locale) : QString();
  };
  FUZZ_REQUIRE(record.system == expected(columns.system) &&
                   record.symbol == expected(columns.symbol) &&
                   record.price == expected(kAlertsPriceField) &&
                   record.position == expected(kAlertsPositionField),
               "each part of the record is its field's text, or empty when the row lacks it");
}

void connectString(FuzzedDataProvider& in) {
  const QString setting = typedText(in.ConsumeRandomLengthString(60));
  const QString path = typedText(in.ConsumeRandomLengthString(60));
  const QString string = alertsConnectString(setting, path);
  const QString used = setting.trimmed().isEmpty() ? QString::fromLatin1(kDefaultAlertsConnection)
                                                   : setting.trimmed();
  FUZZ_REQUIRE(string == QString(used).replace(QStringLiteral("%1"), path),
               "the path stands where the string says \"%1\", and nothing else changes",
               shown(string));

  if (!alertsPathFault(path).isEmpty()) return;
  // A path that is not refused cannot end the string's value or open another.
  const QString fallback = alertsConnectString(QString(), path);
  const QStringList parts = fallback.split(u';');
  FUZZ_REQUIRE(parts.size() == 2 && parts[1] == QStringLiteral("DBQ=") + path &&
                   fallback.count(u'{') == 1 && fallback.count(u'}') == 1,
               "a path that is let through stays one value of the string", shown(path));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  readRow(in);
  connectString(in);
  return 0;
}
