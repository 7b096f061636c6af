#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vendolin {

// One field of a text-file record as it is written: texts in double quotes, numbers and
// check-box values (0 or 1) bare.
class Field {
 public:
  static Field text(const QString& value);
  static Field number(double value);
  static Field flag(bool ticked);

  // The field as it stands in the line.
  QString written() const;

 private:
  Field(QString written) : written_(std::move(written)) {}
  QString written_;
};

using Record = QList<Field>;

// A record as one line: fields joined by commas, without the line end.
QString recordText(const Record& record);
// Records as file bytes: each line ended by CR LF, in the Windows-1252 code page.
QByteArray recordBytes(const QList<Record>& records);
// Texts on one line that a record holds as one quoted field (the format has no escape): "; "
// between them, their double quotes made single and their line breaks blanks.
QString reasonsInOneField(const QStringList& reasons);

// Reads text-file records field by field, in sequence, as the program always has: a quoted
// field runs to its closing quote (what follows up to the next comma or line end is dropped),
// an unquoted one to the next comma or line end with surrounding blanks removed. Line ends
// separate fields as commas do; CR LF, LF alone and CR alone all end a line.
class RecordReader {
 public:
  explicit RecordReader(QString content);
  // The file's content decoded from Windows-1252; no value when it cannot be opened.
  static std::optional<RecordReader> open(const QString& localPath);

  // The next field; no value past the last one (a missing record).
  std::optional<QString> next();
  // The remaining fields of the current line (those of the next line when the last field
  // read ended a line); no value at the end of the data.
  std::optional<QStringList> nextRecord();
  // True when no field follows: `next` would give no value.
  bool atEnd() const;

 private:
  std::optional<QString> readField(bool* endedLine);
  void skipBlanks();
  bool atLineEnd() const;
  void takeLineEnd();

  QString data_;
  qsizetype pos_ = 0;
  bool afterComma_ = false;
};

// A check-box field of a configuration: ticked for "1", unticked for "0"; a missing field
// unticks (the box is filled from nothing); any other text leaves the box as it was (no value).
std::optional<bool> checkField(const std::optional<QString>& field);

// The first field of a file; no value when the file is missing or holds no field.
std::optional<QString> readFirstField(const QString& localPath);

// Who may read a file that a rewrite makes new: whoever may read any new file of the user's
// (read and write for all, less the umask, as the histories and every file the program
// appends to), or the user alone (a file that holds a password, even a protected one).
enum class NewFileAccess { Ordinary, OwnerOnly };

// What a whole rewrite asks of the file system beyond writing: each step true when it went.
// Tests put their own in place to see the steps in order or make one fail.
class FileSync {
 public:
  virtual ~FileSync() = default;
  // Forces the data of the file open on `descriptor` to the disk.
  virtual bool syncFile(int descriptor) = 0;
  // Puts the file at `from` in the place of `to`, in one step.
  virtual bool rename(const QString& from, const QString& to) = 0;
  // Forces a folder's entries (the rename done in it) to the disk.
  virtual bool syncFolder(const QString& folder) = 0;
};
// The system's own (fsync, rename).
FileSync& systemFileSync();
// The rename alone, nothing forced to the disk: safe against a crash of the program, not a
// power loss. For files that automatic work rewrites at every change, soon rewritten again (a
// trading room's current line, the SMS gateway's files), where a wait on the disk would hold
// the tick.
FileSync& renameOnlyFileSync();

// Configuration files are rewritten whole through a temporary file renamed over the old one,
// so a failure never leaves half a file: the temporary file's data is forced to the disk
// before the rename, and the folder's entry after it, so a power loss too leaves the old file
// or the new one whole. False when the file could not be written, or the new one could not be
// made sure of (a failed sync of the folder: it is in place, but may not survive a power
// loss). The temporary file is named after the file, ".vendolin-tmp-", the saving process's
// number, "-" and six letters or digits; those that an earlier save of the same file left
// behind (killed before its rename) are removed first, when their process has ended (or an
// hour has passed), so a save of another process going on beside this one is never disturbed.
// A file that was there keeps its permissions; a new one gets those of `access`.
bool writeFileAtomically(const QString& localPath, const QByteArray& bytes,
                         FileSync& sync = systemFileSync(),
                         NewFileAccess access = NewFileAccess::Ordinary);
// The same rewrite for a file of the program's own, readable by the user alone whatever it
// was: the name itself is replaced, so a link in its place is replaced and never written
// through, and the file is made there when it is missing.
bool replaceOwnFileAtomically(const QString& localPath, const QByteArray& bytes,
                              FileSync& sync = systemFileSync());
bool writeRecordsAtomically(const QList<Record>& records, const QString& localPath,
                            FileSync& sync = systemFileSync(),
                            NewFileAccess access = NewFileAccess::Ordinary);
inline bool writeFileAtomically(const QString& localPath, const QByteArray& bytes,
                                NewFileAccess access) {
  return writeFileAtomically(localPath, bytes, systemFileSync(), access);
}
inline bool writeRecordsAtomically(const QList<Record>& records, const QString& localPath,
                                   NewFileAccess access) {
  return writeRecordsAtomically(records, localPath, systemFileSync(), access);
}

// Histories: one record appended, flushed and the file closed again.
bool appendRecord(const Record& record, const QString& localPath);

}  // namespace vendolin
