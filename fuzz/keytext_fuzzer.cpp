// The key texts the drivers type: any text is read as keystrokes or refused, and any value
// made literal types exactly its own characters.

#include "fuzzing.h"
#include "platform/keytext.h"

namespace vendolin::fuzz {
namespace {

using Kind = KeyStroke::Kind;

void readAnyKeyText(const QString& text) {
  const std::optional<QList<KeyStroke>> strokes = parseKeyText(text);
  const std::u32string chars = text.toStdU32String();
  if (!strokes) {
    FUZZ_REQUIRE(text.contains(u'{') || text.contains(u'^'),
                 "only braces and carets make a key text wrong", shown(text));
    return;
  }
  FUZZ_REQUIRE(strokes->size() <= qsizetype(chars.size()), "no more keystrokes than characters",
               shown(text));
  for (const KeyStroke& s : *strokes) {
    switch (s.kind) {
      case Kind::Function:
        FUZZ_REQUIRE(s.function >= 1 && s.function <= 24 && s.character == 0,
                     "a function key is F1 to F24", shown(text));
        break;
      case Kind::Character:
        FUZZ_REQUIRE(s.function == 0 && s.character <= 0x10FFFF,
                     "a character keystroke types one character", shown(text));
        break;
      default:
        FUZZ_REQUIRE(s.function == 0 && s.character == 0, "a named key carries nothing else",
                     shown(text));
    }
  }
  if (!text.contains(u'{') && !text.contains(u'^')) {
    FUZZ_REQUIRE(strokes->size() == qsizetype(chars.size()), "plain text types each character",
                 shown(text));
    for (qsizetype i = 0; i < strokes->size(); ++i)
      FUZZ_REQUIRE(((*strokes)[i] == KeyStroke{Kind::Character, chars[size_t(i)], 0, false}),
                   "plain text types each character as it stands", shown(text));
  }
}

void literalTypesItself(const QString& value) {
  const std::optional<QList<KeyStroke>> strokes = parseKeyText(literalKeyText(value));
  FUZZ_REQUIRE(strokes.has_value(), "a literal key text is always read", shown(value));
  const std::u32string chars = value.toStdU32String();
  FUZZ_REQUIRE(strokes->size() == qsizetype(chars.size()), "a literal types one key per character",
               shown(value));
  for (qsizetype i = 0; i < strokes->size(); ++i)
    FUZZ_REQUIRE(((*strokes)[i] == KeyStroke{Kind::Character, chars[size_t(i)], 0, false}),
                 "a literal types its characters as they stand, without Ctrl", shown(value));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QString text = typedText(inputBytes(data, size));
  readAnyKeyText(text);
  literalTypesItself(text);
  return 0;
}
