#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vendolin {

// What holds a lock of the turns, as a process that waits for it finds out: the system's list of
// locks names the holder's process, and a holder of the program writes who it is in the lock
// file as it takes it (its note), which counts only while that process is the one holding.

// The process holding a flock (not one waiting for it) on the file `inode` of the device
// `device` in the system's list of locks (the text of /proc/locks); 0 when none is listed. A
// file system whose files show stat another device than the list's (btrfs, overlayfs) is
// matched by the inode alone when one holder alone has that inode.
qint64 flockHolderPid(const QByteArray& procLocks, quint64 device, quint64 inode);

// The note a holder writes in its lock file: its process and its windows' kinds.
struct TurnNote {
  qint64 pid = 0;
  QString windows;  // "TSClient", "Form1, MSServer"; empty when it did not say
};
QByteArray turnNoteBytes(const TurnNote& note);
// The note read back; none for bytes that are no note (a file another program left, a note
// cut short). The windows' text keeps printable characters only, at most 200.
std::optional<TurnNote> readTurnNote(const QByteArray& bytes);

// What the waiter knows of the holder.
struct LockHolderFacts {
  qint64 pid = 0;            // 0: not found
  QString windows;           // from the holder's own note
  bool thisProgram = false;  // the holder runs this very program
  QString command;           // the holder's command name (/proc/PID/comm)
};
// The holder as the user reads it: "la finestra TSClient del programma (processo 1234)",
// "il programma \"flock\" (processo 99)", ...
QString lockHolderText(const LockHolderFacts& facts);

// What holds the lock whose file (or folder) is `fd`, found out as above; `note` is what the
// file holds (empty for a folder). Empty when the lock is free.
LockHolderFacts lockHolderOf(int fd, const QByteArray& note);

}  // namespace vendolin
