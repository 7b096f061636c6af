// The phone list of the SMS notification: any bytes read as the list, and every list of
// numbers as it is written, one quoted number a record, read back as written.

#include "fuzzing.h"
#include "tsservers/vendolin3config.h"

namespace vendolin::fuzz {
namespace {

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the phone list opens");
  const QStringList entries = tsservers::readPhoneList(*reader);
  FUZZ_REQUIRE(reader->atEnd(), "the list is read to its end");
  // Each entry is one field, ended by a comma, a line end or the end of the file: never more
  // of them than one past the file's characters, none holding a line end.
  FUZZ_REQUIRE(entries.size() <= bytes.size() + 1, "no entry comes from nothing",
               QStringLiteral("%1 entries of %2 bytes").arg(entries.size()).arg(bytes.size()));
  for (const QString& e : entries)
    FUZZ_REQUIRE(!e.contains(u'\n') && !e.contains(u'\r'), "an entry holds no line end",
                 shown(e));
}

void writtenListReadsBack(FuzzedDataProvider& in) {
  QList<Record> records;
  QStringList written;
  const int count = in.ConsumeIntegralInRange(0, 40);
  for (int k = 0; k < count; ++k) {
    const QString number = boxText(in, 20);
    records.append({Field::text(number)});
    written.append(throughCp1252(number));
  }
  std::optional<RecordReader> reader = RecordReader::open(fileWith(recordBytes(records)));
  FUZZ_REQUIRE(reader.has_value(), "the phone list opens");
  const QStringList read = tsservers::readPhoneList(*reader);
  FUZZ_REQUIRE(read == written, "a written list reads back as written",
               QStringLiteral("wrote %1 entries, read %2").arg(written.size()).arg(read.size()));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  writtenListReadsBack(in);
  return 0;
}
