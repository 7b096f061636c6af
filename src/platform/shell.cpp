#include "platform/shell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <unistd.h>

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

QString openFailureText(const QString& documentOrAddress, const DrivePaths& paths,
                        std::optional<int> openerStatus) {
  const QString target = documentOrAddress.trimmed();
  QString why = QStringLiteral("serve xdg-open, del pacchetto xdg-utils");
  if (openerStatus)
    why = *openerStatus < 0
              ? QStringLiteral("xdg-open si è interrotto")
              : QStringLiteral("xdg-open è terminato con lo stato %1").arg(*openerStatus);
  const QString noProgram = QStringLiteral("nessun programma del sistema %1 (") + why +
                            QStringLiteral(").");
  if (target.isEmpty())
    return QStringLiteral("Impossibile aprire: nessun documento o indirizzo indicato.");
  if (isWebAddress(target))
    return QStringLiteral("Impossibile aprire l'indirizzo %1: ").arg(target) +
           noProgram.arg(QStringLiteral("apre gli indirizzi web"));
  const QString shown = paths.shownPath(target);
  if (!QFileInfo::exists(paths.toLocal(target)))
    return QStringLiteral("Impossibile aprire il file %1: il file non esiste.").arg(shown);
  return QStringLiteral("Impossibile aprire il file %1: ").arg(shown) +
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

LinuxShell::~LinuxShell() {
  for (QProcess* opener : openers_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    opener->disconnect();
    opener->kill();
    opener->waitForFinished();
  }
}

bool LinuxShell::open(const QString& documentOrAddress, const QString& workingFolder,
                      OpenerEnded ended) {
  Q_UNUSED(workingFolder);  // the associated program chooses its own folder on Linux
  const QString target = documentOrAddress.trimmed();
  if (target.isEmpty()) return false;
  QString argument;
  if (isWebAddress(target)) {
    argument = QString::fromLatin1(QUrl(target).toEncoded());
  } else {
    argument = paths_.toLocal(target);
    if (!QFileInfo::exists(argument)) return false;
  }
  auto* opener = new QProcess(&openers_);
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({argument});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->setChildProcessModifier([] { ::setsid(); });
  QObject::connect(opener, &QProcess::finished, opener,
                   [opener, ended](int code, QProcess::ExitStatus how) {
                     opener->deleteLater();
                     if (ended) ended(how == QProcess::NormalExit ? code : -1);
                   });
  opener->start();
  // Only the start is waited for: it fails at once when xdg-open is not there.
  if (opener->waitForStarted()) return true;
  delete opener;
  return false;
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
