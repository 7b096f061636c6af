#include "platform/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "common/commandline.h"
#include "common/drivepaths.h"
#include "common/settings.h"

namespace vendolin {
namespace {

bool isWindowsProgram(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == u"exe" || suffix == u"com" || suffix == u"bat";
}

}  // namespace

bool isWebAddress(const QString& text) {
  const QUrl url(text.trimmed());
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto";
}

QString openFailureText(const QString& documentOrAddress, const DrivePaths& paths) {
  const QString target = documentOrAddress.trimmed();
  const QString noProgram =
      QStringLiteral("nessun programma del sistema %1 (serve xdg-open, del pacchetto xdg-utils).");
  if (target.isEmpty())
    return QStringLiteral("Impossibile aprire: nessun documento o indirizzo indicato.");
  if (isWebAddress(target))
    return QStringLiteral("Impossibile aprire l'indirizzo %1: ").arg(target) +
           noProgram.arg(QStringLiteral("apre gli indirizzi web"));
  const QString local = paths.toLocal(target);
  if (!QFileInfo::exists(local))
    return QStringLiteral("Impossibile aprire il file %1: il file non esiste.").arg(local);
  return QStringLiteral("Impossibile aprire il file %1: ").arg(local) +
         noProgram.arg(QStringLiteral("apre questo tipo di file"));
}

std::optional<StartCommand> startCommandFor(const QString& commandLine, const DrivePaths& paths,
                                            const QString& runner) {
  QStringList parts = splitCommandLine(commandLine);
  if (parts.isEmpty() || parts.front().isEmpty()) return std::nullopt;
  QString program = parts.takeFirst();
  if (hasDriveLetter(program) || program.startsWith(u'\\')) program = paths.toLocal(program);
  StartCommand cmd;
  cmd.namedProgram = program;
  cmd.workingFolder =
      QFileInfo(program).isAbsolute() ? QFileInfo(program).absolutePath() : QString();
  if (!runner.trimmed().isEmpty() && isWindowsProgram(program)) {
    cmd.program = runner.trimmed();
    cmd.arguments = QStringList{program} + parts;
  } else {
    cmd.program = program;
    cmd.arguments = parts;
  }
  return cmd;
}

LinuxShell::LinuxShell(const DrivePaths& paths, const Settings& settings)
    : paths_(paths), settings_(settings) {}

bool LinuxShell::open(const QString& documentOrAddress, const QString& workingFolder) {
  Q_UNUSED(workingFolder);  // the associated program chooses its own folder on Linux
  const QString target = documentOrAddress.trimmed();
  if (target.isEmpty()) return false;
  if (isWebAddress(target)) return QDesktopServices::openUrl(QUrl(target));
  const QString local = paths_.toLocal(target);
  if (!QFileInfo::exists(local)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(local));
}

bool LinuxShell::start(const QString& commandLine, WindowStyle style) {
  // Window styles have no portable meaning for programs started on Linux; the started program
  // shows its own window.
  Q_UNUSED(style);
  const std::optional<StartCommand> cmd = startCommandFor(
      commandLine, paths_, settings_.value(QString::fromLatin1(setting::kShellRunner)));
  if (!cmd) return false;
  // The named program must exist (also when a runner is to run it).
  if (QFileInfo(cmd->namedProgram).isAbsolute() && !QFileInfo::exists(cmd->namedProgram))
    return false;
  return QProcess::startDetached(cmd->program, cmd->arguments, cmd->workingFolder);
}

void LinuxShell::quit() { QCoreApplication::exit(0); }

}  // namespace vendolin
