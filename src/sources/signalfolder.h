#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "sources/signalfiles.h"

namespace vendolin::sources {

// A signal file present in the folder.
struct SignalFile {
  int number = 0;     // 1 to 50
  QString localPath;  // as the folder spells it
};

// The signal files of one folder, as the button panel's reception handles them: the files
// present, lowest number first; each read once per tick, and deleted after its dispatch.
//
// Only regular files are read: a name that is a symbolic link (to a file of the user's, or to
// a pipe) or a pipe itself is not followed or opened, and is told as a file that cannot be
// read; the open never waits.
//
// A file that cannot be deleted after its dispatch stays where it is: it is remembered as it
// was read (its bytes, size and modification time) and not dispatched again while it stays
// so; once it changes it is a new signal. The same holds for a file that "START" could not
// discard. A file that cannot be read is not dispatched and is read again at the next tick.
// A file its writer deletes meanwhile (gone when it is opened, or when it is deleted) has no
// problem: it is gone. A file's first problem is told (in Italian, with the file's path and
// the reason), and nothing more of that file until it is deleted or gone.
//
// While watched, the folder reports its changes (`changed`) as they happen, and so do the
// signal files left in it (a file made empty and written afterwards), coalesced into one
// report per pass of the event loop: the reception ticks on them instead of looking at fifty
// files a thousand times a second.
class SignalFolder final : public QObject {
  Q_OBJECT

 public:
  // Deletes a file; the reason when it could not. Tests put their own in place.
  using Remover = std::function<std::optional<QString>(const QString& localPath)>;

  explicit SignalFolder(QObject* parent = nullptr);

  // The folder of the signal files (a local path); a watch moves to it.
  void setLocalFolder(const QString& localFolder);
  const QString& localFolder() const { return folder_; }

  // The signal files present, lowest number first (names that differ only in letter case, in
  // name order).
  QList<SignalFile> present() const;

  // A file as it was read: its first bytes, its size and its modification time.
  struct Stamp {
    QByteArray bytes;
    qint64 size = -1;
    QDateTime modified;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  // One read of a file, as the tick handles it.
  struct Reading {
    // The file's code and text; none when it was not read (or holds fewer than two
    // characters yet) or is remembered unchanged after a dispatch.
    std::optional<SignalFileText> text;
    // A problem to tell the user now (told once per file).
    QString problem;
    // The file as read, for `removeDispatched`.
    Stamp stamp;
  };
  Reading read(const SignalFile& file);

  // Deletes a dispatched file. When it stays, it is remembered as read so it is not
  // dispatched again while unchanged; the problem to tell is returned the first time.
  QString removeDispatched(const SignalFile& file, const Reading& reading);

  // "START": deletes every signal file present, unread. A file that cannot be deleted is
  // remembered as it is now, so it is not dispatched while unchanged; the problems to tell.
  QStringList discardAll();

  // Forgets what it remembers of files no longer present.
  void forgetGone(const QList<SignalFile>& present);

  // Watches the folder, and the signal files present, for changes; off stops watching.
  void watch(bool on);
  // Adds the signal files present to the watch (a tick calls it before reading them).
  void watchFiles(const QList<SignalFile>& present);
  bool isWatching() const { return watching_; }

  void setRemover(Remover remover) { remover_ = std::move(remover); }

 signals:
  // The folder or a signal file in it changed.
  void changed();

 private:
  struct Opened {
    std::optional<Stamp> stamp;  // none when the file could not be read
    QString reason;
    bool missing = false;  // not read because it is gone
  };
  Opened open(const QString& localPath) const;
  QString tellOnce(const QString& localPath, const QString& text);
  // Deletes a file; the reason when it stays (a file already gone is deleted).
  std::optional<QString> remove(const QString& localPath) const;
  void forget(const QString& localPath);

  QString folder_;
  Remover remover_;
  QFileSystemWatcher watcher_;
  QTimer soon_;  // one report for the changes of one pass of the event loop
  bool watching_ = false;
  // Files dispatched (or found by "START") that could not be deleted, as they were then.
  std::map<QString, Stamp> kept_;
  // The files whose problem was told, until they are deleted or gone.
  std::set<QString> told_;
};

// What the user is told about a signal file (its local path) that cannot be read, that was
// sent but cannot be deleted, or that "START" could not discard.
QString signalFileUnreadableText(const QString& localPath, const QString& reason);
QString signalFileNotDeletedText(const QString& localPath, const QString& reason);
QString signalFileNotDiscardedText(const QString& localPath, const QString& reason);

}  // namespace vendolin::sources
