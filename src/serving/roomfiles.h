#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "common/textrecord.h"
#include "platform/changestamp.h"

namespace vendolin {
class DrivePaths;
class SharedFileLocks;
}  // namespace vendolin

namespace vendolin::serving {

// The trading room as the publishing windows keep it: one folder per room, "vuq" followed by
// the room ("vuq04"; "vuq" for a room left empty), under "c:\vendolin\" here and under the site
// folder's "vuq" folder on the vendor's FTP site (and the broker's). In a room folder each
// channel has its channel file ("01.txt", every line published on it) and its current-line
// file ("C_01.txt", the last line alone, which the receivers poll), and the room has "C_T.txt"
// (every line of every channel). Every line is one record of a single text field: the line in
// double quotes, CR LF, Windows-1252.

// Where the room folders lie on this computer.
inline constexpr auto kRoomsFolder = "c:\\vendolin\\";
inline constexpr auto kAllChannelsFile = "C_T.txt";
// The manual history: every manual line, one record each, after its room files and upload.
inline constexpr auto kManualHistoryPath = "c:\\vendolin\\vendolin_segnali_manuali.txt";
// The list of reports "Pubblica reports" sends, in the room folder: file names as the fields
// of text-file records, of which the first `kMaxReports` are read.
inline constexpr auto kReportListName = "vendolin_cfg_pubblica.txt";
inline constexpr int kMaxReports = 100;

// Room and channel texts become folder and file names, here and on the FTP sites, so only
// these are taken: a room empty or made of the digits 0 to 9, a channel made of those digits.
// Anything else ("..\..\x", "0/1", "4 ") could name a place outside the room folders.
// Why a room, a channel, or either of the two cannot name the room files, in Italian; empty
// when they can.
QString roomFault(const QString& room);
QString channelFault(const QString& channel);
QString roomChannelFault(const QString& room, const QString& channel);
// "vuq" followed by the room.
QString roomFolderName(const QString& room);
// A room folder's name as `roomFolderName` makes it from a room that passes the check.
bool isRoomFolderName(const QString& vuq);
// A name that stays a file of the folder it is put in, here and in a transfer command: not
// empty, not "." or "..", without separators ("\", "/"), drive colon, blanks or control
// characters.
bool isPlainFileName(const QString& name);

// The three files of a channel (the hand-off names `file2`, `file4`, `file6`).
struct RoomFileNames {
  QString channelFile;  // channel + ".txt"
  QString currentLine;  // "C_" + channel + ".txt"
  QString allChannels;  // "C_T.txt"

  QStringList all() const { return {channelFile, currentLine, allChannels}; }
  friend bool operator==(const RoomFileNames&, const RoomFileNames&) = default;
};
RoomFileNames roomFileNames(const QString& channel);

// Which lines one publication writes: appended to the channel file in this order, the current
// line alone in its file, appended to the all-channels file in this order.
struct RoomLines {
  QStringList channelFile;
  QString currentLine;
  QStringList allChannels;

