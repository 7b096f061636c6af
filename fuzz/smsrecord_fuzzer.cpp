// The SMS gateway record `recordsms`, written from outside text (a received line, a typed
// number, the settings): whatever they hold it stays one line for one number with its fields
// at their places, ended by its line end (LF, or CR LF in the phone-list batch), and every
// character is one byte of the gateway's files.

#include "common/cp1252.h"
#include "fuzzing.h"
#include "notifications/smsrecord.h"

namespace vendolin::fuzz {
namespace {

using notifications::recordsms;
using notifications::SmsRecordSettings;
using notifications::withoutControls;

bool isControl(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

void checkRecord(const QString& number, const QString& text, const SmsRecordSettings& settings,
                 const QString& lineEnd) {
  const QString record = recordsms(number, text, settings, lineEnd);
  const qsizetype end = lineEnd.size();
  const QString detail = shown(number) + u' ' + shown(text) + u' ' + shown(record);
  const qsizetype n = number.size();
  const qsizetype textWidth = qMax<qsizetype>(160, text.size());
  FUZZ_REQUIRE(record.size() == 3 + n + 37 + textWidth + 10 + end,
               "the record is 3 + number + 37 + max(160, text) + 10 + line end characters", detail);
  if (n == 10 && text.size() <= 160)
    FUZZ_REQUIRE(record.size() == 220 + end,
                 "a ten-digit number and a short text make 220 characters and the end", detail);
  FUZZ_REQUIRE(record.endsWith(lineEnd), "the record ends with its line end", detail);
  for (qsizetype i = 0; i + end < record.size(); ++i)
    FUZZ_REQUIRE(!isControl(record[i]), "no control character survives", detail);
  FUZZ_REQUIRE(record.startsWith(QStringLiteral("+39")), "the record begins with +39", detail);
  FUZZ_REQUIRE(record.mid(3, n) == withoutControls(number),
               "the number stands as typed, its control characters blanks", detail);
  const QString sender = record.mid(3 + n, 37);
  FUZZ_REQUIRE(sender.startsWith(QString(12, u' ')) &&
                   sender.mid(12).trimmed() == withoutControls(settings.sender).left(25).trimmed(),
               "the sender field is 12 blanks and the name, cut at 25", detail);
  FUZZ_REQUIRE(record.mid(3 + n + 37, text.size()) == withoutControls(text),
               "the text stands whole, its control characters blanks", detail);
  FUZZ_REQUIRE(record.mid(3 + n + 37 + text.size(), textWidth - text.size()) ==
                   QString(textWidth - text.size(), u'.'),
               "full stops fill the text to 160", detail);
  FUZZ_REQUIRE(record.mid(record.size() - 10 - end, 10) ==
                   withoutControls(settings.customerCode).left(10).leftJustified(10),
               "the customer code takes 10 characters", detail);
  // In the files: one byte a character, one line end and no other carriage return.
  const QByteArray bytes = toCp1252(record);
  FUZZ_REQUIRE(bytes.size() == record.size(), "every character is one byte of the files", detail);
  FUZZ_REQUIRE(bytes.count('\n') == 1 && bytes.count('\r') == lineEnd.count(u'\r'),
               "the files hold one line ended by its line end alone", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  const QString number = typedText(in.ConsumeRandomLengthString(24));
  const QString sender = typedText(in.ConsumeRandomLengthString(40));
  const QString code = typedText(in.ConsumeRandomLengthString(16));
  const QString text = typedText(in.ConsumeRemainingBytesAsString());
  const vendolin::notifications::SmsRecordSettings settings{sender, code};
  for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
    checkRecord(number, text, settings, lineEnd);
    // The usual shape: a ten-character number and a text of at most 160.
    checkRecord(number.leftJustified(10, u'3', true), text.left(160), settings, lineEnd);
  }
  return 0;
}
