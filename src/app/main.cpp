// The program starts at the login window.
#include <QApplication>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "common/drivepaths.h"
#include "entry/login.h"
#include "platform/endsignals.h"
#include "platform/openfiles.h"
#include "platform/services.h"

namespace {

const char* const kHelp =
    "Uso: vendolin [--root CARTELLA]\n"
    "\n"
    "Avvia Vendolin Keria dalla finestra di accesso.\n"
    "\n"
    "  --root CARTELLA  cartella dei dati del programma; senza, $VENDOLIN_ROOT,\n"
    "                   altrimenti $XDG_DATA_HOME/vendolin (~/.local/share/vendolin).\n"
    "                   I percorsi \"c:\\...\" del programma stanno in CARTELLA/drive_c/,\n"
    "                   le impostazioni (host, account, password) in CARTELLA/settings.ini.\n"
    "  --help           mostra questo aiuto.\n";

// The command line: --root CARTELLA (or --root=CARTELLA) and --help; anything else is refused.
// Read before anything needs a display, so a wrong command line is told even without one.
enum class CommandLine { Run, Help, Refused };

CommandLine readCommandLine(int argc, char** argv, QString* refusal) {
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == u"--help" || a == u"-h") return CommandLine::Help;
    if (a == u"--root") {
      if (i + 1 >= argc || QString::fromLocal8Bit(argv[i + 1]).isEmpty()) {
        *refusal = QStringLiteral("manca la cartella dopo --root");
        return CommandLine::Refused;
      }
      ++i;
    } else if (a.startsWith(QStringLiteral("--root="))) {
      if (a.size() == 7) {
        *refusal = QStringLiteral("manca la cartella dopo --root=");
        return CommandLine::Refused;
      }
    } else {
      *refusal = a.startsWith(u'-') ? QStringLiteral("opzione sconosciuta: ") + a
                                    : QStringLiteral("argomento inatteso: ") + a;
      return CommandLine::Refused;
    }
  }
  return CommandLine::Run;
}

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

}  // namespace

int main(int argc, char** argv) {
  QString refusal;
  switch (readCommandLine(argc, argv, &refusal)) {
    case CommandLine::Help:
      QTextStream(stdout) << kHelp;
      return 0;
    case CommandLine::Refused:
      QTextStream(stderr) << "vendolin: " << refusal << "\n\n" << kHelp;
      return 2;
    case CommandLine::Run:
      break;
  }

  // A signal server keeps one open file per client.
  vendolin::raiseOpenFilesLimit();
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

  const QString root = vendolin::DrivePaths::resolveDataRoot(QApplication::arguments());
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);

  vendolin::entry::Login login(*services);
  login.Form_Load();
  // Asked to end while the load waited (the disclaimer, the news): no window is shown.
  if (vendolin::endSignalReceived()) return 0;
  login.show();
  return QApplication::exec();
}
