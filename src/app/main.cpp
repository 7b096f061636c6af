// The program starts at the login window, or at the windows named on its command line.
#include <QApplication>
#include <QWidget>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/programoptions.h"
#include "app/windowtable.h"
#include "common/drivepaths.h"
#include "entry/login.h"
#include "platform/endsignals.h"
#include "platform/openfiles.h"
#include "platform/services.h"

namespace {

// While the application object starts, Qt's own messages are held back: when no display can
// be opened, Qt would end the program with a long English text and an abort. The user reads
// one Italian line instead and the program ends with status 1. Messages of a start that went
// well are passed on afterwards.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};
QList<HeldMessage>* heldMessages = nullptr;

QString displayName() {
  const QString x = qEnvironmentVariable("DISPLAY");
  return x.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : x;
}

void holdStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const QString display = displayName();
    const QString line =
        display.isEmpty()
            ? QStringLiteral(
                  "vendolin: nessun display grafico (la variabile DISPLAY non è "
                  "impostata): avviare il programma da una sessione grafica.")
            : QStringLiteral(
                  "vendolin: impossibile aprire il display grafico \"%1\": avviare il "
                  "programma da una sessione grafica.")
                  .arg(display);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::_Exit(1);
  }
  heldMessages->append(
      {type, context.file, context.line, context.function, context.category, text});
}

// Whether any window of the program is on the screen.
bool anyWindowShown() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using vendolin::app::ProgramOptions;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const QList<vendolin::app::NamedWindow> windowNames = vendolin::app::namedWindows();
  const ProgramOptions options = vendolin::app::readProgramOptions(arguments, windowNames);
  switch (options.action) {
    case ProgramOptions::Action::Help:
      QTextStream(stdout) << vendolin::app::usageText(windowNames);
      return 0;
    case ProgramOptions::Action::Refused:
      QTextStream(stderr) << "vendolin: " << options.refusal << "\n\n"
                          << (options.unknownWindow
                                  ? QStringLiteral("Finestre disponibili:\n") +
                                        vendolin::app::windowListText(windowNames)
                                  : vendolin::app::usageText(windowNames));
      return 2;
    case ProgramOptions::Action::Run:
      break;
  }

  // The data root, made when missing: one the program cannot write in is told before any
  // window, since nothing it keeps (settings, histories, the remembered login) would be kept.
  QStringList programAndArguments = arguments;
  programAndArguments.prepend(QString::fromLocal8Bit(argv[0]));
  const QString root = vendolin::DrivePaths::resolveDataRoot(programAndArguments);
  if (const std::optional<QString> fault = vendolin::DrivePaths::dataRootFault(root)) {
    QTextStream(stderr) << "vendolin: " << *fault
                        << ": indicarne un'altra con --root CARTELLA o con $VENDOLIN_ROOT.\n";
    return 1;
  }

  // A signal server keeps one open file per client.
  vendolin::raiseOpenFilesLimit();
  // No file of the program goes under the folder it was started from.
  vendolin::DrivePaths::dropRelativeFolderVariables();
  QList<HeldMessage> held;
  heldMessages = &held;
  const QtMessageHandler qtHandler = qInstallMessageHandler(holdStartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtHandler);
  for (const HeldMessage& m : held)
    qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
  heldMessages = nullptr;

  QApplication::setApplicationName(QStringLiteral("Vendolin"));
  vendolin::closeWindowsOnEndSignals();
  QTranslator qtItalian;
  if (qtItalian.load(QLocale(QStringLiteral("it_IT")), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtItalian);

  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);

  // The program's windows opened by name, one of each kind; each goes with the table at the
  // end.
  vendolin::app::WindowTable windows(*services);
  if (!options.windows.isEmpty()) {
    // The windows named, instead of the login window.
    int shown = 0;
    for (const QString& name : options.windows) {
      if (windows.open(name)) ++shown;
      if (vendolin::endSignalReceived()) return 0;
    }
    // A window that closed itself in its load may have left another open (the database-path
    // dialog of a TradeStation window): the program goes on until that one closes.
    if (shown == 0 && !anyWindowShown()) return 0;
    return QApplication::exec();
  }

  vendolin::entry::Login login(*services, windows);
  login.Form_Load();
  // Asked to end while the load waited (the disclaimer, the news): no window is shown.
  if (vendolin::endSignalReceived()) return 0;
  login.show();
  return QApplication::exec();
}
