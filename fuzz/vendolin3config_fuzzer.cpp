// The position publisher's configuration file: any bytes read as the file, and every
// configuration the window can save read back as saved.

#include "fuzzing.h"
#include "tsservers/vendolin3config.h"

namespace vendolin::fuzz {
namespace {

using tsservers::kVendolin3Rows;
using tsservers::StoredVendolin3Config;
using tsservers::Vendolin3ConfigValues;

// The fields of a read configuration in file order: three, then nine per row.
QList<const std::optional<QString>*> fieldsInOrder(const StoredVendolin3Config& s) {
  QList<const std::optional<QString>*> out = {&s.platform, &s.numero, &s.ritardo};
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    const StoredVendolin3Config::Row& row = s.rows[r];
    out += {&row.text1,      &row.canale, &row.Text1a, &row.sistema,     &row.simbolotol,
            &row.pezzi,      &row.ora,    &row.canaleAgain, &row.delay};
  }
  return out;
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredVendolin3Config read = tsservers::readVendolin3Config(*reader);
  const auto fields = fieldsInOrder(read);
  FUZZ_REQUIRE(fields.size() == 3 + 9 * kVendolin3Rows, "nineteen records hold the fields");
  requireFieldsInSequence(fields);
  // The channel box takes the last of the row's two channel fields the file reached.
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    const StoredVendolin3Config::Row& row = read.rows[r];
    FUZZ_REQUIRE(row.channel() == (row.canaleAgain ? row.canaleAgain : row.canale),
                 "the second channel field wins", QString::number(r));
  }
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  Vendolin3ConfigValues v;
  auto text = [&in] { return boxText(in, 24); };
  v.platform = text();
  v.numero = text();
  v.ritardo = text();
  QStringList expected = {v.platform, v.numero, v.ritardo};
  for (int r = 1; r <= kVendolin3Rows; ++r) {
    Vendolin3ConfigValues::Row& row = v.rows[r];
    for (QString* box : {&row.text1, &row.canale, &row.Text1a, &row.sistema, &row.simbolotol,
                         &row.pezzi, &row.ora, &row.delay})
      *box = text();
    expected += {row.text1, row.canale, row.Text1a, row.sistema, row.simbolotol,
                 row.pezzi, row.ora,    row.canale, row.delay};
  }

  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(tsservers::vendolin3ConfigRecords(v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredVendolin3Config read = tsservers::readVendolin3Config(*reader);
  requireReadBack(fieldsInOrder(read), expected);
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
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
