#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sharedfiles.h"

namespace vendolin::test {

// A data root's turns folder as a user, a program or another account may leave it, so that the
// locks cannot be kept where they should be.
enum class Spoilt {
  No,                   // as the program makes it
  TurnsIsAFile,         // ".turns" a regular file
  TurnsIsAPipe,         // ".turns" a FIFO
  TurnsLinksElsewhere,  // ".turns" a link to a folder outside the data root
  TurnsOpenToOthers,    // ".turns" a folder others may write in
  TurnsOtherUsers,      // ".turns" another user's folder (root alone can make it)
  TurnsUnwritable,      // ".turns" a folder of the user's that the user cannot write in
  LockIsALink,          // the lock file a link to a file outside the data root
  LockIsAFolder,        // the lock file a folder
  LockIsAPipe,          // the lock file a FIFO
  LockHasTwoNames,      // the lock file a hard link of a file outside the turns folder
  BothFolders,          // ".turns" and ".turns-fallback" both files
};

struct SpoiltCase {
  const char* name;
  Spoilt how;
  LockPlace place;  // where the locks are kept then
  const char* why;  // what the told text says of it
};

inline const std::vector<SpoiltCase>& spoiltCases() {
  static const std::vector<SpoiltCase> cases = {
      {"Sound", Spoilt::No, LockPlace::Turns, ""},
      {"TurnsIsAFile", Spoilt::TurnsIsAFile, LockPlace::Fallback, "/.turns non è una cartella"},
      {"TurnsIsAPipe", Spoilt::TurnsIsAPipe, LockPlace::Fallback, "/.turns non è una cartella"},
      {"TurnsLinksElsewhere", Spoilt::TurnsLinksElsewhere, LockPlace::Fallback,
       "/.turns è un collegamento"},
      {"TurnsOpenToOthers", Spoilt::TurnsOpenToOthers, LockPlace::Fallback,
       "/.turns altri utenti possono scriverci"},
      {"TurnsOtherUsers", Spoilt::TurnsOtherUsers, LockPlace::Fallback,
       "/.turns appartiene a un altro utente"},
      {"TurnsUnwritable", Spoilt::TurnsUnwritable, LockPlace::Fallback, "/.turns/"},
      {"LockIsALink", Spoilt::LockIsALink, LockPlace::Fallback, ".lock è un collegamento"},
      {"LockIsAFolder", Spoilt::LockIsAFolder, LockPlace::Fallback, ".lock è una cartella"},
      {"LockIsAPipe", Spoilt::LockIsAPipe, LockPlace::Fallback, ".lock non è un file"},
      {"LockHasTwoNames", Spoilt::LockHasTwoNames, LockPlace::Fallback, ".lock ha più di un nome"},
      {"BothFolders", Spoilt::BothFolders, LockPlace::Root, "/.turns non è una cartella"},
  };
  return cases;
}

// The user a test as root runs other processes as, to meet what a user other than root meets.
inline constexpr uid_t kNobody = 65534;

// Spoils the turns of `root` for the lock file `lockName` as `how` says; links lead into
// `elsewhere`, a folder outside the data root. False, with why in `skip`, when this user
// cannot (another user's folder without being root).
inline bool spoilTurns(const QString& root, Spoilt how, const QString& lockName,
                       const QString& elsewhere, QString* skip) {
  const QString turns = turnsFolderOf(root);
  const QString lock = QDir(turns).filePath(lockName);
  const auto write = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  };
  const auto fifo = [](const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
  };
  if (how != Spoilt::TurnsIsAFile && how != Spoilt::TurnsIsAPipe &&
      how != Spoilt::TurnsLinksElsewhere && how != Spoilt::BothFolders && !QDir().mkpath(turns))
    return false;
  switch (how) {
    case Spoilt::No:
      return true;
    case Spoilt::TurnsIsAFile:
      return write(turns);
    case Spoilt::TurnsIsAPipe:
      return fifo(turns);
    case Spoilt::TurnsLinksElsewhere:
      return QFile::link(elsewhere, turns);
    case Spoilt::TurnsOpenToOthers:
      return ::chmod(QFile::encodeName(turns).constData(), 0777) == 0;
    case Spoilt::TurnsOtherUsers:
      if (::geteuid() != 0) {
        *skip = QStringLiteral("only root can give a folder to another user");
        return false;
      }
      return ::chown(QFile::encodeName(turns).constData(), kNobody, kNobody) == 0;
    case Spoilt::TurnsUnwritable:
      return ::chmod(QFile::encodeName(turns).constData(), 0500) == 0;
    case Spoilt::LockIsALink:
      return QFile::link(QDir(elsewhere).filePath(QStringLiteral("target")), lock);
    case Spoilt::LockIsAFolder:
      return QDir().mkpath(lock);
    case Spoilt::LockIsAPipe:
      return fifo(lock);
    case Spoilt::LockHasTwoNames:
      return write(QDir(root).filePath(QStringLiteral("notes.txt"))) &&
             ::link(QFile::encodeName(QDir(root).filePath(QStringLiteral("notes.txt"))).constData(),
                    QFile::encodeName(lock).constData()) == 0;
    case Spoilt::BothFolders:
      return write(turns) && write(QDir(root).filePath(QStringLiteral(".turns-fallback")));
  }
  return false;
}

// Gives the folder and all it holds to `uid` (a test as root lets a process of that user's use
// it); false when it cannot.
inline bool giveTree(const QString& path, uid_t uid) {
  return QProcess::execute(QStringLiteral("chown"),
                           {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(uid), path}) == 0;
}

// Starts a process as `uid` (a test as root; nothing changes for another user's test).
inline void runAs(QProcess& process, uid_t uid) {
  if (::geteuid() != 0) return;
  process.setChildProcessModifier([uid] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
  });
}

}  // namespace vendolin::test
