#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

#include "platform/lockholder.h"

namespace vendolin {

// The locks the program's processes take across each other, in one family: the turns on what
// they share (the desktop, the SMS gateway's files: platform/turns.h), the locks of the files
// that windows of several processes change (platform/sharedfiles.h), the queues of those that
// wait for a lock (platform/turnqueue.h), the records kept beside them and the marks of the
// problems every process finds. Each kind of window runs in a process of its own; each lock is
// a lock (flock) on a file of the data root's folder ".turns", which the system gives back when
// its holder ends, however it ends.

// The folder of a data root's turns.
QString turnsFolderOf(const QString& dataRoot);

// Where a lock of the turns is kept. In ".turns" as a rule. A lock that cannot be kept there
// (".turns" is a file, a pipe or a link, another user's or others can write in it; its lock
// file is a link, a folder or another user's, has a second name, or cannot be made) is kept in
// the data root's folder ".turns-fallback", which must pass the same checks. When neither can
// hold it (a data root that cannot be written, say), the lock is the data root folder itself,
// which one lock of a process then stands for every lock of that process (the desktop and the
// files alike, one process at a time). When not even that can be locked, there is no lock: the
// process works as if alone. No link is ever followed below the data root, and nothing is made
// outside it.
//
// Every process takes a given lock in the same place: where a lock is kept is agreed through
// the data root folder, on which each holder marks the place it holds the lock in (a shared
// lock on a byte of the folder for that lock and place, held while it holds the lock). A
// process that finds the lock's place changed (".turns" made open to others while the program
// runs) while another holds the lock in the place it had takes it as held there, and waits: the
// lock moves once nobody holds it, for every process at once.
enum class LockPlace { Turns, Fallback, Root, None };

// A lock file of the turns opened to be locked: the folder and the file are made when missing.
// Place Turns or Fallback: `fd` is the file (opened for reading and writing when it can be,
// `writable`). Place Root: `fd` is the data root folder. Place None: no descriptor.
struct TurnFile {
  int fd = -1;
  bool writable = false;
  LockPlace place = LockPlace::None;
  QString folder;   // the folder the file is in (Root: the data root)
  QString problem;  // why it is not in ".turns", as the user reads it; empty when it is
};
// The caller closes `fd`.
TurnFile openTurnFile(const QString& dataRoot, const QString& name);
// Whether a lock file kept open (`fd`, of `name` in `folder`, a folder of the turns) may serve
// again as openTurnFile would open it: the folder is still a folder of the user's alone, and the
// file the same regular file of the user's, of that name and no other. A link or anything else
// put in the place of either, or a folder opened to others, is not.
bool turnFileStillSound(int fd, const QString& folder, const QString& name);
// Tells the watches on `folder` (those who wait for a lock or queue there) that something was
// given back, as a close of the file `name` does: opens it and closes it.
void wakeTurnWatches(const QString& folder, const QString& name);

// What holds the lock `name` of the turns now, as its waiters find out (lockHolderOf: the
// system's list of locks and the holder's note in the lock file); pid 0 when nothing does.
LockHolderFacts turnLockHolder(const QString& dataRoot, const QString& name);

// Where a lock named `name` is held now by another process than the caller's descriptor
// `agreement` (the data root folder), other than `place`: the first such place, or none.
// Marked by `holdPlace`, which every holder keeps while it holds the lock there.
std::optional<LockPlace> placeHeldElsewhere(int agreement, const QString& name, LockPlace place);
// Marks (`holding`) or unmarks on `agreement` that the lock `name` is held in `place`.
bool holdPlace(int agreement, const QString& name, LockPlace place, bool holding);

// A small record that windows of several processes read and change under one of the turns'
// locks (the MetaStock alert windows taken, say): kept where the locks are kept (LockPlace),
// in ".turns", else in ".turns-fallback", its file opened as a lock file is (from the data
// root's descriptor, no link followed, a regular file of the user's with no other name), for
// reading and writing. Never in the data root itself, never outside it: when neither folder can
// hold it, it is not opened, and `problem` says why. Its place is agreed as a lock's is: while
// another process has it open in another place (the turns moving), it is not opened.
class TurnRecord {
 public:
  TurnRecord(const QString& dataRoot, const QString& name);
  ~TurnRecord();
  TurnRecord(const TurnRecord&) = delete;
  TurnRecord& operator=(const TurnRecord&) = delete;

  bool opened() const { return fd_ >= 0; }
  // Where it is kept (Turns or Fallback) when opened; Root or None otherwise.
  LockPlace place() const { return place_; }
  // Its file, when opened.
  const QString& path() const { return path_; }
  // Why it could not be opened, read or written, as the user reads it.
  const QString& problem() const { return problem_; }

  // The first `maxBytes` it holds; none when it is not opened or cannot be read.
  std::optional<QByteArray> read(qint64 maxBytes);
  // Makes it hold `bytes` (written in place, under the caller's lock); whether it went.
  bool write(const QByteArray& bytes);

