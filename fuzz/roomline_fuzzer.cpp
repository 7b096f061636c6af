// A trading room's current-line file: any bytes read as the file's line (none from a copy of
// fewer than four characters), a line published as the publishing windows write it read back
// as itself, and the address a row's boxes make. (The position a line carries is the
// positions target's.)

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "fuzzing.h"
#include "receivers/roomline.h"

namespace vendolin::fuzz {
namespace {

using receivers::roomLine;
using receivers::roomLineFile;

void readAnyFile(const QByteArray& bytes) {
  const QString content = fromCp1252(bytes);
  const std::optional<QString> line = roomLine(content);
  if (content.size() < receivers::kShortestRoomCopy)
    FUZZ_REQUIRE(!line, "a copy of fewer than four characters is no line", shown(content));
  if (!line) return;
  FUZZ_REQUIRE(!line->isEmpty(), "a line read is never empty", shown(content));
  FUZZ_REQUIRE(!line->contains(u'\n') && !line->contains(u'\r'), "a line holds no line end",
               shown(content));
  FUZZ_REQUIRE(RecordReader(content).next() == line, "the line is the record's first field",
               shown(content));
}

// A line as the publishing windows write it (the text in quotes, CR LF or LF alone) reads back
// as the text, whatever it holds but quotes and line ends.
void publishedLineReadsBack(FuzzedDataProvider& in) {
  const QString text = throughCp1252(boxText(in, 120));
  const QString end = in.ConsumeBool() ? QStringLiteral("\r\n") : QStringLiteral("\n");
  const std::optional<QString> line = roomLine(u'"' + text + u'"' + end);
  FUZZ_REQUIRE(line == (text.isEmpty() ? std::nullopt : std::optional<QString>(text)),
               "a published line reads back as published", shown(text));
}

// Whatever the boxes hold, the address asks for a file "C_..txt" in a folder "VUQ.." of the
// vendor's site, and the local copy is a plain file name.
void addressOfAnyBoxes(FuzzedDataProvider& in) {
  const QString web = QStringLiteral("http://web.example");
  const QString room = typedText(in.ConsumeRandomLengthString(6));
  const QString canale = typedText(in.ConsumeRandomLengthString(6));
  const receivers::RoomLineFile f = roomLineFile(web, room, canale);
  const QString detail = shown(room) + u' ' + shown(canale) + u' ' + f.address;
  FUZZ_REQUIRE(f.fileName.startsWith(QStringLiteral("C_")) && f.fileName.endsWith(u".txt"),
               "the local copy is C_<channel>.txt", detail);
  for (const QChar c : f.fileName)
    FUZZ_REQUIRE(c.isLetterOrNumber() || QStringLiteral("_%.-~").contains(c),
                 "the local copy's name holds no separator", detail);
  FUZZ_REQUIRE(f.address.startsWith(web + QStringLiteral("/VUQ/VUQ")) &&
                   f.address.endsWith(u'/' + f.fileName) &&
                   f.address.count(u'/') == web.count(u'/') + 3 && !f.address.contains(u'?') &&
                   !f.address.contains(u'#'),
               "the address names the room's folder and the channel's file only", detail);
  if (room.size() > 2 && canale.size() > 2)
    FUZZ_REQUIRE(f.address == web + QStringLiteral("/VUQ/VUQ/C_.txt"),
                 "boxes of more than two characters drop out", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyFile(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  publishedLineReadsBack(in);
  addressOfAnyBoxes(in);
  return 0;
}
