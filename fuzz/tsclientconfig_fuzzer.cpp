// The signal-server client's configuration file: any bytes read as the file, and every
// configuration the window can save, its password in the protected form, read back as saved.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "receivers/tsclientconfig.h"

namespace vendolin::fuzz {
namespace {

using receivers::kChannelRows;
using receivers::StoredTSClientConfig;
using receivers::TSClientConfigValues;

constexpr qsizetype kFields = 9 + 7 * kChannelRows + 5 + kChannelRows + 2;

QList<const std::optional<QString>*> constFields(StoredTSClientConfig& s) {
  QList<const std::optional<QString>*> out;
  for (std::optional<QString>* f : receivers::tsclientConfigFields(s)) out.append(f);
  return out;
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  StoredTSClientConfig read = receivers::readTSClientConfig(*reader);
  const auto fields = constFields(read);
  FUZZ_REQUIRE(fields.size() == kFields, "thirty-four records hold the fields");
  requireFieldsInSequence(fields);
  FUZZ_REQUIRE(reader->atEnd() || *fields.back(), "the reader stops only at the last field");
}

// The password as the window saves it: the secret box's protected form, a prefix and base64.
QString protectedForm(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return QString();  // no password
  const std::string sealed = in.ConsumeRandomLengthString(96);
  return QStringLiteral("vsb1:") +
         QString::fromLatin1(
             QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size())).toBase64());
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  TSClientConfigValues v;
  auto text = [&in] { return boxText(in, 24); };
  const auto flag = [](bool ticked) { return ticked ? QStringLiteral("1") : QStringLiteral("0"); };
  v.server = text();
  v.platform = text();
  v.esegui = in.ConsumeBool();
  v.conferma = in.ConsumeBool();
  v.numero = text();
  v.inviasms = in.ConsumeBool();
  v.listaservers = text();
  v.inviamail = in.ConsumeBool();
  v.emailNotifica = text();
  QStringList expected = {v.server,         v.platform,        flag(v.esegui),
                          flag(v.conferma), v.numero,          flag(v.inviasms),
                          v.listaservers,   flag(v.inviamail), v.emailNotifica};
  for (int n = 1; n <= kChannelRows; ++n) {
    TSClientConfigValues::Row& r = v.rows[n];
    r.execute = in.ConsumeBool();
    for (QString* box : {&r.canale, &r.simbolotol, &r.pezzi, &r.posprec, &r.room, &r.delay})
      *box = text();
    expected += {flag(r.execute), r.canale, r.simbolotol, r.pezzi, r.posprec, r.room, r.delay};
  }
  v.smtpserver = text();
  v.porta = text();
  v.smtpuser = text();
  v.protectedPassword = protectedForm(in);
  v.emailmittente = text();
  expected += {v.smtpserver, v.porta, v.smtpuser, v.protectedPassword, v.emailmittente};
  for (int n = 1; n <= kChannelRows; ++n) {
    v.feedCells[n] = text();
    expected.append(v.feedCells[n]);
  }
  v.workbook = text();
  v.sheet = text();
  expected += {v.workbook, v.sheet};

  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(receivers::tsclientConfigRecords(v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  StoredTSClientConfig read = receivers::readTSClientConfig(*reader);
  requireReadBack(constFields(read), expected);
  FUZZ_REQUIRE(reader->atEnd(), "nothing follows the saved configuration");
  FUZZ_REQUIRE(checkField(read.esegui) == v.esegui &&
                   checkField(read.rows[15].execute) == v.rows[15].execute,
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
