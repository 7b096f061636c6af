// The trading-room receiver's configuration file: any bytes read as the file, and every
// configuration the window can save read back as saved.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "receivers/webconfig.h"

namespace vendolin::fuzz {
namespace {

using receivers::kChannelRows;
using receivers::StoredWebConfig;
using receivers::WebConfigValues;

// The fields of a read configuration in file order: five, then six per row.
QList<const std::optional<QString>*> fieldsInOrder(const StoredWebConfig& s) {
  QList<const std::optional<QString>*> out = {&s.platform, &s.esegui, &s.conferma, &s.numero,
                                              &s.inviasms};
  for (int n = 1; n <= kChannelRows; ++n) {
    const StoredWebConfig::Row& r = s.rows[n];
    out += {&r.receive, &r.canale, &r.simbolotol, &r.pezzi, &r.posprec, &r.room};
  }
  return out;
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredWebConfig read = receivers::readWebConfig(*reader);
  const auto fields = fieldsInOrder(read);
  FUZZ_REQUIRE(fields.size() == 5 + 6 * kChannelRows, "sixteen records hold the fields");
  requireFieldsInSequence(fields);
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  WebConfigValues v;
  auto text = [&in] { return boxText(in, 24); };
  v.platform = text();
  v.esegui = in.ConsumeBool();
  v.conferma = in.ConsumeBool();
  v.numero = text();
  v.inviasms = in.ConsumeBool();
  const auto flag = [](bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); };
  QStringList expected = {v.platform, flag(v.esegui), flag(v.conferma), v.numero,
                          flag(v.inviasms)};
  for (int n = 1; n <= kChannelRows; ++n) {
    WebConfigValues::Row& r = v.rows[n];
    r.receive = in.ConsumeBool();
    for (QString* box : {&r.canale, &r.simbolotol, &r.pezzi, &r.posprec, &r.room}) *box = text();
    expected += {flag(r.receive), r.canale, r.simbolotol, r.pezzi, r.posprec, r.room};
  }

  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(receivers::webConfigRecords(v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredWebConfig read = receivers::readWebConfig(*reader);
  requireReadBack(fieldsInOrder(read), expected);
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
  // The boxes the load fills from the check fields take back what was saved.
  FUZZ_REQUIRE(checkField(read.esegui) == v.esegui && checkField(read.rows[1].receive) ==
                                                          v.rows[1].receive,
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
