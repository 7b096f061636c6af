#include "drivers/coordinateset.h"

#include <QRegularExpression>

#include "common/textrecord.h"
#include "common/textvalue.h"

namespace vendolin {
namespace {

std::optional<double> numberField(const QString& field) {
  static const QRegularExpression kNumber(
      QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  if (!kNumber.match(field).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = field.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString refusal(const QString& localPath, const QString& what) {
  return QStringLiteral(
             "Attenzione: il file delle coordinate %1 %2. L'ordine non è stato "
             "eseguito.")
      .arg(localPath, what);
}

}  // namespace

CoordinateRead readCoordinateSet(const QString& localPath, int count) {
  std::optional<RecordReader> reader = RecordReader::open(localPath);
  if (!reader)
    return {std::nullopt, refusal(localPath, QStringLiteral("manca o non si può leggere"))};
  QList<double> numbers;
  while (numbers.size() < count) {
    const std::optional<QString> field = reader->next();
    if (!field) {
      return {std::nullopt,
              refusal(localPath, QStringLiteral("non ha tutti i %1 numeri che servono (ne ha %2)")
                                     .arg(count)
                                     .arg(numbers.size()))};
    }
    const std::optional<double> n = numberField(*field);
    if (!n) {
      return {std::nullopt,
              refusal(localPath, QStringLiteral("contiene \"%1\" al posto del numero %2")
                                     .arg(*field)
                                     .arg(numbers.size() + 1))};
    }
    // A click lands on a screen point of whole pixels, which X11 carries as 16-bit numbers:
    // a number that, rounded, such a coordinate cannot hold would land somewhere else.
    if (!toInteger16(*n)) {
      return {std::nullopt,
              refusal(localPath,
                      QStringLiteral("contiene \"%1\" al posto del numero %2: non è una posizione "
                                     "sullo schermo (da %3 a %4)")
                          .arg(*field)
                          .arg(numbers.size() + 1)
                          .arg(kLowestScreenCoordinate)
                          .arg(kHighestScreenCoordinate))};
    }
    numbers.append(*n);
  }
  return {CoordinateSet(std::move(numbers)), {}};
}

}  // namespace vendolin
