#include "common/drivepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <cerrno>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/commandline.h"
#include "common/ownership.h"
#include "common/regularfile.h"
#include "common/systemerror.h"

namespace vendolin {
namespace {

// The status of the file at `path` (following links), or false when there is none.
bool statusOf(const QString& path, struct stat* status) {
  if (::stat(QFile::encodeName(path).constData(), status) == 0) return true;
  *status = {};
  return false;
}

// The names in folders looked at by their case, each kept with the folder's stamp and listed
// anew only once the folder changed: a look for a file that is not there (read every tick
// until a program writes it) costs a status of the folder, not a listing. A listing made
// while the folder's last change was too recent for its stamp to tell a later one is not
// trusted at the next look.
class FolderNames {
 public:
  QStringList of(const QString& dir, const struct stat& dirStatus) {
    const FileStamp stamp = fileStampOf(dirStatus);
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    {
      const QMutexLocker lock(&mutex_);
      const auto kept = listed_.constFind(dir);
      if (kept != listed_.cend() && sameAsRead(stamp, kept->stamp, kept->readNs))
        return kept->names;
    }
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QMutexLocker lock(&mutex_);
    if (listed_.size() >= kMaxFolders) listed_.clear();
    listed_.insert(dir, {stamp, nowNs, names});
    return names;
  }

 private:
  static constexpr qsizetype kMaxFolders = 256;
  struct Listing {
    FileStamp stamp;
    qint64 readNs = 0;
    QStringList names;
  };
  QMutex mutex_;
  QHash<QString, Listing> listed_;
};

FolderNames& folderNames() {
  static FolderNames names;
  return names;
}

// The entry of the folder `dir` (whose status is `dirStatus`) named `name`, matched exactly
// first, then without regard to case; `status` gets the entry's status (empty for a link that
// leads nowhere).
std::optional<QString> matchEntry(const QString& dir, const struct stat& dirStatus,
                                  const QString& name, struct stat* status) {
  if (statusOf(dir + u'/' + name, status)) return name;
  for (const QString& e : folderNames().of(dir, dirStatus)) {
    if (e.compare(name, Qt::CaseInsensitive) == 0) {
      statusOf(dir + u'/' + e, status);
      return e;
    }
  }
  return std::nullopt;
}

// The components of the path after its drive letter, split at either slash ("\a\.\b/../c"
// gives "a" and "c"): "." is dropped and ".." climbs no higher than the drive.
QStringList pathParts(QStringView rest) {
  QStringList parts;
  qsizetype from = 0;
  for (qsizetype i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != u'\\' && rest[i] != u'/') continue;
    const QStringView p = rest.sliced(from, i - from);
    from = i + 1;
    if (p.isEmpty() || p == u".") continue;
    if (p == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(p.toString());
  }
  return parts;
}

// Why the system refused a folder or a file, in Italian where the cause is a common one.
// Why a folder could not be made or written in: what a folder's path adds to the system's
// reasons.
QString systemReason(int error) {
  switch (error) {
    case ENOTDIR:
    case EEXIST:
      return QStringLiteral("nel percorso c'è un file al posto di una cartella");
    case ENOENT:
      return QStringLiteral("il sistema non permette cartelle in quel percorso");
    default:
      return systemErrorText(error);
  }
}

}  // namespace

DrivePaths::DrivePaths(QString dataRoot) : root_(QDir::cleanPath(std::move(dataRoot))) {}

QString DrivePaths::toLocal(const QString& windowsPath, const QString& base) const {
  QChar drive = u'c';
  QString rest;
  if (hasDriveLetter(windowsPath)) {
    drive = windowsPath[0].toLower();
    rest = windowsPath.mid(2);
  } else if (windowsPath.startsWith(u'\\') || windowsPath.startsWith(u'/')) {
    rest = windowsPath;
  } else {
    QString b = base;
    if (!b.endsWith(u'\\') && !b.endsWith(u'/')) b.append(u'\\');
    return toLocal(b + windowsPath, QStringLiteral("c:\\"));
  }

  const QStringList parts = pathParts(rest);
  QString path = root_ + QStringLiteral("/drive_") + drive;
  const QString spelled = parts.isEmpty() ? path : path + u'/' + parts.join(u'/');
  // Every component there as spelled: that is what the match by case finds too.
  struct stat status {};
  if (statusOf(spelled, &status)) return spelled;

  bool existing = statusOf(path, &status) && S_ISDIR(status.st_mode);
  if (!existing) {
    // The drive folder itself may be spelled in another case ("drive_C").
    struct stat rootStatus {};
    if (statusOf(root_, &rootStatus) && S_ISDIR(rootStatus.st_mode)) {
      if (const std::optional<QString> found =
              matchEntry(root_, rootStatus, QStringLiteral("drive_") + drive, &status)) {
        path = root_ + u'/' + *found;
        existing = S_ISDIR(status.st_mode);
      }
    }
  }
  for (const QString& p : parts) {
    if (existing) {
      struct stat entry {};
      if (const std::optional<QString> found = matchEntry(path, status, p, &entry)) {
        path += u'/' + *found;
        status = entry;
        existing = S_ISDIR(status.st_mode);
        continue;
      }
      existing = false;
    }
    path += u'/' + p;
  }
  return path;
}

QString DrivePaths::forWriting(const QString& windowsPath, const QString& base) const {
  const QString local = toLocal(windowsPath, base);
  QDir().mkpath(QFileInfo(local).absolutePath());
  return local;
}

void DrivePaths::dropRelativeFolderVariables() {
  for (const char* name : {"TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                           "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && !QDir::isAbsolutePath(value)) qunsetenv(name);
  }
}

QString DrivePaths::shownPath(const QString& windowsPath, const QString& base) const {
  return windowsPath + QStringLiteral(" (") + toLocal(windowsPath, base) + u')';
}

QString DrivePaths::resolveDataRoot(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == u"--root" && i + 1 < arguments.size()) return QDir(arguments[i + 1]).absolutePath();
    if (a.startsWith(QStringLiteral("--root="))) return QDir(a.mid(7)).absolutePath();
  }
  const QString env = qEnvironmentVariable("VENDOLIN_ROOT");
  if (!env.isEmpty()) return QDir(env).absolutePath();
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (!xdg.isEmpty()) return xdg + QStringLiteral("/vendolin");
  return QDir::homePath() + QStringLiteral("/.local/share/vendolin");
}

