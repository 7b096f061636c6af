// The local signal file "ts.txt" that an analysis program writes: any bytes give a code of the
// file's first two characters at most, an order code only when the file begins with its two
// letters exactly, and a record that is the code, one blank and the time.

#include <QTime>

#include "common/cp1252.h"
#include "common/timetext.h"
#include "fuzzing.h"
#include "receivers/signalfile.h"

namespace vendolin::fuzz {
namespace {

void readAnyFile(const QByteArray& bytes) {
  const QString code = receivers::orderCode(bytes);
  const QString detail = shown(fromCp1252(bytes));
  FUZZ_REQUIRE(code.size() == qMin<qsizetype>(2, bytes.size()),
               "the code is the file's first two characters", detail);
  FUZZ_REQUIRE(fromCp1252(bytes).startsWith(code), "the code begins the file", detail);
  for (const char* order : {"SB", "SS", "DB", "DS"})
    FUZZ_REQUIRE((code == QLatin1String(order)) == bytes.startsWith(order),
                 "an order code only from its two letters", detail);
  const QTime time(10, 32, 7);
  FUZZ_REQUIRE(receivers::orderCodeRecord(code, time) == code + QStringLiteral(" 10.32.07"),
               "the record is the code, a blank and the time", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vendolin::fuzz::readAnyFile(vendolin::fuzz::inputBytes(data, size));
  return 0;
}
