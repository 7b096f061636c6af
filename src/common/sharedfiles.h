#pragma once

#include <QSet>
#include <QString>

#include <functional>

namespace vendolin {

// Each kind of window runs in a process of its own, and what the processes share they take by
// turns, each turn a lock (flock) on a file of the data root's folder ".turns": the system
// gives a lock back when its holder ends, however it ends.

// The folder of a data root's turns.
QString turnsFolderOf(const QString& dataRoot);

// A lock file of the turns folder opened to be locked: the folder and the file are made when
// missing, never through a link. `alone` when the folder cannot hold lock files (a data root
// that cannot be written): the caller then works as if its process were alone.
struct TurnFile {
  int fd = -1;
  bool alone = false;
};
TurnFile openTurnFile(const QString& folder, const QString& name);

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

  // The locks in `folder` (a data root's turns folder).
  explicit SharedFileLocks(QString folder, Waits waits = {});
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
    int fd_ = -1;
    bool taken_ = false;
    QString name_;  // while held, in the process's list of locks held
  };

  // The lock of the file at `localPath`, waited for as said above. The same file as another
  // process names it: its absolute path as the drive mapping gives it. A lock this process
  // holds already is a fault of the caller's: it is refused at once.
  [[nodiscard]] Hold hold(const QString& localPath);

  const QString& folder() const { return folder_; }
  const Waits& waits() const { return waits_; }
  // Tests wait less.
  void setWaits(const Waits& waits) { waits_ = waits; }

  // The name of the lock file of a file: its own name (what helps a person reading the folder)
  // and a digest of its whole path.
  static QString lockName(const QString& localPath);

 private:
  QString folder_;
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
