// The Excel position server's configuration file: any bytes read as the file, and every
// configuration the window can save read back as saved.

#include "fuzzing.h"
#include "sources/excelconfig.h"

namespace vendolin::fuzz {
namespace {

using sources::ExcelConfigValues;
using sources::StoredExcelConfig;

QList<const std::optional<QString>*> fieldsInOrder(const StoredExcelConfig& s) {
  return {&s.piattaforma, &s.ritardo, &s.esegui, &s.sounds};
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  requireFieldsInSequence(fieldsInOrder(sources::readExcelConfig(*reader)));
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  ExcelConfigValues v;
  v.piattaforma = boxText(in, 40);
  v.ritardo = boxText(in, 20);
  v.esegui = in.ConsumeBool();
  v.sounds = in.ConsumeBool();
  const auto flag = [](bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); };

  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes({sources::excelConfigRecord(v)})));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredExcelConfig read = sources::readExcelConfig(*reader);
  requireReadBack(fieldsInOrder(read), {v.piattaforma, v.ritardo, flag(v.esegui), flag(v.sounds)});
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
  FUZZ_REQUIRE(checkField(read.esegui) == v.esegui && checkField(read.sounds) == v.sounds,
               "a saved tick reads back as a tick");
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  savedConfigReadsBack(in);
  return 0;
}
