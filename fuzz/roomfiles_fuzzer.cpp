// The trading-room files: whatever a row's room and channel boxes hold, the names they make stay
// inside the room folders, here under the data root and on the FTP sites, or they are refused;
// whatever a reports list holds, the names taken stay files of their room folder; a line written
// as a room record reads back, as the receivers read a current line, as the line.

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/cp1252.h"
#include "common/drivepaths.h"
#include "common/textrecord.h"
#include "fuzzing.h"
#include "receivers/roomline.h"
#include "serving/roomfiles.h"
#include "ui/savedbox.h"

namespace vendolin::fuzz {
namespace {

using namespace serving;

const QString kRoot = QStringLiteral("/nonexistent-vendolin-fuzz-root");
const QString kSiteFolder = QStringLiteral("top");

bool asciiDigits(const QString& text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A file of room folder `vuq` named `name`: the local file lies directly in that room's folder
// under the data root, the remote path is the same folder under the site folder, and the
// transfer command stays three words, the verb and the two paths.
void requireInsideTheRoom(const QString& vuq, const QString& name, const QString& detail) {
  const QString local = DrivePaths(kRoot).toLocal(roomLocalPath(vuq, name));
  const QFileInfo file(local);
  FUZZ_REQUIRE(QDir::cleanPath(file.absolutePath()) == kRoot + QStringLiteral("/drive_c/vendolin/") + vuq,
               "the local file lies in its room folder", detail + u' ' + shown(local));
  FUZZ_REQUIRE(file.fileName() == name, "the local file keeps its name", detail + u' ' + shown(local));

  const QString remote = roomRemotePath(kSiteFolder, vuq, name);
  FUZZ_REQUIRE(remote.split(u'\\') == (QStringList{QString(), kSiteFolder, QStringLiteral("vuq"), vuq, name}),
               "the remote file lies in its room folder of the site", detail + u' ' + shown(remote));
  FUZZ_REQUIRE(!remote.contains(u'/'), "the remote path holds no other separator",
               detail + u' ' + shown(remote));

  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words =
      roomPutCommand(kSiteFolder, vuq, name).split(blanks, Qt::SkipEmptyParts);
  FUZZ_REQUIRE(words == (QStringList{QStringLiteral("PUT"), roomLocalPath(vuq, name), remote}),
               "the transfer command is the verb and the two paths", detail);
}

void roomAndChannelBoxes(FuzzedDataProvider& in) {
  const QString room = typedText(in.ConsumeRandomLengthString(8));
  const QString channel = typedText(in.ConsumeRandomLengthString(8));
  const QString detail = shown(room) + u' ' + shown(channel);
  const QString fault = roomChannelFault(room, channel);
  const bool digits = asciiDigits(room) && asciiDigits(channel) && !channel.isEmpty();
  FUZZ_REQUIRE(fault.isEmpty() == digits,
               "a room of digits or none and a channel of digits are taken, nothing else", detail);
  if (!fault.isEmpty()) {
    FUZZ_REQUIRE(fault.contains(roomFault(room).isEmpty() ? channel : room),
                 "the refusal names the text refused", detail);
    return;
  }
  const QString vuq = roomFolderName(room);
  FUZZ_REQUIRE(isRoomFolderName(vuq), "the room folder's name is one", detail);
  for (const QString& name : roomFileNames(channel).all()) {
    FUZZ_REQUIRE(isPlainFileName(name), "a room file's name is a plain file name", detail);
    requireInsideTheRoom(vuq, name, detail);
  }
}

void reportsList(FuzzedDataProvider& in) {
  const QString room = QString::number(in.ConsumeIntegralInRange(0, 99)).rightJustified(2, u'0');
  const QString vuq = roomFolderName(room);
  RecordReader reader(fromCp1252(QByteArray::fromStdString(in.ConsumeRemainingBytesAsString())));
  const QStringList names = readReportList(reader);
  FUZZ_REQUIRE(names.size() <= kMaxReports, "no more than the most reports are read",
               QString::number(names.size()));
  for (const QString& name : names) {
    FUZZ_REQUIRE(!name.isEmpty(), "an empty field names no report");
    if (isPlainFileName(name)) requireInsideTheRoom(vuq, name, shown(name));
  }
}

// A line written as a room record: the current-line file is that one record, and the receivers
// read it back as the line less its line breaks and quotes, through the code page.
void lineReadsBack(FuzzedDataProvider& in) {
  const QString line = typedText(in.ConsumeRandomLengthString(160));
  const QByteArray file = recordBytes({roomRecord(line)});
  FUZZ_REQUIRE(file.endsWith("\r\n") && file.count('\r') == 1 && file.count('\n') == 1,
               "a room record is one line", shown(line));
  const QString want = throughCp1252(ui::savedBoxText(line));
  FUZZ_REQUIRE(receivers::roomLine(fromCp1252(file)) ==
                   (want.isEmpty() ? std::nullopt : std::optional<QString>(want)),
               "the receivers read the line back", shown(line));

  // A manual line likewise.
  const QString manual = rigamanuale(QStringLiteral("03"), QStringLiteral("2026/12/14"),
                                     QStringLiteral("9.05.07"), line, line);
  FUZZ_REQUIRE(receivers::roomLine(fromCp1252(recordBytes({roomRecord(manual)}))) ==
                   std::optional<QString>(throughCp1252(manual)),
               "a manual line reads back as itself", shown(manual));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  roomAndChannelBoxes(in);
  lineReadsBack(in);
  reportsList(in);
  return 0;
}
