#include "receivers/roomline.h"

#include "common/channelline.h"
#include "common/textrecord.h"
#include "common/urltext.h"

namespace vendolin::receivers {

RoomLineFile roomLineFile(const QString& webAddress, const QString& roomBox,
                          const QString& canaleBox) {
  RoomLineFile f;
  f.fileName = QStringLiteral("C_") + encodeQueryValue(twoDigits(canaleBox)) + QStringLiteral(".txt");
  f.address = webAddress + QStringLiteral("/VUQ/VUQ") + encodeQueryValue(twoDigits(roomBox)) +
              u'/' + f.fileName;
  return f;
}

std::optional<QString> roomLine(const QString& content) {
  if (content.size() < kShortestRoomCopy) return std::nullopt;
  RecordReader reader(content);
  std::optional<QString> line = reader.next();
  if (!line || line->isEmpty()) return std::nullopt;
  return line;
}

QString roomBoardLine(const QString& room, const QString& line) {
  return QStringLiteral("Room:") + room + QStringLiteral(" Ch:") + line;
}

}  // namespace vendolin::receivers
