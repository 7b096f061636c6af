// The MetaStock windows' platform and software files and the align buttons' rewrite of the
// previous-position file: any bytes read as a choice file, choices saved from their boxes read
// back, any previous-position file aligned, and the manual lines' direction letter.

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "fuzzing.h"
#include "sources/metastockfiles.h"
#include "sources/metastocktexts.h"

namespace vendolin::fuzz {
namespace {

using sources::kChoiceLength;
using sources::kSystems;
using sources::PreviousPositions;

bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }

// Any file: the choice is the start of the file's text, at most 20 characters, up to its first
// line end; the file on disk reads the same.
void readAnyChoiceFile(const QByteArray& bytes) {
  const QString choice = sources::choiceText(bytes);
  const QString text = fromCp1252(bytes);
  FUZZ_REQUIRE(choice.size() <= kChoiceLength, "a choice has at most 20 characters", shown(choice));
  FUZZ_REQUIRE(text.startsWith(choice), "a choice is the start of the file", shown(choice));
  FUZZ_REQUIRE(!choice.contains(u'\r') && !choice.contains(u'\n'), "a choice holds no line end",
               shown(choice));
  const qsizetype next = choice.size();
  FUZZ_REQUIRE(next == kChoiceLength || next == text.size() || isLineEnd(text[next]),
               "a choice ends only at 20 characters, a line end or the end of the file",
               shown(text.left(kChoiceLength + 1)));
  FUZZ_REQUIRE(sources::loadChoice(fileWith(bytes)) == choice, "the file on disk reads the same");
}

// A name saved from its box comes back through the file's code page, cut at 20 characters and
// at a line end.
void savedChoiceReadsBack(FuzzedDataProvider& in) {
  const QString typed = typedText(in.ConsumeRandomLengthString(40));
  const QString read = sources::choiceText(sources::choiceBytes(typed));
  QString want = throughCp1252(typed).left(kChoiceLength);
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (isLineEnd(want[i])) {
      want.truncate(i);
      break;
    }
  }
  FUZZ_REQUIRE(read == want, "a saved choice reads back as saved, cut to 20 characters",
               QStringLiteral("saved %1, read %2").arg(shown(typed), shown(read)));
}

// Any previous-position file aligned: the row's word is the new one, the others are the
// file's (empty where it has none), and the file written reads back as the three words.
void alignAnyFile(FuzzedDataProvider& in) {
  const int system = in.ConsumeIntegralInRange(0, kSystems - 1);
  const QString word = boxText(in, 8);
  const QString content = fromCp1252(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString()));
  PreviousPositions before;
  sources::readPreviousPositions(content, before);
  const PreviousPositions after = sources::alignedPositions(content, system, word);
  for (int i = 0; i < kSystems; ++i) {
    const auto n = static_cast<std::size_t>(i);
    FUZZ_REQUIRE(after[n] == (i == system ? word : before[n]),
                 "the row's word is replaced and the others kept", shown(after[n]));
  }
  PreviousPositions reread;
  FUZZ_REQUIRE(sources::readPreviousPositions(
                   fromCp1252(recordBytes({sources::previousPositionsRecord(after)})), reread) ==
                   kSystems,
               "the aligned file holds three words");
  FUZZ_REQUIRE(reread[static_cast<std::size_t>(system)] == throughCp1252(word),
               "the aligned word reads back", shown(word));
}

// Whatever the channel box holds, a manual line's second-to-last character is the direction
// the clients read: "N" for Long, "R" for Short, "A" for FLAT.
void manualLinesKeepTheirDirection(FuzzedDataProvider& in) {
  const QString channel = typedText(in.ConsumeRandomLengthString(12));
  const QString data = typedText(in.ConsumeRandomLengthString(12));
  struct Expect {
    sources::ManualPosition button;
    QChar letter;
  };
  for (const Expect& e : {Expect{sources::ManualPosition::Long, u'N'},
                          Expect{sources::ManualPosition::Short, u'R'},
                          Expect{sources::ManualPosition::Flat, u'A'}}) {
    const QString line =
        sources::manualPositionLine(e.button, channel, data, QStringLiteral("9.05.07"));
    FUZZ_REQUIRE(line.size() >= 2 && line[line.size() - 2] == e.letter,
                 "the line's second-to-last letter is its direction", shown(line));
    FUZZ_REQUIRE(line.startsWith(channel + QStringLiteral(" A ")),
                 "the line begins with the channel as typed", shown(line));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyChoiceFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  savedChoiceReadsBack(in);
  FuzzedDataProvider align(data, size);
  alignAnyFile(align);
  FuzzedDataProvider manual(data, size);
  manualLinesKeepTheirDirection(manual);
  return 0;
}