  friend bool operator==(const RoomLines&, const RoomLines&) = default;
};
// A position change: `rigasegnale` then `rigaposizione` in the channel and all-channels files,
// `rigaposizione` as the current line.
RoomLines positionRoomLines(const QString& rigasegnale, const QString& rigaposizione);
// A manual line: the same line in the three files.
RoomLines manualRoomLines(const QString& rigamanuale);

// The Windows path of a file of a room folder here: "c:\vendolin\" + vuq + "\" + name.
QString roomLocalPath(const QString& vuq, const QString& name);
// Its path on an FTP site: "\" + site folder + "\vuq\" + vuq + "\" + name (from the server's
// root).
QString roomRemotePath(const QString& siteFolder, const QString& vuq, const QString& name);
// The transfer command that sends it: "PUT", two blanks, the local path, a blank, the remote
// path.
QString roomPutCommand(const QString& siteFolder, const QString& vuq, const QString& name);

// A line as one record of a room file (or of the manual history): its single text field, the
// line without line breaks or double quotes.
Record roomRecord(const QString& line);

// What the room-file step did.
struct RoomWriteOutcome {
  QString fault;          // the room or channel refused (nothing written); empty otherwise
  QString vuq;            // the room folder's name
  RoomFileNames names;    // `file2`, `file4`, `file6`
  QStringList paths;      // their Windows paths (`file3`, `file5`, `file7`)
  QStringList unwritten;  // the Windows paths of the files that could not be written
  // When the lines were published: the current line goes in only over an earlier one.
  ChangeStamp stamp;
  // The Windows path of the current-line file when it could not be rewritten now, another
  // process holding it too long (`holder`: who, as the user reads it): the line waits to be
  // written (CurrentLines, serving/currentlines.h).
  QString waiting;
  QString holder;
  // The current line was not written because the file holds a line published after it.
  bool superseded = false;
  bool ok() const { return fault.isEmpty() && unwritten.isEmpty() && waiting.isEmpty(); }
};
// The room-file step: the lines into the room folder of `room` (created when missing), each
// as one record: appended to the channel file and to "C_T.txt", the current-line file
// rewritten whole through a temporary file, so a reader never finds it half written. Lines
// lose line breaks and double quotes, so each stays one record. A room or channel that fails
// the check writes nothing. Windows of several processes publish (the position publisher, the
// signal server's manual buttons, the manual publishing window): the channel file and the
// current-line file are written holding the current-line file's lock, and the current line
// only over a line published before it (SharedFileLocks::Hold::markLatest), so the current
// line is always the channel's latest, whoever published it and whatever order the locks came
// in. When another process holds that lock too long, the lines are appended all the same and
// the current line is left `waiting`, to be written once the file is free.
RoomWriteOutcome writeRoomFiles(const DrivePaths& paths, SharedFileLocks& locks,
                                const QString& room, const QString& channel,
                                const RoomLines& lines);

// Rewrites a current-line file (a local path) with `line` alone, whole; false when it could not.
bool writeCurrentLine(const QString& line, const QString& localPath);

// The manual line `rigamanuale`: channel, " M  ", date (yyyy/mm/dd), " ", time, "  ", key,
// "  ", text; without line breaks or double quotes.
QString rigamanuale(const QString& channel, const QString& date, const QString& time,
                    const QString& key, const QString& text);
// Appends a manual line to the manual history. False when it could not be written.
bool appendManualHistory(const DrivePaths& paths, const QString& line);

// The names of a reports list: its fields in order, at most `kMaxReports`, empty ones left
// out (they name nothing). The names are not checked here.
QStringList readReportList(RecordReader& reader);

// The lines the publishing windows add to their signal list, each after the time of day.
// A row whose room or channel was refused.
QString rowNotPublishedLine(const QString& time, int row, const QString& fault);
// A room file that could not be written, named with the file it maps to.
QString unwrittenLine(const DrivePaths& paths, const QString& time, const QString& windowsPath);
// A current line that waits for its file, held too long by `holder`.
QString waitingCurrentLine(const DrivePaths& paths, const QString& time,
                           const QString& windowsPath, const QString& holder);
// The lines for a room-file step: the row refused, or each file not written.
QStringList roomWriteLines(const DrivePaths& paths, const QString& time, int row,
                           const RoomWriteOutcome& written);
// A file that did not reach `host`, and why; `notSent` more files were then not sent to it.
// `file` as the line names it: `DrivePaths::shownPath` of the file, or a refused name as given.
QString uploadFailedLine(const QString& time, const QString& file, const QString& host,
                         const QString& reason, int notSent = 0);
// A name of the reports list that is no file of the room folder.
QString reportRefusedLine(const QString& time, const QString& name, const QString& vuq);
// "Pubblica reports" sent nothing, and why.
QString noReportsLine(const QString& time, const QString& reason);

}  // namespace vendolin::serving
