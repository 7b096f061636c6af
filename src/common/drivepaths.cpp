#include "common/drivepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

#include "common/commandline.h"
#include "common/systemerror.h"

namespace vendolin {
namespace {

// The entry of `dir` named `name`, matched exactly first, then without regard to case.
QString matchEntry(const QString& dir, const QString& name) {
  if (QFileInfo::exists(dir + u'/' + name)) return name;
  const QStringList entries =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
  }
  return {};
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

  QStringList parts;
  for (const QString& p :
       rest.split(QRegularExpression(QStringLiteral(R"([\\/])")), Qt::SkipEmptyParts)) {
    if (p == u".") continue;
    if (p == u"..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(p);
  }

  QString path = root_ + QStringLiteral("/drive_") + drive;
  bool existing = QFileInfo(path).isDir();
  if (!existing) {
    // The drive folder itself may be spelled in another case ("drive_C").
    const QString found = matchEntry(root_, QStringLiteral("drive_") + drive);
    if (!found.isEmpty()) {
      path = root_ + u'/' + found;
      existing = true;
    }
  }
  for (const QString& p : parts) {
    if (existing) {
      const QString found = matchEntry(path, p);
      if (!found.isEmpty()) {
        path += u'/' + found;
        existing = QFileInfo(path).isDir();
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

std::optional<QString> DrivePaths::dataRootFault(const QString& dataRoot) {
  const QString root = QDir::cleanPath(QDir(dataRoot).absolutePath());
  const std::filesystem::path path(QFile::encodeName(root).toStdString());
  std::error_code made;
  std::filesystem::create_directories(path, made);
  if (!made && !std::filesystem::is_directory(path))
    made = std::make_error_code(std::errc::not_a_directory);
  if (made)
    return QStringLiteral("impossibile creare la cartella dei dati %1 (%2)")
        .arg(root, systemReason(made.value()));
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
