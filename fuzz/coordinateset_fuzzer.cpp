// The drivers' coordinate files: any bytes read as a file of offsets, and offsets written as
// the program writes numbers read back as written.

#include <QPoint>

#include <cmath>
#include <optional>

#include "common/textrecord.h"
#include "common/textvalue.h"
#include "drivers/coordinateset.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

// X11 carries a screen point as whole 16-bit numbers; an offset is rounded to one.
bool screenPointHolds(double offset) {
  return std::isfinite(offset) && roundHalfEven(offset) >= -32768 &&
         roundHalfEven(offset) <= 32767;
}

void readAnyFile(const QByteArray& bytes, int count) {
  const QString path = fileWith(bytes);
  const CoordinateRead read = readCoordinateSet(path, count);
  if (!read.set) {
    FUZZ_REQUIRE(
        read.problem.startsWith(QStringLiteral("Attenzione: ")) && read.problem.contains(path),
        "a refused file is told to the user by its name", read.problem);
    // Refused only for a reason: every number it did take could be a screen position.
    if (read.problem.contains(QStringLiteral("non è una posizione sullo schermo"))) {
      std::optional<RecordReader> reader = RecordReader::open(path);
      bool beyond = false;
      for (int n = 0; n < count && reader; ++n) {
        const std::optional<QString> field = reader->next();
        if (!field) break;
        bool ok = false;
        const double v = field->toDouble(&ok);
        if (ok && !screenPointHolds(v)) {
          beyond = true;
          break;
        }
      }
      FUZZ_REQUIRE(beyond, "a file is refused as off the screen only for a number beyond it",
                   read.problem);
    }
    return;
  }
  FUZZ_REQUIRE(read.problem.isEmpty(), "an accepted file has no problem", read.problem);
  FUZZ_REQUIRE(read.set->size() == count, "an accepted file gives the numbers asked for",
               QStringLiteral("%1 of %2").arg(read.set->size()).arg(count));
  for (int n = 1; n <= count; ++n) {
    const double offset = read.set->number(n);
    FUZZ_REQUIRE(screenPointHolds(offset),
                 "an offset is accepted only when a screen point can hold it",
                 QStringLiteral("number %1 is %2").arg(n).arg(offset, 0, 'g', 17));
  }
  // As a driver turns each pair into a point.
  for (int k = 1; 2 * k <= count; ++k) {
    const QPointF pair = read.set->pair(k);
    const QPoint point(static_cast<int>(roundHalfEven(pair.x())),
                       static_cast<int>(roundHalfEven(pair.y())));
    FUZZ_REQUIRE(point.x() == roundHalfEven(pair.x()) && point.y() == roundHalfEven(pair.y()),
                 "a pair becomes the point it names");
  }
}

// Offsets written as numbers of a record, some per line, read back as written.
void writtenOffsetsReadBack(FuzzedDataProvider& in) {
  const int count = in.ConsumeIntegralInRange(1, 24);
  QList<double> offsets;
  QList<Record> lines(1);
  for (int n = 0; n < count; ++n) {
    const double offset = in.ConsumeBool() ? double(in.ConsumeIntegralInRange(-10000, 10000))
                                           : in.ConsumeFloatingPointInRange(-10000.0, 10000.0);
    offsets.append(offset);
    lines.last().append(Field::number(offset));
    if (in.ConsumeBool()) lines.append(Record());
  }
  if (lines.last().isEmpty()) lines.removeLast();
  const QString path = fileWith(recordBytes(lines));
  const CoordinateRead read = readCoordinateSet(path, count);
  FUZZ_REQUIRE(read.set.has_value(), "written offsets are accepted", read.problem);
  for (int n = 1; n <= count; ++n) {
    const double written = offsets[n - 1];
    FUZZ_REQUIRE(std::fabs(read.set->number(n) - written) <= 1e-9 * std::fabs(written),
                 "an offset reads back as written",
                 QStringLiteral("number %1: wrote %2, read %3")
                     .arg(n)
                     .arg(written, 0, 'g', 17)
                     .arg(read.set->number(n), 0, 'g', 17));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  // The drivers ask for up to 40 numbers; the first byte says how many.
  const int count = size > 0 ? 1 + data[0] % 40 : 2;
  readAnyFile(inputBytes(data, size).mid(1), count);
  FuzzedDataProvider in(data, size);
  writtenOffsetsReadBack(in);
  return 0;
}
