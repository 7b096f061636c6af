// The program starts at the login window, or at the windows named on its command line, each
// kind of window in a process of its own under the process the user started.
#include <QApplication>
#include <QWidget>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "app/programoptions.h"
#include "app/windowtable.h"
#include "common/drivepaths.h"
#include "drivers/driverqueue.h"
#include "entry/login.h"
#include "platform/accessibility.h"
#include "platform/dialogs.h"
#include "platform/endsignals.h"
#include "platform/openfiles.h"
#include "platform/programinstance.h"
#include "platform/services.h"
#include "platform/windowprocesses.h"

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
// Qt's own threads (the X connection's reader among them) start with the application object and
// may tell a message meanwhile, beside the main thread.
std::mutex heldMutex;
// The window process's link to its supervisor, which tells a failed start once for all.
int startLink = -1;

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
    if (startLink >= 0) {
      vendolin::SupervisorLink::tellStartFailure(startLink, line);
    } else {
      std::fputs(line.toLocal8Bit().constData(), stderr);
      std::fputc('\n', stderr);
    }
    std::_Exit(1);
  }
  const std::lock_guard<std::mutex> lock(heldMutex);
  if (heldMessages) {
    heldMessages->append(
        {type, context.file, context.line, context.function, context.category, text});
    return;
  }
  // A thread's message that came as the start ended: passed on as Qt passes the others.
  qt_message_output(type, context, text);
}

// Whether any window of the program is on the screen.
bool anyWindowShown() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return true;
  return false;
}

// What every process of the program's windows starts with: the application object (Qt's
// messages held back until it has opened the display), the accessibility bridge on `bus`, the
// end signals, the Italian Qt texts.
class WindowProcessStart {
 public:
  WindowProcessStart(int& argc, char** argv, int link,
                     vendolin::AccessibilityBus bus = vendolin::AccessibilityBus::Desktop) {
    startLink = link;
    QList<HeldMessage> held;
    heldMessages = &held;
    const QtMessageHandler qtHandler = qInstallMessageHandler(holdStartMessages);
    app_.emplace(argc, argv);
    qInstallMessageHandler(qtHandler);
    {
      const std::lock_guard<std::mutex> lock(heldMutex);
      heldMessages = nullptr;
    }
    for (const HeldMessage& m : held)
      qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category),
                        m.text);
    // Before the first widget: no window waits on the desktop's session bus to show.
    vendolin::makeAccessibilityBridgeOffTheSessionBus(bus);

    QApplication::setApplicationName(QStringLiteral("Vendolin"));
    vendolin::closeWindowsOnEndSignals();
    if (qtItalian_.load(QLocale(QStringLiteral("it_IT")), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QApplication::installTranslator(&qtItalian_);
  }

 private:
  std::optional<QApplication> app_;
  QTranslator qtItalian_;
};

// The notices that tell of the window processes (a fault, a window that does not show).
const QString kProcessNotices = QStringLiteral("processi");

// The process the supervisor starts to tell something when no window process can: its notice,
// and those that follow, until the user has closed them.
int runNotice(int argc, char** argv, const vendolin::WindowProcess& process, int link) {
  // It tells what befell the windows, whatever that was: no accessibility bus stands before it,
  // not even one that answered the bridge's probe and then stopped (which holds a start).
  WindowProcessStart start(argc, argv, link, vendolin::AccessibilityBus::None);
  vendolin::SupervisorLink supervisor(link);
  supervisor.tellWhenShown();
  vendolin::QtDialogs dialogs;
  const auto tell = [&dialogs](const QString& text) {
    dialogs.notice(kProcessNotices, text, QString(), vendolin::BoxIcon::Critical);
  };
  QObject::connect(&supervisor, &vendolin::SupervisorLink::closeAsked, &supervisor,
                   [] { vendolin::closeWindowsAsEnding(); });
  QObject::connect(&supervisor, &vendolin::SupervisorLink::noticeAsked, &supervisor, tell);
  tell(process.notice);
  // A notice keeps no process running by itself: this one ends once none is on the screen.
  QTimer closed;
  QObject::connect(&closed, &QTimer::timeout, &closed, [] {
    if (!anyWindowShown()) QCoreApplication::quit();
  });
  closed.start(250);
  return QApplication::exec();
}

