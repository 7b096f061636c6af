// The manual publishing window's configuration file: any bytes read as the file, every
// configuration the window can save read back as saved, and the previews the load shows from
// what it read.

#include <cmath>

#include "common/textvalue.h"
#include "fuzzing.h"
#include "publisher/invioconfig.h"
#include "publisher/previews.h"

namespace vendolin::fuzz {
namespace {

using publisher::InvioConfigValues;
using publisher::InvioRowTexts;
using publisher::kInvioRows;
using publisher::StoredInvioConfig;

QList<const std::optional<QString>*> fieldsInOrder(const StoredInvioConfig& s) {
  QList<const std::optional<QString>*> out;
  for (int n = 1; n <= kInvioRows; ++n) {
    const publisher::StoredInvioRow& r = s[n];
    out += {&r.room, &r.canale, &r.valoretick, &r.contratt, &r.price, &r.tickstop};
  }
  return out;
}

// The performance line of a row the load filled: its head and tail as the format has them, the
// gain as typed, and an amount that is empty or a finite number in the locale's form.
void requirePerformanceLine(const publisher::StoredInvioRow& r, const QString& gain,
                            const QLocale& locale) {
  InvioRowTexts row;
  row.canale = r.canale.value_or(QString());
  row.valoretick = r.valoretick.value_or(QString());
  row.contratt = r.contratt.value_or(QString());
  row.gain = gain;
  const QString data = QStringLiteral("2026/12/14");
  const QString time = QStringLiteral("9.05.07");
  const QString line = publisher::rigaperformance(row, data, time, locale);
  const QString amount = publisher::performanceAmount(row, locale);
  FUZZ_REQUIRE(line == row.canale + QStringLiteral(" M 2026/12/14 9.05.07    ") + gain +
                           QStringLiteral(" tick  pari a ") + amount + QStringLiteral(" euro"),
               "the performance line is its pieces in order", shown(line));
  if (!amount.isEmpty()) {
    const std::optional<double> back = localeValue(amount, locale);
    FUZZ_REQUIRE(back && std::isfinite(*back), "the amount is a number in the locale's form",
                 shown(amount));
  }
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredInvioConfig read = publisher::readInvioConfig(*reader);
  const auto fields = fieldsInOrder(read);
  FUZZ_REQUIRE(fields.size() == 6 * kInvioRows, "fifteen records hold the fields");
  requireFieldsInSequence(fields);
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  for (int n = 1; n <= kInvioRows; ++n)
    // Another field of the row stands for the gain, which the file does not keep.
    requirePerformanceLine(read[n], read[n].price.value_or(QString()), italian);
}

// A configuration as the window saves it from its boxes, read back field by field.
void savedConfigReadsBack(FuzzedDataProvider& in) {
  InvioConfigValues v;
  QStringList expected;
  for (int n = 1; n <= kInvioRows; ++n) {
    publisher::InvioConfigRow& r = v[n];
    for (QString* box : {&r.room, &r.canale, &r.valoretick, &r.contratt, &r.price, &r.tickstop}) {
      *box = boxText(in, 16);
      expected.append(*box);
    }
  }
  std::optional<RecordReader> reader =
      RecordReader::open(fileWith(recordBytes(publisher::invioConfigRecords(v))));
  FUZZ_REQUIRE(reader.has_value(), "the configuration file opens");
  const StoredInvioConfig read = publisher::readInvioConfig(*reader);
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
