// The phone list of the SMS notification: any bytes read as the list, and every list of
// numbers as it is written, one quoted number a record, read back as written; the number each
// entry is sent to (digits alone, bounded, the entry's own digits), and what "Elimina" keeps.

#include "fuzzing.h"
#include "tsservers/phonelist.h"

namespace vendolin::fuzz {
namespace {

bool isSeparator(QChar c) { return c.isSpace() || c == u'-' || c == u'.' || c == u'/'; }

// The number an entry is sent to: digits alone, 1 to 13 of them, not an international prefix;
// the entry's own digits, less a written "39" of "+39" or "0039"; and itself when read again.
// An entry holding anything but digits, separators and "+" sends nothing.
void checkNumber(const QString& entry) {
  const std::optional<QString> number = tsservers::smsNumber(entry);
  QString digits;
  bool onlyDigits = true;
  for (const QChar c : entry) {
    if (c >= u'0' && c <= u'9')
      digits.append(c);
    else if (!isSeparator(c) && c != u'+')
      onlyDigits = false;
  }
  const QString detail =
      shown(entry) + QStringLiteral(" -> ") + shown(number.value_or(QStringLiteral("-")));
  if (!onlyDigits) FUZZ_REQUIRE(!number, "an entry with other characters sends nothing", detail);
  if (!number) return;
  FUZZ_REQUIRE(!number->isEmpty() && number->size() <= tsservers::kSmsNumberMaxDigits,
               "a number has 1 to 13 digits", detail);
  for (const QChar c : *number)
    FUZZ_REQUIRE(c >= u'0' && c <= u'9', "a number is digits alone", detail);
  FUZZ_REQUIRE(!number->startsWith(QStringLiteral("00")), "a number is no international call",
               detail);
  FUZZ_REQUIRE(digits == *number || digits == QStringLiteral("39") + *number ||
                   digits == QStringLiteral("0039") + *number,
               "a number is the entry's digits, less a written Italian prefix", detail);
  FUZZ_REQUIRE(tsservers::smsNumber(*number) == number, "a number sent reads as itself", detail);
}

// "Elimina" keeps, in order, exactly the entries whose number differs from the selected one's.
void checkDelete(const QStringList& entries, const QString& selected) {
  const QStringList kept = tsservers::phoneListWithout(entries, selected);
  const std::optional<QString> gone = tsservers::smsNumber(selected);
  qsizetype k = 0;
  for (const QString& e : entries) {
    if (tsservers::smsNumber(e) == gone) continue;
    FUZZ_REQUIRE(k < kept.size() && kept[k] == e, "every other entry is kept, in order", shown(e));
    ++k;
  }
  FUZZ_REQUIRE(k == kept.size(), "only the other entries are kept");
}

void readAnyFile(const QByteArray& bytes) {
  std::optional<RecordReader> reader = RecordReader::open(fileWith(bytes));
  FUZZ_REQUIRE(reader.has_value(), "the phone list opens");
  const QStringList entries = tsservers::readPhoneList(*reader);
  FUZZ_REQUIRE(reader->atEnd(), "the list is read to its end");
  // Each entry is one field, ended by a comma, a line end or the end of the file: never more
  // of them than one past the file's characters, none holding a line end.
  FUZZ_REQUIRE(entries.size() <= bytes.size() + 1, "no entry comes from nothing",
               QStringLiteral("%1 entries of %2 bytes").arg(entries.size()).arg(bytes.size()));
  for (const QString& e : entries) {
    FUZZ_REQUIRE(!e.contains(u'\n') && !e.contains(u'\r'), "an entry holds no line end", shown(e));
    checkNumber(e);
  }
  checkDelete(entries, entries.value(0));
  checkDelete(entries, QString());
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
  for (const QString& number : written) checkNumber(number);
  checkDelete(written, written.value(written.size() - 1));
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
