// The provider's channel file: any bytes as the file that arrives, and a record laid out in
// its columns read back column by column.

#include <QLocale>

#include <cmath>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "fuzzing.h"
#include "provider/providerrecord.h"

namespace vendolin::fuzz {
namespace {

using provider::ProviderRecord;

void readChannelFile(const QByteArray& bytes) {
  const QString content = fromCp1252(bytes);
  const ProviderRecord record = ProviderRecord::fromFile(content);
  FUZZ_REQUIRE(record.text() == content.mid(1, 98), "the record is characters 2 to 99 of the file");
  FUZZ_REQUIRE(record.code().size() <= 1 && record.profitTarget().size() <= 6 &&
                   record.entry().size() <= 10 && record.stop().size() <= 10,
               "every column is as wide as its layout at most");

  // Two digits of hours and two of minutes, however they are written.
  const int minute = record.signalMinute();
  FUZZ_REQUIRE(minute >= -9 * 60 - 9 && minute <= 99 * 60 + 99,
               "the signal minute comes from two-digit columns", QString::number(minute));
  // Three characters hold from "-99" up to "9E9".
  const double validity = record.validityMinutes();
  FUZZ_REQUIRE(std::isfinite(validity) && validity >= -99 && validity <= 9e9,
               "the validity comes from three columns", QString::number(validity));
  FUZZ_REQUIRE(std::isfinite(provider::signalRisk(record.stop())), "the risk is a finite number",
               shown(record.stop()));
  for (const QLocale& locale : {QLocale(QLocale::Italian, QLocale::Italy), QLocale::c()}) {
    const std::optional<double> entry = localeValue(record.entry(), locale);
    FUZZ_REQUIRE(!entry || std::isfinite(*entry), "the entry price is a finite number",
                 shown(record.entry()));
  }
  const QString display = record.display();
  FUZZ_REQUIRE(display.startsWith(QStringLiteral("Ch:")) && display.size() <= 3 + 98,
               "the display is \"Ch:\" and columns of the record", shown(display));

  // The boxes the record's columns are compared with take any text too.
  const QString box = content.left(6);
  const std::optional<int> end = provider::endMinute(box);
  FUZZ_REQUIRE(!end || (*end >= 0 && *end <= 99 * 60 + 99), "an end time comes from its digits",
               shown(box));
  const qsizetype digits = twoDigits(box).size();
  FUZZ_REQUIRE(digits == 0 || digits == 2, "a channel or room box gives two digits or nothing",
               shown(box));
  FUZZ_REQUIRE(std::isfinite(provider::signalRisk(content)), "any risk is a finite number");
}

// A record laid out in its 98 columns, behind the file's leading character, reads back as
// written, column by column.
void laidOutRecordReadsBack(FuzzedDataProvider& in) {
  const QChar lead(static_cast<char16_t>(in.ConsumeIntegral<uint8_t>()));
  QString columns = typedText(in.ConsumeRandomLengthString(200)).left(98);
  columns = columns.leftJustified(98, u' ');
  const QByteArray file = toCp1252(lead + columns) + "\r\n";
  const ProviderRecord record = ProviderRecord::fromFile(fromCp1252(file));
  const QString expected = throughCp1252(columns);
  FUZZ_REQUIRE(record.text() == expected, "a record reads back as written", shown(expected));
  FUZZ_REQUIRE(record.profitTarget() == expected.mid(3, 6) &&
                   record.code() == expected.mid(25, 1) && record.entry() == expected.mid(59, 10) &&
                   record.stop() == expected.mid(79, 10),
               "every column reads back where it was written", shown(expected));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readChannelFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  laidOutRecordReadsBack(in);
  return 0;
}
