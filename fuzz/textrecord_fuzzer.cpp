// Text-file records: any bytes read as a file's records, and records written by the program
// read back as written.

#include <cmath>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "common/textvalue.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

// Reads every field of the content, asking whether the reader is at its end before each one.
QStringList fieldsOneByOne(const QString& content) {
  RecordReader reader(content);
  QStringList fields;
  for (;;) {
    const bool atEnd = reader.atEnd();
    const std::optional<QString> field = reader.next();
    FUZZ_REQUIRE(atEnd == !field, "the reader is at its end exactly when no field follows",
                 QStringLiteral("after %1 fields, atEnd %2").arg(fields.size()).arg(atEnd));
    if (!field) break;
    FUZZ_REQUIRE(!field->contains(u'\r') && !field->contains(u'\n'), "a field holds no line end",
                 shown(*field));
    fields.append(*field);
    // Each field takes at least one character of the content, a comma that ends a line aside.
    FUZZ_REQUIRE(fields.size() <= content.size() + 1, "the reader ends");
  }
  FUZZ_REQUIRE(!reader.next(), "a reader that ended stays at its end");
  return fields;
}

void readAnyBytes(const QByteArray& bytes) {
  const QString content = fromCp1252(bytes);
  const QStringList fields = fieldsOneByOne(content);

  // Reading line by line gives the same fields, in the same order.
  RecordReader byLine(content);
  QStringList joined;
  int records = 0;
  while (std::optional<QStringList> record = byLine.nextRecord()) {
    FUZZ_REQUIRE(!record->isEmpty(), "a record holds at least one field");
    joined += *record;
    FUZZ_REQUIRE(++records <= content.size() + 1, "the reader ends");
  }
  FUZZ_REQUIRE(joined == fields, "records line by line hold the fields one by one",
               QStringLiteral("%1 fields one by one, %2 line by line")
                   .arg(fields.size())
                   .arg(joined.size()));
}

// Records as the program writes them, each field with the text it must read back as.
void writtenRecordsReadBack(FuzzedDataProvider& in) {
  QList<Record> records;
  QList<QStringList> expected;
  const int count = in.ConsumeIntegralInRange(1, 8);
  for (int r = 0; r < count; ++r) {
    Record record;
    QStringList fields;
    const int width = in.ConsumeIntegralInRange(1, 8);
    for (int f = 0; f < width; ++f) {
      switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: {
          const QString text = boxText(in, 40);
          record.append(Field::text(text));
          fields.append(throughCp1252(text));
          break;
        }
        case 1: {
          const bool ticked = in.ConsumeBool();
          record.append(Field::flag(ticked));
          fields.append(ticked ? QStringLiteral("1") : QStringLiteral("0"));
          break;
        }
        default: {
          // Written with 15 significant digits, the largest doubles round up past the largest
          // double; no box holds such a number.
          const double value = in.ConsumeFloatingPointInRange(-1e300, 1e300);
          record.append(Field::number(value));
          fields.append(invariantNumberText(value));
          const double read = textValue(invariantNumberText(value));
          FUZZ_REQUIRE(std::fabs(read - value) <= 1e-14 * std::fabs(value) + 1e-300,
                       "a number reads back as written to 15 significant digits",
                       QStringLiteral("%1 written %2 read %3")
                           .arg(value, 0, 'g', 17)
                           .arg(invariantNumberText(value))
                           .arg(read, 0, 'g', 17));
          break;
        }
      }
    }
    records.append(record);
    expected.append(fields);
  }

  const QByteArray bytes = recordBytes(records);
  RecordReader reader(fromCp1252(bytes));
  for (int r = 0; r < count; ++r) {
    const std::optional<QStringList> read = reader.nextRecord();
    FUZZ_REQUIRE(read.has_value(), "every written record reads back");
    FUZZ_REQUIRE(*read == expected[r], "a record reads back as written",
                 QStringLiteral("record %1: wrote %2, read %3")
                     .arg(r + 1)
                     .arg(shown(expected[r].join(u'|')), shown(read->join(u'|'))));
  }
  FUZZ_REQUIRE(reader.atEnd() && !reader.nextRecord(), "nothing follows the written records");
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyBytes(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  writtenRecordsReadBack(in);
  return 0;
}
