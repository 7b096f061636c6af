#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vendolin::receivers {

// A trading room is a folder of the vendor's web site; each channel of it has a current-line
// file, "C_" + the two-digit channel + ".txt", whose one text-file record is the channel's
// latest line (a position line ending with "LONG", "SHORT" or "FLAT").

// Where a row's current line is fetched: the address on the vendor's site and the name of
// the local copy.
struct RoomLineFile {
  QString address;
  QString fileName;
};

// The current-line file of a row: `webAddress` + "/VUQ/VUQ" + room + "/" + "C_" + channel +
// ".txt", the row's room and channel boxes taken as two digits (one character gets a leading
// "0"; any other length than one or two gives an empty text). The boxes' characters are
// percent-encoded: a "/", "?" or "#" typed into a box names a file, never another place.
RoomLineFile roomLineFile(const QString& webAddress, const QString& roomBox,
                          const QString& canaleBox);

// The line of a current-line file's content: the first field of its record, read as every
// text-file record is (CR LF or LF alone). None when the file holds no line or an empty one,
// or fewer than kShortestRoomCopy characters: such a copy is no line, as a failed download.
inline constexpr qsizetype kShortestRoomCopy = 4;
std::optional<QString> roomLine(const QString& content);

// The board line of a new line: "Room:", the two-digit room, " Ch:" and the line.
QString roomBoardLine(const QString& room, const QString& line);

}  // namespace vendolin::receivers
