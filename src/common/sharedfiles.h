#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace vendolin {

// Each kind of window runs in a process of its own, and what the processes share they take by
// turns, each turn a lock (flock) on a file of the data root's folder ".turns": the system
// gives a lock back when its holder ends, however it ends.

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

// A small record that windows of several processes read and change under one of the turns'
// locks (the MetaStock alert windows taken, say): kept where the locks are kept (LockPlace),
// in ".turns", else in ".turns-fallback", its file opened as a lock file is (from the data
// root's descriptor, no link followed, a regular file of the user's with no other name), for
// reading and writing. Never in the data root itself, never outside it: when neither folder can
// hold it, it is not opened, and `problem` says why.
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
// processes never hold two files of one name.
class TurnLock {
 public:
  TurnLock(QString dataRoot, QString name);
  ~TurnLock();
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;

  enum class Take {
    Taken,  // this process's until give()
    Held,   // another process holds it
    Alone,  // no lock can be had: the caller works as if alone (nothing to give back)
  };
  Take tryTake();
  // Finds where the lock is kept (its file opened, and kept open), without taking it.
  void locate();
  // Gives the lock back (closing its file, which tells the waiters' watches). While it is not
  // taken the file stays open, so that trying again makes no close for the watches to hear.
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
  const QString& name() const { return name_; }

 private:
  Take takeRoot();
  void closeFile();
  // Whether a place before the lock's own (".turns" for the fallback) seems able to hold it.
  bool earlierPlaceLooksUsable() const;

  QString root_;
  QString name_;
  QString folder_;
  LockPlace place_ = LockPlace::None;
  int fd_ = -1;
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

// A problem that every window process may find at the same moment (a problem of settings.ini, a
// lock kept elsewhere) is shown in one notice for the whole program, while every window's board
// gets its line. Each process that finds it marks it standing (a shared lock on a mark file of
// the turns, named after the problem's key, held until it clears there or the process ends);
// the one that marks it while no other process holds it standing shows the notice. The
// decision is taken under a short lock of the same file, so two processes finding it together
// never both show it.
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
  QHash<QString, int> marks_;  // the mark file of each problem standing here
};

// Files that windows of several processes change (the MetaStock position words, a room's
// current line, the alerts database's path, settings.ini, ...) are read, changed and written
// by one process at a time: each such file has a lock of its own among the turns, held for the
// change alone (read, decide, write), never across a box, a pause or an order. A change that
// finds the lock held by another process waits for it where it stands, since a change lasts
// milliseconds, but for `SharedFileWaits::firstMs` at the most: a lock held longer is taken as held
// by a process that stopped, the change fails (its caller tells the user, `sharedFileBusyText`, and
// loses nothing: the word, line or value is not written and the step can be tried again), and until
// that lock is taken again a change waits only `SharedFileWaits::stuckMs` for it, so that a window
// is not held again and again.
struct SharedFileWaits {
  int firstMs = 2000;  // for a lock taken so far when asked for
  int stuckMs = 100;   // for a lock whose last wait ran out
};

class SharedFileLocks {
 public:
  using Waits = SharedFileWaits;

  // The locks of the data root `dataRoot`, kept where its turns are (LockPlace).
  explicit SharedFileLocks(QString dataRoot, Waits waits = {});
  SharedFileLocks(const SharedFileLocks&) = delete;
  SharedFileLocks& operator=(const SharedFileLocks&) = delete;

  // A lock held; given back when it goes (or with release()).
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Whether the change may go: the lock is this process's (or the folder holds no locks and
    // the process works as if alone).
    explicit operator bool() const { return taken_; }
    void release();

   private:
    friend class SharedFileLocks;
    std::unique_ptr<TurnLock> lock_;
    bool taken_ = false;
    QString name_;  // while held, in the process's list of locks held
  };

  // The lock of the file at `localPath`, waited for as said above. The same file as another
  // process names it: its absolute path as the drive mapping gives it. A lock this process
  // holds already is a fault of the caller's: it is refused at once, in every build, as a
  // failure the caller tells (changeSharedFile: Busy), never waited for.
  [[nodiscard]] Hold hold(const QString& localPath);

  const QString& dataRoot() const { return root_; }
  // The turns folder of the data root (".turns"), where the locks are kept as a rule.
  QString folder() const { return turnsFolderOf(root_); }
  const Waits& waits() const { return waits_; }
  // Tests wait less.
  void setWaits(const Waits& waits) { waits_ = waits; }

  // The name of the lock file of a file: its own name (what helps a person reading the folder)
  // and a digest of its whole path.
  static QString lockName(const QString& localPath);

 private:
  QString root_;
  Waits waits_;
  QSet<QString> stuck_;  // locks whose last wait ran out
};

// What a change of a shared file did: went, failed (the file could not be read or written),
// or was not tried (another process held the file's lock too long).
enum class SharedChange { Done, Failed, Busy };
// Runs `change` (the whole read, decision and write of the file at `localPath`, which returns
// whether it went) holding the file's lock.
SharedChange changeSharedFile(SharedFileLocks& locks, const QString& localPath,
                              const std::function<bool()>& change);

// What a change that could not take its file's lock tells the user, after what was not done:
// `shownFile` (a path as the messages name it) is being changed by another window of the
// program, which has held it too long.
QString sharedFileBusyText(const QString& shownFile);
// Why a change of `shownFile` that did not go did not, for a message after what was not done:
// "impossibile scrivere il file ..." or, when it was not tried, sharedFileBusyText.
QString sharedChangeFailureText(SharedChange outcome, const QString& shownFile);

}  // namespace vendolin
