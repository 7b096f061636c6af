#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct stat;

namespace vendolin {

// The first bytes of a file that another program leaves for us to read, with its size and
// modification time as they were when it was read.
struct RegularFileHead {
  QByteArray bytes;
  qint64 size = 0;
  QDateTime modified;
};

struct RegularFileRead {
  std::optional<RegularFileHead> head;  // none when it was not read
  QString reason;                       // why not, for the user
  bool missing = false;                 // not read because there is no such file
};

// Reads at most `maxBytes` from the start of the file at `localPath`, only when that path is a
// regular file itself: a symbolic link is not followed (it could name any file the user can
// read), and a pipe, socket or device is not read (opening one could wait for ever). The file
// is opened without following a link and without waiting, and checked once open, so a name
// swapped for something else between a listing and the read is refused too.
RegularFileRead readRegularFileHead(const QString& localPath, qint64 maxBytes);

// What tells that a file changed: its kind, identity, size, and modification and change times
// (to the nanosecond the file system keeps). All empty when nothing is there.
struct FileStamp {
  bool exists = false;
  unsigned type = 0;  // the kind of file (S_IFMT bits)
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at `localPath`; of a link itself when `followLink` is false.
FileStamp fileStampOf(const QString& localPath, bool followLink);
// The stamp a status the system gave tells.
FileStamp fileStampOf(const struct stat& status);

// How long after a file's last change a read of it is sure to have seen that change whatever
// its stamp shows: a file system keeps its times in steps, so a change made in the step of a
// read, leaving the size as it was, can leave the stamp as it was too.
inline constexpr qint64 kStampSettledNs = 2'000'000'000;
// Whether the file whose stamp is `now` still holds what a read found when its stamp was
// `read`, the read made at `readNs` (nanoseconds since 1970, UTC): the same stamp, of a file
// there, read once its last change had settled.
bool sameAsRead(const FileStamp& now, const FileStamp& read, qint64 readNs);

}  // namespace vendolin