namespace {

// The user's name for a user number, or the number.
QString userName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral("utente %1").arg(uid);
}

QString modeText(mode_t mode) {
  return QStringLiteral("permessi %1").arg(mode & 07777, 4, 8, QChar(u'0'));
}

// Makes the folder and the missing folders above it, each for the user alone (a folder others
// could write in would be refused at the next start); 0 or the error.
int makeFolders(const QString& path) {
  QString made;
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    made += u'/' + part;
    if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Why a folder above the data root lets another user put something else in its place, or none:
// it must be the user's or the system's, and others may write in it (othersMayWrite: a group
// that may is judged by its users, fine while the user alone is of it) only when it is sticky (/tmp: there, none but its owner renames or
// removes an entry).
std::optional<QString> parentFault(const QString& path, const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return QStringLiteral(
               "la cartella %1, che contiene la cartella dei dati, appartiene a un "
               "altro utente (%2)")
        .arg(path, userName(st.st_uid));
  // A link's own mode means nothing: only its owner can lead it elsewhere.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_ISVTX) == 0 && othersMayWrite(st))
    return QStringLiteral(
               "la cartella %1, che contiene la cartella dei dati, è scrivibile da "
               "altri utenti (%2)")
        .arg(path, modeText(st.st_mode));
  return std::nullopt;
}

// The folders above `path` (as written, links among them looked at as links, then as where
// they lead), each judged by parentFault.
std::optional<QString> parentsFault(const QString& path) {
  QStringList chains = {path};
  const QString resolved = QFileInfo(path).canonicalFilePath();
  if (!resolved.isEmpty() && resolved != path) chains.append(resolved);
  for (const QString& chain : chains) {
    QString above;
    const QStringList parts = chain.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 <= parts.size(); ++i) {
      const QString at = above.isEmpty() ? QStringLiteral("/") : above;
      struct stat st {};
      if (::lstat(QFile::encodeName(at).constData(), &st) == 0)
        if (const std::optional<QString> fault = parentFault(at, st)) return fault;
      above += u'/' + parts[i];
      // A link on the way is judged as an entry of its folder too: its owner could lead it
      // elsewhere.
      if (i + 1 < parts.size() && ::lstat(QFile::encodeName(above).constData(), &st) == 0 &&
          S_ISLNK(st.st_mode))
        if (const std::optional<QString> fault = parentFault(above, st)) return fault;
    }
  }
  return std::nullopt;
}

// Why the user's own folder `path` (the data root, its turns folder) may not be trusted: it is
// another user's, or others may write in it (a group that may is fine while the user alone is
// of it, othersMayWrite). `what` names it ("la cartella dei dati").
std::optional<QString> ownFolderFault(const QString& what, const QString& path,
                                      const struct stat& st) {
  if (st.st_uid != ::geteuid())
    return QStringLiteral("%1 %2 appartiene a un altro utente (%3)")
        .arg(what, path, userName(st.st_uid));
  if (!S_ISLNK(st.st_mode) && othersMayWrite(st))
    return QStringLiteral("%1 %2 è scrivibile da altri utenti (%3)")
        .arg(what, path, modeText(st.st_mode));
  return std::nullopt;
}

}  // namespace

std::optional<QString> DrivePaths::dataRootFault(const QString& dataRoot) {
  const QString root = QDir::cleanPath(QDir(dataRoot).absolutePath());
  // The folders above first: nothing is made under a folder another user can change.
  if (const std::optional<QString> fault = parentsFault(root)) return fault;
  if (const int error = makeFolders(root))
    return QStringLiteral("impossibile creare la cartella dei dati %1 (%2)")
        .arg(root, systemReason(error));
  struct stat st {};
  // A link in the root's place is the user's choice only while it is the user's own.
  if (::lstat(QFile::encodeName(root).constData(), &st) == 0 && S_ISLNK(st.st_mode))
    if (const std::optional<QString> fault =
            ownFolderFault(QStringLiteral("il collegamento alla cartella dei dati"), root, st))
      return fault;
  if (::stat(QFile::encodeName(root).constData(), &st) == 0)
    if (const std::optional<QString> fault =
            ownFolderFault(QStringLiteral("la cartella dei dati"), root, st))
      return fault;
  // The turns folder, where another user's locks would hold the program's turns.
  const QString turns = root + QStringLiteral("/.turns");
  if (::lstat(QFile::encodeName(turns).constData(), &st) == 0)
    if (const std::optional<QString> fault =
            ownFolderFault(QStringLiteral("la cartella dei turni"), turns, st))
      return fault;
  QByteArray probe = QFile::encodeName(root) + "/.vendolin-write-test-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0)
    return QStringLiteral("impossibile scrivere nella cartella dei dati %1 (%2)")
        .arg(root, systemReason(errno));
  ::close(fd);
  ::unlink(probe.constData());
  return std::nullopt;
}

}  // namespace vendolin