// A window process: the application object, the end signals, Italian Qt texts, the services and
// the table of windows, then its windows; the status it ends with.
int runWindows(int argc, char** argv, const QString& root, const vendolin::WindowProcess& process,
               int link) {
  if (!process.notice.isEmpty()) return runNotice(argc, argv, process, link);
  WindowProcessStart start(argc, argv, link);

  // The process's line to its supervisor; a window that ends the program (the updater's start)
  // ends the other windows' processes through it.
  vendolin::SupervisorLink supervisor(link);
  supervisor.tellWhenShown();
  std::unique_ptr<vendolin::Services> services =
      vendolin::makeLinuxServices(root, [&supervisor] { supervisor.askToEndProgram(); });
  // Who holds the desktop or a shared file, to another process that waits for it.
  services->turns->setOwnName(process.kinds.join(QStringLiteral(", ")));
  services->fileLocks.setOwnName(process.kinds.join(QStringLiteral(", ")));
  // Its last window closed, the process opens no more: a window asked of it from then on opens
  // in a new process (the launcher's button pressed right after the close).
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &supervisor,
                   [&supervisor] { supervisor.closing(); });
  // The end signals the supervisor passes on, and what it tells of the other window processes.
  QObject::connect(&supervisor, &vendolin::SupervisorLink::closeAsked, &supervisor,
                   [] { vendolin::closeWindowsAsEnding(); });
  QObject::connect(&supervisor, &vendolin::SupervisorLink::noticeAsked, &supervisor,
                   [&services](const QString& text) {
                     services->dialogs->notice(kProcessNotices, text, QString(),
                                               vendolin::BoxIcon::Critical);
                   });

  // A later start of the program on this data root asked for the windows it has.
  QObject::connect(&supervisor, &vendolin::SupervisorLink::raiseAsked, &supervisor, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (w->isMinimized()) w->showNormal();
      w->raise();
      w->activateWindow();
    }
  });

  // The process's windows opened by name, one of each kind; each goes with the table at the
  // end. Other kinds are opened by the supervisor in processes of their own, and it asks this
  // process for its own kinds (a launcher's button, another window's opener).
  vendolin::app::WindowTable windows(*services);
  windows.openElsewhere(process.kinds,
                        [&supervisor](const QString& name) { supervisor.askToOpen(name); });
  QObject::connect(&supervisor, &vendolin::SupervisorLink::openAsked, &supervisor,
                   [&windows](const QString& name) { windows.open(name); });
  // The process ends once its windows are closed and what they handed over has gone
  // (Services::handOvers); ended on purpose before that (an end signal), it names on the error
  // output each piece of work it ends without (a run going on, asked to end, as interrupted).
  const auto ended = [&services](int status) {
    // A driver run going on ends before its next click or key, and is named as interrupted.
    vendolin::DriverQueue::stopFor(*services);
    for (const QString& what : services->handOvers.pendingWork()) {
      const QByteArray line = vendolin::unfinishedWorkLine(what).toLocal8Bit() + '\n';
      std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    std::fflush(stderr);
    // Its window hears how it ended, and writes so in its history (what it did on the
    // platform, the step it stopped before).
    vendolin::DriverQueue::endRunGoingOnFor(*services);
    return status;
  };
  if (!process.login) {
    int shown = 0;
    for (const QString& name : process.kinds) {
      if (windows.open(name)) ++shown;
      if (vendolin::endSignalReceived()) return ended(0);
    }
    // A window that closed itself in its load may have left another open (the database-path
    // dialog of a TradeStation window): the program goes on until that one closes.
    if (shown == 0 && !anyWindowShown() && !services->handOvers.holding()) return ended(0);
    const int status = QApplication::exec();
    // Its windows are closed: a window asked of it from now on opens in a new process.
    supervisor.closing();
    return ended(status);
  }

  vendolin::entry::Login login(*services, windows);
  login.Form_Load();
  // Asked to end while the load waited (the disclaimer, the news): no window is shown.
  if (vendolin::endSignalReceived()) return ended(0);
  login.show();
  const int status = QApplication::exec();
  supervisor.closing();
  return ended(status);
}

// A start on a data root that another program of the user runs on: that program brings
// forward the windows this start was for, or opens those it has not, and this start tells so on
// its error output. Status 0 once the running program took every request, 1 when it could not
// be asked.
int askRunningProgram(const vendolin::ProgramClaim& claim, const QString& root,
                      const QStringList& windows) {
  QList<vendolin::StartRequest> requests;
  if (windows.isEmpty()) requests.append(vendolin::StartRequest{true, {}});
  for (const QString& w : windows) requests.append(vendolin::StartRequest{false, w});
  QString why;
  pid_t pid = 0;
  const std::optional<QList<vendolin::StartAnswer>> answers = claim.ask(requests, &why, &pid);
  QTextStream err(stderr);
  if (!answers) {
    err << "vendolin: un altro avvio del programma usa già la cartella dati " << root
        << ", ma " << why << ": non si apre nessuna finestra.\n";
    return 1;
  }
  for (const vendolin::StartAnswer& a : *answers)
    err << "vendolin: il programma è già in esecuzione sulla cartella dati " << root
        << " (processo " << pid << "): " << vendolin::startAnswerText(a) << ".\n";
  return 0;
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

  // One program per data root: a second one would execute every signal again. A start on a
  // data root that a running program uses asks that program for its windows and ends.
  const vendolin::ProgramClaim claim = vendolin::ProgramClaim::claim(root);
  if (claim.state() == vendolin::ProgramClaim::State::Running)
    return askRunningProgram(claim, root, options.windows);
  if (!claim.problem().isEmpty())
    QTextStream(stderr) << "vendolin: " << claim.problem()
                        << (claim.state() == vendolin::ProgramClaim::State::Alone
                                ? QStringLiteral(": non si può escludere un secondo programma "
                                                 "sulla stessa cartella dati.\n")
                                : QStringLiteral(".\n"));

  // A signal server keeps one open file per client.
  vendolin::raiseOpenFilesLimit();
  // No file of the program goes under the folder it was started from.
  vendolin::DrivePaths::dropRelativeFolderVariables();

  // The login window (which opens the provider window in its own process), or each window
  // named in a process of its own.
  std::vector<vendolin::WindowProcess> first;
  if (options.windows.isEmpty()) {
    first.push_back({{QStringLiteral("Web_keria")}, true, {}});
  } else {
    for (const QString& name : options.windows) first.push_back({{name}, false, {}});
  }
  return vendolin::superviseWindows(
      first,
      [&](const vendolin::WindowProcess& process, int link) {
        return runWindows(argc, argv, root, process, link);
      },
      vendolin::kWindowShowLimitMs, claim.listening());
}