 private:
  int fd_ = -1;
  int agreement_ = -1;  // the data root folder, on which its place is marked
  LockPlace place_ = LockPlace::None;
  QString path_;
  QString problem_;
};

// What the user reads when a lock is not where it should be (`problem`, from openTurnFile) and
// where it is kept instead.
QString lockPlaceText(LockPlace place, const QString& problem, const QString& dataRoot);

// Where it is told that a lock is not kept in ".turns" (the services: the windows' boards and
// a notice), from the thread that found it; each text is told once to each teller. `owner`
// sets it; an empty `tell` takes back the owner's own (a later owner's stays).
void setLockPlaceTeller(const void* owner, std::function<void(const QString& text)> tell);

// One lock of the turns, `name`, wherever it can be kept (LockPlace), taken without waiting.
// A lock kept on the data root folder is one for the whole process: taken by any of its locks,
// it stays held until the last of them is given back. A lock taken is checked to be still the
// file of its name (a file or folder removed or replaced meanwhile is taken anew), so two
// processes never hold two files of one name; and its place is agreed (LockPlace), so two
// processes never hold it in two places.
class TurnLock {
 public:
  TurnLock(QString dataRoot, QString name);
  ~TurnLock();
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

  enum class Take {
    Taken,  // this process's until give()
    Held,   // another process holds it (here, or in the place it had)
    Alone,  // no lock can be had: the caller works as if alone (nothing to give back)
  };
  Take tryTake();
  // Finds where the lock is kept (its file opened, and kept open), without taking it.
  void locate();
  // Gives the lock back (unlocking its file, and closing it once more for the waiters' watches
  // to hear). The file stays open, taken or not, so that taking it again checks only that it is
  // still the file of its name (turnFileStillSound) and makes no close for the watches to hear.
  void give();
  bool taken() const { return taken_; }

  // Where the lock is kept, as the last take found it.
  LockPlace place() const { return place_; }
  // The folder whose watch hears that the lock is given back: the lock file's, or the data
  // root when the lock is the root folder itself.
  const QString& folder() const { return folder_; }
  // The lock file while it is taken and is a file that can be written (the holder's note goes
  // there); -1 otherwise.
  int noteFile() const;
  // Writes the holder's note there (this process and its windows' kinds, `windows`), for a
  // waiter to name the holder; nothing where there is no such file.
  void writeNote(const QString& windows);
  const QString& name() const { return name_; }

 private:
  Take takeRoot();
  void closeFile();
  // Marks the lock's place as this process's, unless another holds the lock elsewhere.
  bool agree();
  void disagree();
  // Whether a place before the lock's own (".turns" for the fallback) seems able to hold it.
  bool earlierPlaceLooksUsable() const;

  QString root_;
  QString name_;
  QString folder_;
  LockPlace place_ = LockPlace::None;
  int fd_ = -1;
  int agreement_ = -1;  // the data root folder, on which the lock's place is marked
  bool agreed_ = false;
  bool writable_ = false;
  bool taken_ = false;
  quint64 rootKey_[2] = {0, 0};  // the data root folder, when it is the lock
};

// Byte-range locks on the turns' files, beside their flock (open file description locks: the
// system gives them back when their file is closed or their process ends, and a process's
// other open files of the same file count as others). Sets `type` (F_WRLCK, F_RDLCK, F_UNLCK)
// on the byte `at` without waiting; whether it went.
bool lockByte(int fd, short type, off_t at);
// Where another open file holds a lock in [from, to) (`to` 0: to the end): the start of one
// such lock (`from` at the least), or -1 for none.
off_t byteLockedElsewhere(int fd, off_t from, off_t to);

// Sleeps `ms` milliseconds (fractions too): the short waits of a lock looked at again where it
// stands.
void sleepMs(double ms);

// A problem that every window process may find at the same moment (a problem of settings.ini, a
// lock kept elsewhere) is shown in one notice for the whole program, while every window's board
// gets its line. Each process that finds it marks it standing (a shared lock on a mark file of
// the turns, named after the problem's key, held until it clears there or the process ends);
// the one that marks it while no other process holds it standing shows the notice. The
// decision is taken under a short lock of the same file, so two processes finding it together
// never both show it. Where the locks are on the data root folder itself, the mark is a shared
// lock on a byte of that folder for the problem, and the decision is taken holding the
// process's lock of the folder.
class StandingMarks {
 public:
  explicit StandingMarks(QString dataRoot);
  ~StandingMarks();
  StandingMarks(const StandingMarks&) = delete;
  StandingMarks& operator=(const StandingMarks&) = delete;

  // Marks the problem `key` standing in this process: true when no other process of the data
  // root held it standing (this one then shows it), or when no mark can be kept. Marking a
  // problem marked here already is false.
  bool mark(const QString& key);
  // The problem no longer stands here.
  void unmark(const QString& key);

 private:
  QString root_;
  QHash<QString, int> marks_;  // the mark file (or folder) of each problem standing here
};

}  // namespace vendolin
