// The Windows-1252 code page of the text files: every byte string decodes and encodes back to
// itself, and every text keeps its length, each character either kept or made '?'.

#include "common/cp1252.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

void bytesRoundTrip(const QByteArray& bytes) {
  const QString text = fromCp1252(bytes);
  FUZZ_REQUIRE(text.size() == bytes.size(), "one character per byte");
  FUZZ_REQUIRE(toCp1252(text) == bytes, "any bytes decode and encode back to themselves");
}

void textRoundTrip(const QString& text) {
  const QByteArray bytes = toCp1252(text);
  FUZZ_REQUIRE(bytes.size() == text.size(), "one byte per character", shown(text));
  const QString back = fromCp1252(bytes);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const bool latin1 = c < 0x80 || (c >= 0xA0 && c <= 0xFF);
    FUZZ_REQUIRE(back[i] == text[i] || (!latin1 && back[i] == u'?'),
                 "a character comes back as itself, or as '?' when the code page lacks it",
                 QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0')));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  bytesRoundTrip(bytes);
  // The same bytes as UTF-16 code units, lone surrogates included, and as UTF-8.
  textRoundTrip(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
  textRoundTrip(typedText(bytes));
  return 0;
}
