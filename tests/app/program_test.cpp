// Runs of the built program: its command line, a start without a display, and its end on a
// termination signal.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "tsservers/alertstable.h"
#include "common/cp1252.h"
#include "common/textrecord.h"
#include "receivers/tsclientconfig.h"
#include "common/settings.h"
#include "platform/desktop.h"
#include "sources/excelline.h"
#include "tsservers/positionwatch.h"
#include "tsservers/tsserver.h"
#include "platform/turns.h"
#include "support/fixturewindow.h"
#include "support/localservers.h"
#include "support/loopbacksignalserver.h"
#include "support/nodescriptors.h"
#include "support/paramnames.h"
#include "programondisplay.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {


struct Finished {
  int status = -1;
  QString out;
  QString err;
};

// The program run to its end with the arguments given, in an environment without any display.
Finished runWithoutDisplay(const QStringList& arguments, const QString& display = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(VENDOLIN_PROGRAM), arguments);
  p.closeWriteChannel();
  Finished r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

struct CommandLineCase {
  const char* name;
  QStringList arguments;
  QString display;  // DISPLAY for the run; none when empty
  int status;
  const char* error;  // the start of the one line the error output begins with
  bool usage;         // the usage follows on the error output
  // Made before the run: a file at ROOT/file, or ROOT read-only (a case root cannot see: root
  // writes in any folder).
  bool fileInRoot = false;
  bool readOnlyRoot = false;
  // ROOT's mode set before the run (0: as made); ROOT given to another user (a test as root).
  int rootMode = 0;
  bool rootOfAnotherUser = false;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, IsReadBeforeAnyDisplayIsNeeded) {
  const CommandLineCase& c = GetParam();
  test::TempDir root;
  if (c.fileInRoot) root.write(QStringLiteral("file"), "notes\n");
  if (c.readOnlyRoot) {
    if (::geteuid() == 0) {
      GTEST_SKIP() << "root writes in a read-only folder";
    }
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::ExeOwner));
  }
  if (c.rootMode != 0) {
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), c.rootMode), 0);
  }
  if (c.rootOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(::chown(QFile::encodeName(root.path()).constData(), 65534, 65534), 0);
  }
  QStringList arguments = c.arguments;
  arguments.replaceInStrings(QStringLiteral("ROOT"), root.path());
  const Finished r = runWithoutDisplay(arguments, c.display);
  if (c.readOnlyRoot)
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (c.fileInRoot) {
    EXPECT_EQ(test::TempDir::read(root.file(QStringLiteral("file"))), "notes\n");
  }
  EXPECT_EQ(r.status, c.status) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.front().startsWith(
      QString::fromUtf8(c.error).replace(QStringLiteral("ROOT"), root.path())))
      << r.err.toStdString();
  if (c.usage) {
    EXPECT_TRUE(r.err.contains(QStringLiteral("Uso: vendolin [--root CARTELLA]")));
  } else {
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();  // Qt's own words stay out
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineTest,
    ::testing::Values(
        CommandLineCase{
            "UnknownOption", {"--bogus"}, {}, 2, "vendolin: opzione sconosciuta: --bogus", true},
        CommandLineCase{"UnknownOptionBesideARoot",
                        {"--root", "ROOT", "-x"},
                        {},
                        2,
                        "vendolin: opzione sconosciuta: -x",
                        true},
        CommandLineCase{"RootWithoutFolder",
                        {"--root"},
                        {},
                        2,
                        "vendolin: manca la cartella dopo --root",
                        true},
        CommandLineCase{
            "StrayArgument", {"demo"}, {}, 2, "vendolin: argomento inatteso: demo", true},
        CommandLineCase{"NoDisplay",
                        {"--root", "ROOT"},
                        {},
                        1,
                        "vendolin: nessun display grafico (la variabile DISPLAY non è impostata)",
                        false},
        CommandLineCase{"DisplayThatDoesNotAnswer",
                        {"--root=ROOT"},
                        ":987",
                        1,
                        "vendolin: impossibile aprire il display grafico \":987\"",
                        false},
        // A data root the program cannot keep its data in is told before the display is
        // needed, naming the folder as the system knows it.
        CommandLineCase{"RootThatCannotBeMade",
                        {"--root", "/proc/vendolin-data"},
                        {},
                        1,
                        "vendolin: impossibile creare la cartella dei dati /proc/vendolin-data (",
                        false},
        CommandLineCase{"RootThatIsAFile",
                        {"--root=ROOT/file/../file"},
                        {},
                        1,
                        "vendolin: impossibile creare la cartella dei dati ROOT/file (nel percorso "
                        "c'è un file al posto di una cartella)",
                        false,
                        true},
        CommandLineCase{"RootUnderAFile",
                        {"--root", "ROOT/file/data"},
                        {},
                        1,
                        "vendolin: impossibile creare la cartella dei dati ROOT/file/data (nel "
                        "percorso c'è un file al posto di una cartella)",
                        false,
                        true},
        CommandLineCase{"RootThatIsReadOnly",
                        {"--root", "ROOT"},
                        {},
                        1,
                        "vendolin: impossibile scrivere nella cartella dei dati ROOT (permesso "
                        "negato): indicarne un'altra con --root CARTELLA o con $VENDOLIN_",
                        false,
                        false,
                        true},
        // One another user owns or can write in (as ssh refuses a key file others can write):
        // they could put their own settings and programs there, which the program would run.
        CommandLineCase{"RootOthersCanWriteIn",
                        {"--root", "ROOT"},
                        {},
                        1,
                        "vendolin: la cartella dei dati ROOT è scrivibile da altri utenti "
                        "(permessi 0757): indicarne un'altra con --root CARTELLA o con "
                        "$VENDOLIN_",
                        false,
                        false,
                        false,
                        0757},
        CommandLineCase{"RootOfAnotherUser",
                        {"--root", "ROOT"},
                        {},
                        1,
                        "vendolin: la cartella dei dati ROOT appartiene a un altro utente "
                        "(nobody): indicarne un'altra con --root CARTELLA o con $VENDOLIN_",
                        false,
                        false,
                        false,
                        0,
                        true}),
    test::ByName());

TEST(CommandLineTest, HelpGoesToTheStandardOutput) {
  const Finished r = runWithoutDisplay({QStringLiteral("--help")});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("Uso: vendolin [--root CARTELLA]")));
  EXPECT_TRUE(r.out.contains(QStringLiteral("\n  Web             Vendolin - Ricezione segnali da Web\n")))
      << r.out.toStdString();
  EXPECT_TRUE(r.err.isEmpty());
}

// A window the program has not: the list of those it has, on the error output, and status 2.
TEST(CommandLineTest, AnUnknownWindowListsTheWindows) {
  const Finished r = runWithoutDisplay({QStringLiteral("--window"), QStringLiteral("Bogus")});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err, QStringLiteral("vendolin: finestra sconosciuta: Bogus\n\n"
                                  "Finestre disponibili:\n"
                                  "  Web_keria       Vendolin 8.3 per KeriaTrader\n"
                                  "  Client          i contatti del fornitore (senza: Vendolin "
                                  "per Keria)\n"
                                  "  Web             Vendolin - Ricezione segnali da Web\n"
                                  "  TSClient        Client - Ricezione ed esecuzione segnali.\n"
                                  "  Invio           Vendolin - Invio segnali su web\n"
                                  "  Vendolin3       i contatti del fornitore (senza: Vendolin - "
                                  "Automazione Segnali TradeStation)\n"
                                  "  TSServer        Server - Invio Segnali da Trade Station\n"
                                  "  Configurazione  Configurazione\n"
                                  "  Excel           Vendolin - Server Excel\n"
                                  "  Pulsantiera     Vendolin 8.3 - Pulsantiera\n"
                                  "  Form1           Vendolin -  Versione 6.0  per Metastock\n"
                                  "  MSServer        Vendolin -  Server Invio segnali da  Metastock\n"));
}

// The folders the program keeps in the temporary folder given.
QStringList programFolders(const QString& tmp) {
  return QDir(tmp).entryList({QStringLiteral("Vendolin-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Enter in the window titled `from` until the window titled `to` is on the screen: a key that
// reaches a window before it has the keyboard (a busy machine) is pressed again.
bool enterUntil(Desktop& desktop, const QString& from, const QString& to) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000) {
    if (desktop.findWindow(to) != kNoWindow) return true;
    if (const WindowHandle w = desktop.findWindow(from)) {
      desktop.showNormal(w);
      desktop.raise(w);
      desktop.sendKeys(QStringLiteral("{ENTER}"), true);
    }
    if (waitForWindow(desktop, to, 2000) != kNoWindow) return true;
  }
  return false;
}

// "--window" opens the windows named instead of the login window, each once however often it
// is named; SIGTERM closes them and the receiver's temporary folder goes with it.
TEST(WindowOptionTest, OpensTheTradingRoomReceiverAndTheLauncherInsteadOfTheLogin) {
  ProgramOnDisplay run;
  QString why;
  ASSERT_TRUE(run.start({QStringLiteral("--window"), QStringLiteral("web"),
                         QStringLiteral("--window=WEB"), QStringLiteral("--window"),
                         QStringLiteral("Client")},
                        &why))
      << why.toStdString();
  QProcess& program = run.program;
  const QString& tmp = run.tmp;

  XlibDesktop desktop(run.server->display());
  EXPECT_NE(waitForWindow(desktop, QStringLiteral("Vendolin - Ricezione segnali da Web")),
            kNoWindow);
  EXPECT_NE(waitForWindow(desktop, QStringLiteral("Vendolin per Keria")), kNoWindow);
  EXPECT_EQ(desktop.findWindow(QStringLiteral("Vendolin Keria - Ver. 8.3")), kNoWindow);
  EXPECT_EQ(programFolders(tmp).size(), 1);  // one window, one folder of channel files

  program.terminate();  // SIGTERM
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(programFolders(tmp), QStringList());
}

// The window processes end with the process the user started, however it ends: killed, it
// leaves no window behind, and each window closes as the user would (the receiver's temporary
// folder goes with it).
TEST(WindowOptionTest, TheWindowsEndWithTheProgramThatStartedThem) {
  ProgramOnDisplay run;
  QString why;
  ASSERT_TRUE(run.start({QStringLiteral("--window"), QStringLiteral("Web")}, &why))
      << why.toStdString();
  QProcess& program = run.program;
  const QString& tmp = run.tmp;
  XlibDesktop desktop(run.server->display());
  const QString title = QStringLiteral("Vendolin - Ricezione segnali da Web");
  ASSERT_NE(waitForWindow(desktop, title), kNoWindow);
  ASSERT_TRUE(QTest::qWaitFor([&] { return programFolders(tmp).size() == 1; }, 10000));

  program.kill();  // SIGKILL: the supervisor cannot pass anything on
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.findWindow(title) == kNoWindow; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return programFolders(tmp).isEmpty(); }, 30000))
      << programFolders(tmp).join(u' ').toStdString();
}

// "--window Vendolin3": after the reminder's OK the position publisher opens on the database
// its path file names, read through the ODBC connection of the settings. With no database, the
// window closes itself and the program stays with the path dialog until that is closed.
TEST(WindowOptionTest, ThePositionPublisherOpensOnItsDatabaseOrLeavesThePathDialog) {
  QString why;
  std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir home;
  ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/tmp")));
  XlibDesktop desktop(server->display());
  const QString publisher = QStringLiteral("Vendolin - Automazione Segnali TradeStation");
  const QString dialog = QStringLiteral("Vendolin - Configurazione Trade Station");

  for (const bool database : {true, false}) {
    SCOPED_TRACE(database ? "database" : "no database");
    test::TempDir root;
    test::TempDir elsewhere;
    const QString path = elsewhere.file(QStringLiteral("alerts11.mdb"));
    std::unique_ptr<test::AlertsTable> table;
    if (database) {
      table = std::make_unique<test::AlertsTable>(path);
      table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
    }
    {
      Settings settings(root.path() + QStringLiteral("/settings.ini"));
      settings.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                        QString::fromLatin1(test::kSqliteAlertsConnection));
    }
    root.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
               "\"" + path.toUtf8() + "\"\r\n");
    QProcess program;
    program.setProcessEnvironment(displayEnvironment(*server, home));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VENDOLIN_PROGRAM),
                  {QStringLiteral("--root"), root.path(), QStringLiteral("--window"),
                   QStringLiteral("Vendolin3")});
    ASSERT_TRUE(program.waitForStarted());
    // The reminder comes first; its OK goes on with the load.
    ASSERT_TRUE(enterUntil(desktop, QStringLiteral("Vendolin"), database ? publisher : dialog));
    if (database) {
      EXPECT_EQ(desktop.findWindow(dialog), kNoWindow);
    } else {
      QThread::msleep(500);
      EXPECT_EQ(program.state(), QProcess::Running);
      EXPECT_EQ(desktop.findWindow(publisher), kNoWindow);
    }
    program.terminate();  // SIGTERM
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
}

// The signal server as a trader runs it on the private display: its table lies outside the
// data root, the settings give it a free port, `rows` are its configuration's row records, and
// a client connects once it listens. Nobody answers anything on the display.
class SignalServerRun {
 public:
  // `first`: the server's first configuration record (platform, `ritardo`); `windows`: the
  // program's windows; `prepare` lays out more of the data root once the port is known.
  bool start(const QByteArray& rows, QString* why,
             const QByteArray& first = "\"Jtrader\",\"1\"",
             const QStringList& windows = {QStringLiteral("TSServer")},
             const std::function<void(quint16 port)>& prepare = {}) {
    server_ = test::XServer::start(true, why);
    if (!server_) return false;
    if (!QDir().mkpath(home_.path() + QStringLiteral("/tmp"))) return false;
    table = std::make_unique<test::AlertsTable>(elsewhere_.file(QStringLiteral("alerts11.mdb")));
    {
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
      port = probe.serverPort();
    }
    {
      Settings settings(root.path() + QStringLiteral("/settings.ini"));
      settings.setValue(QString::fromLatin1(setting::kAlertsOdbcConnection),
                        QString::fromLatin1(test::kSqliteAlertsConnection));
      settings.setValue(QString::fromLatin1(setting::kServerPort), QString::number(port));
    }
    root.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
               "\"" + table->path().toUtf8() + "\"\r\n");
    root.write(QStringLiteral("drive_c/vendolin/vendolin_cfg_server.txt"),
               first + "\r\n" + rows);
    if (prepare) prepare(port);
    program_.setProcessEnvironment(displayEnvironment(*server_, home_));
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    if (openFiles > 0) {
      // As `prlimit --nofile=N:N` would: the program cannot raise it.
      const rlim_t limit = openFiles;
      program_.setChildProcessModifier([limit] {
        const rlimit both{limit, limit};
        ::setrlimit(RLIMIT_NOFILE, &both);
      });
    }
    QStringList arguments = {QStringLiteral("--root"), root.path()};
    for (const QString& w : windows) arguments << QStringLiteral("--window") << w;
    program_.start(QStringLiteral(VENDOLIN_PROGRAM), arguments);
    if (!program_.waitForStarted()) return false;

    // A client connects once the window listens.
    QObject::connect(&client_, &QTcpSocket::readyRead, [this] { received += client_.readAll(); });
    return connectWhenListening(client_, port, received);
  }

  // The program ended by SIGTERM; false when it did not end normally.
  bool end() {
    program_.terminate();
    return program_.waitForFinished(30000) && program_.exitStatus() == QProcess::NormalExit &&
           program_.exitCode() == 0;
  }

  QString database() const { return table->path(); }
  const test::XServer& display() const { return *server_; }
  bool running() const { return program_.state() == QProcess::Running; }
  test::TempDir root;
  std::unique_ptr<test::AlertsTable> table;
  QByteArray received;
  quint16 port = 0;  // the server's, once started
  rlim_t openFiles = 0;  // the program's limit of open files; 0 leaves the system's

 private:
  std::unique_ptr<test::XServer> server_;
  test::TempDir home_;
  test::TempDir elsewhere_;  // where the database lies
  QProcess program_;
  QTcpSocket client_;
};

// One program per data root: a second start on a data root a running program uses opens no
// second provider window (two would execute every signal twice): the running program brings
// its window forward and the start says so on its error output. A start on another data root
// opens its own.
TEST(OneProgramTest, ASecondStartOnTheSameDataRootOpensNoSecondWindow) {
  ProgramOnDisplay run;
  QString why;
  const QStringList provider = {QStringLiteral("--window"), QStringLiteral("Web_keria")};
  ASSERT_TRUE(run.start(provider, &why)) << why.toStdString();
  XlibDesktop desktop(run.server->display());
  const QString title = QStringLiteral("Vendolin 8.3 per KeriaTrader");
  const auto providerWindows = [&desktop, &title] {
    int n = 0;
    for (const ListedWindow& w : desktop.listWindows()) n += w.title == title ? 1 : 0;
    return n;
  };
  ASSERT_NE(waitForWindow(desktop, title), kNoWindow);

  const auto startAgain = [&](const QString& root, QProcess& again) {
    again.setProcessEnvironment(displayEnvironment(*run.server, run.home));
    again.start(QStringLiteral(VENDOLIN_PROGRAM), QStringList{QStringLiteral("--root"), root} +
                                                      provider);
    return again.waitForStarted();
  };
  QProcess second;
  ASSERT_TRUE(startAgain(run.root.path(), second));
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  const QString said = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_TRUE(said.contains(QStringLiteral("il programma è già in esecuzione sulla cartella dati")))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("la finestra Web_keria è già aperta ed è stata portata "
                                           "in primo piano")))
      << said.toStdString();
  QTest::qWait(2000);  // a window the second start would open has had its time
  EXPECT_EQ(providerWindows(), 1);

  test::TempDir otherRoot;
  QProcess third;
  ASSERT_TRUE(startAgain(otherRoot.path(), third));
  EXPECT_TRUE(QTest::qWaitFor([&] { return providerWindows() == 2; }, 30000));

  for (QProcess* p : {&third, &run.program}) {
    p->terminate();
    EXPECT_TRUE(p->waitForFinished(30000));
  }
}

// The first window shows before anything it does not need is loaded: libcurl (transfers and
// mail) and the wave player with Qt Multimedia come with the first transfer or sound.
TEST(StartTest, TheFirstWindowShowsWithoutTransfersAndSoundsLoaded) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(false, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir root;
  test::TempDir home;
  QProcess program;
  program.setProcessEnvironment(displayEnvironment(*server, home));
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(VENDOLIN_PROGRAM),
                {QStringLiteral("--root"), root.path(), QStringLiteral("--window"),
                 QStringLiteral("Client")});
  ASSERT_TRUE(program.waitForStarted());
  XlibDesktop desktop(server->display());
  ASSERT_NE(waitForWindow(desktop, QStringLiteral("Vendolin per Keria")), kNoWindow);
  // The window's process is the one the program started for it.
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(program.processId()));
  ASSERT_TRUE(children.open(QIODevice::ReadOnly));
  const QByteArray window = children.readAll().simplified().split(' ').value(0);
  ASSERT_FALSE(window.isEmpty());
  QFile maps(QStringLiteral("/proc/%1/maps").arg(QString::fromLatin1(window)));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  for (const char* library : {"libcurl", "libQt6Multimedia", "libvendolin-sound", "libpulse"})
    EXPECT_FALSE(mapped.contains(library)) << library;
  program.terminate();
  EXPECT_TRUE(program.waitForFinished(30000));
}

// The position line of a row, from its channel to its end, as it ends a client's bytes.
QByteArray positionTail(const char* price, const char* position) {
  return QByteArray("   Posizione attuale    (") + price + ")   " + position;
}

// "--window TSServer" on a database its path file names: the signal server listens on the port
// of the settings and sends each change of a watched strategy to a client there.
TEST(WindowOptionTest, TheSignalServerSendsItsRowsChangesToItsClients) {
  SignalServerRun run;
  QString why;
  // Row 1 watches Trend on ES until the end of the day; the other rows are empty.
  ASSERT_TRUE(run.start("\"04\",\"ES\",\"Trend\",\"\",\"1\",\"24.00\",\"01\"\r\n", &why))
      << why.toStdString() << run.received.toStdString();
  run.table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return run.received.endsWith(" LONG"); }, 30000))
      << run.received.toStdString();
  EXPECT_TRUE(run.received.startsWith("Connessione OK01 A ")) << run.received.toStdString();
  EXPECT_TRUE(run.received.endsWith(positionTail("4500", "1 LONG"))) << run.received.toStdString();
  EXPECT_TRUE(run.end());
}

// With few descriptors (64 open files, as `prlimit --nofile=64:64` gives) and 200 clients at
// once, the signal server neither ends nor hangs: it keeps descriptors for its window and its
// work, greets the clients it has room for, takes the others as room frees up, and a change
// reaches the clients it holds.
TEST(WindowOptionTest, TheSignalServerOutlivesMoreClientsThanItHasDescriptorsFor) {
  SignalServerRun run;
  run.openFiles = 64;
  QString why;
  ASSERT_TRUE(run.start("\"04\",\"ES\",\"Trend\",\"\",\"1\",\"24.00\",\"01\"\r\n", &why))
      << why.toStdString() << run.received.toStdString();
  struct Client {
    QTcpSocket socket;
    QByteArray received;
  };
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 200; ++i) {
    auto c = std::make_unique<Client>();
    Client* raw = c.get();
    QObject::connect(&raw->socket, &QTcpSocket::readyRead,
                     [raw] { raw->received += raw->socket.readAll(); });
    raw->socket.connectToHost(QHostAddress(QHostAddress::LocalHost), run.port);
    clients.push_back(std::move(c));
  }
  const auto greeted = [&] {
    std::vector<Client*> out;
    for (const auto& c : clients)
      if (c->received.startsWith("Connessione OK")) out.push_back(c.get());
    return out;
  };
  QTest::qWait(3000);
  const std::vector<Client*> first = greeted();
  EXPECT_FALSE(first.empty());
  EXPECT_LT(first.size(), clients.size());
  XlibDesktop desktop(run.display().display());
  const QString title = QString::fromLatin1(tsservers::TSServer::kCaption);
  EXPECT_NE(desktop.findWindow(title), kNoWindow);
  ASSERT_TRUE(run.running());

  // Those greeted leave; others take their place.
  for (Client* c : first) c->socket.abort();
  EXPECT_TRUE(QTest::qWaitFor([&] { return greeted().size() > first.size(); }, 30000));
  std::vector<Client*> now;
  for (Client* c : greeted())
    if (c->socket.state() == QAbstractSocket::ConnectedState) now.push_back(c);
  ASSERT_FALSE(now.empty());

  run.table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  const QByteArray line = positionTail("4500", "1 LONG");
  EXPECT_TRUE(QTest::qWaitFor([&] { return run.received.endsWith(line); }, 30000))
      << run.received.toStdString();
  for (Client* c : now) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->received.endsWith(line); }, 10000))
        << c->received.toStdString();
  }
  EXPECT_NE(desktop.findWindow(title), kNoWindow);
  EXPECT_TRUE(run.end());
}

// With nobody at the desk, a failure of the signal server's work is told without holding it:
// the database away for 4 s and back, then a change, reaches the client within 4 s of its
// commit; so do two rows changed in one commit while the received log cannot be written.
TEST(WindowOptionTest, NobodyAtTheDeskHoldsNoSignal) {
  const QByteArray rows =
      "\"04\",\"ES\",\"Trend\",\"\",\"1\",\"24.00\",\"01\"\r\n"
      "\"04\",\"NQ\",\"Swing\",\"\",\"1\",\"24.00\",\"02\"\r\n";
  for (const bool databaseAway : {true, false}) {
    SCOPED_TRACE(databaseAway ? "database away" : "received log unwritable");
    SignalServerRun run;
    QString why;
    if (!databaseAway) {  // a folder where the log should be
      ASSERT_TRUE(QDir().mkpath(run.root.path() +
                                QStringLiteral("/drive_c/vendolin/vendolin_segnali_ricevuti.txt")));
    }
    ASSERT_TRUE(run.start(rows, &why)) << why.toStdString() << run.received.toStdString();
    // The window has ticked a few times on the empty table.
    QTest::qWait(1500);
    if (databaseAway) {
      const QString away = run.database() + QStringLiteral(".away");
      ASSERT_TRUE(QFile::rename(run.database(), away));
      QTest::qWait(4000);
      ASSERT_TRUE(QFile::rename(away, run.database()));
    }
    run.table->inOneCommit([&] {
      run.table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500,
                     QStringLiteral("Long 1"));
      run.table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000,
                     QStringLiteral("Short 1"));
    });
    QElapsedTimer committed;
    committed.start();
    const QByteArray second = positionTail("17000", "-1 SHORT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.received.endsWith(second); }, 30000))
        << run.received.toStdString();
    EXPECT_LT(committed.elapsed(), 4000);
    EXPECT_TRUE(run.received.contains(positionTail("4500", "1 LONG")))
        << run.received.toStdString();
    EXPECT_TRUE(run.end());
  }
}

// The vendor serves its clients and executes its own signals: the signal server and the
// signal-server client in one program, the client asking "Eseguo l'ordine ?" before each order,
// with nobody at the desk. Each window runs in a process of its own, so the client's question
// holds only the client: the server's second change of one commit reaches an outside client
// its `ritardo` (2 s) after the first, while the question stays open.
TEST(WindowProcessesTest, AClientsQuestionHoldsNoSignalOfTheServer) {
  SignalServerRun run;
  QString why;
  const QByteArray rows =
      "\"04\",\"ES\",\"Trend\",\"\",\"1\",\"24.00\",\"01\"\r\n"
      "\"04\",\"NQ\",\"Swing\",\"\",\"1\",\"24.00\",\"02\"\r\n";
  const auto client = [&run](quint16 port) {
    Settings(run.root.path() + QStringLiteral("/settings.ini"))
        .setValue(QString::fromLatin1(setting::kClientServerPort), QString::number(port));
    receivers::TSClientConfigValues v;
    v.listaservers = QStringLiteral("127.0.0.1");
    v.platform = QStringLiteral("Jtrader");
    v.esegui = true;
    v.conferma = true;
    for (int n = 1; n <= 2; ++n) {
      v.rows[n].execute = true;
      v.rows[n].canale = QStringLiteral("0%1").arg(n);
      v.rows[n].simbolotol = QStringLiteral("F%1").arg(n + 1);
      v.rows[n].pezzi = QStringLiteral("1");
    }
    ASSERT_TRUE(writeRecordsAtomically(
        receivers::tsclientConfigRecords(v),
        run.root.file(QStringLiteral("drive_c/vendolin/vendolin_cfg_client.txt"))));
  };
  ASSERT_TRUE(run.start(rows, &why, "\"Jtrader\",\"2\"",
                        {QStringLiteral("TSServer"), QStringLiteral("TSClient")}, client))
      << why.toStdString() << run.received.toStdString();
  XlibDesktop desktop(run.display().display());
  ASSERT_NE(waitForWindow(desktop, QStringLiteral("Client - Ricezione ed esecuzione segnali.")),
            kNoWindow);
  // The client connects to the server: the server's log of accepted clients names two.
  const QString clientsLog =
      run.root.file(QStringLiteral("drive_c/vendolin/vendolin_clientconnessi.txt"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return test::TempDir::read(clientsLog).count('\n') >= 2; }, 30000))
      << test::TempDir::read(clientsLog).toStdString();
  // The client's load is over and its notices, if any, are on the screen.
  QTest::qWait(1000);
  const auto boxes = [&] {
    int n = 0;
    for (const ListedWindow& w : desktop.listWindows()) n += w.title == u"Vendolin" ? 1 : 0;
    return n;
  };
  const int boxesBefore = boxes();

  run.table->inOneCommit([&] {
    run.table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
    run.table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000,
                   QStringLiteral("Short 1"));
  });
  const QByteArray first = positionTail("4500", "1 LONG");
  const QByteArray second = positionTail("17000", "-1 SHORT");
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.received.endsWith(first); }, 30000))
      << run.received.toStdString();
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  // The client asks about the first: its question opens, and nobody answers it.
  bool asked = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        asked = asked || boxes() > boxesBefore;
        return run.received.endsWith(second);
      },
      10000))
      << run.received.toStdString();
  EXPECT_LT(sinceFirst.elapsed(), 5000);
  EXPECT_TRUE(asked || boxes() > boxesBefore);
  EXPECT_GT(boxes(), boxesBefore);  // still asking
  // Nothing was executed: the order waits for the answer.
  EXPECT_FALSE(test::TempDir::read(run.root.file(
                   QStringLiteral("drive_c/vendolin/vendolin_segnali_eseguiti.txt")))
                   .contains("LONG"));
  EXPECT_TRUE(run.end());
}

// "--window TSClient" on a private display as a trader runs it, connected to the test's signal
// server on 127.0.0.1, platform T3: the given rows execute one contract of "R" and the row's
// number through the macro player, a script that writes each start's arguments on a line of
// its own.
class SignalClientRun {
 public:
  bool start(const QList<int>& rows, QString* why) {
    const QString player =
        run.root.write(QStringLiteral("drive_c/vendolin/Meproc.exe"),
                       "#!/bin/sh\nprintf '%s ' \"$@\" >> \"$(dirname \"$0\")/started.txt\"\n"
                       "echo >> \"$(dirname \"$0\")/started.txt\"\n");
    if (!server.listen() ||
        !QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
      *why = QStringLiteral("il server o il programma macro non sono pronti");
      return false;
    }
    Settings(run.root.path() + QStringLiteral("/settings.ini"))
        .setValue(QString::fromLatin1(setting::kClientServerPort), QString::number(server.port()));
    receivers::TSClientConfigValues v;
    v.listaservers = QStringLiteral("127.0.0.1");
    v.platform = QStringLiteral("T3");
    for (const int n : rows) {
      v.rows[n].execute = true;
      v.rows[n].simbolotol = QStringLiteral("R%1").arg(n);
      v.rows[n].pezzi = QStringLiteral("1");
    }
    if (!writeRecordsAtomically(
            receivers::tsclientConfigRecords(v),
            run.root.file(QStringLiteral("drive_c/vendolin/vendolin_cfg_client.txt")))) {
      *why = QStringLiteral("configurazione non scritta");
      return false;
    }
    if (!run.start({QStringLiteral("--window"), QStringLiteral("TSClient")}, why)) return false;
    if (!server.waitForAccepted(1, 30000)) {
      *why = QStringLiteral("il client non si è collegato");
      return false;
    }
    QTest::qWait(1000);  // the greeting handled, the load over
    return true;
  }

  // The macro player's starts, one line each.
  QByteArray started() const {
    return test::TempDir::read(run.root.file(QStringLiteral("drive_c/vendolin/started.txt")));
  }
  int orders() const { return static_cast<int>(started().count('\n')); }
  QByteArray log(const char* name) const {
    return test::TempDir::read(
        run.root.file(QStringLiteral("drive_c/vendolin/") + QString::fromLatin1(name)));
  }
  // Ends the program by SIGTERM: it ends normally.
  void end() {
    run.program.terminate();
    ASSERT_TRUE(run.program.waitForFinished(30000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.exitCode(), 0);
  }

  ProgramOnDisplay run;
  test::LoopbackSignalServer server;
};

// A cut line costs only itself: TradeStation's LONG of row 3 buys; the spreadsheet's line of
// row 2 for -2, its last two characters 3.5 s late, moves nothing and is told in its two
// pieces; the spreadsheet's LONG of row 10, 8 s later, buys.
TEST(WindowOptionTest, ACutLineCostsTheSignalClientOnlyItself) {
  SignalClientRun client;
  QString why;
  ASSERT_TRUE(client.start({2, 3, 10}, &why)) << why.toStdString();
  test::LoopbackSignalServer& server = client.server;

  tsservers::PositionChange row3;
  row3.channel = QStringLiteral("03");
  row3.data = QStringLiteral("2026/12/14");
  row3.posizione = 1;
  row3.word = QStringLiteral("LONG");
  row3.price = QStringLiteral("4500");
  server.send(toCp1252(tsservers::rigaposizione(row3, QStringLiteral("10.30.05"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.orders() == 1; }, 10000));

  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QDate day(2026, 12, 14);
  const QByteArray row2 = toCp1252(
      sources::excelPositionLine(1, QStringLiteral("-2"), day, QTime(10, 30, 10), italian).text);
  ASSERT_TRUE(row2.endsWith("(-2) -2 ")) << row2.toStdString();
  server.send(row2.chopped(2));
  QTest::qWait(3500);
  server.send(row2.last(2));
  QTest::qWait(8000);
  const QByteArray row10 = toCp1252(
      sources::excelPositionLine(9, QStringLiteral("1"), day, QTime(10, 30, 30), italian).text);
  ASSERT_TRUE(row10.startsWith("10 A ") && row10.endsWith("(1) 1 LONG")) << row10.toStdString();
  server.send(row10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.orders() == 2; }, 10000))
      << client.started().toStdString();

  const QList<QByteArray> lines = client.started().split('\n');
  EXPECT_TRUE(lines[0].contains("/VT3:R3 ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("/VT3:R10 ")) << lines[1].toStdString();
  // The cut line is told in its two pieces, in the received-signals log too.
  const QByteArray received = client.log("vendolin_segnali_ricevuti.txt");
  EXPECT_TRUE(received.contains("non eseguito: " + row2.chopped(2) + "\"\r\n"))
      << received.toStdString();
  EXPECT_TRUE(received.contains("non eseguito: 2 \"\r\n")) << received.toStdString();
  EXPECT_FALSE(received.contains(row10)) << received.toStdString();

  client.end();
  EXPECT_EQ(client.orders(), 2);
}

// A real network can join the spreadsheet server's lines in one read: row 4's line for -3 and
// the first byte of row 10's line in one write, the rest of row 10's 0.4 s later. Row 4 sells
// and row 10 buys, each once, and nothing is told as cut short.
TEST(WindowOptionTest, ALineAndTheNextLinesFirstByteInOneWrite) {
  SignalClientRun client;
  QString why;
  ASSERT_TRUE(client.start({4, 10}, &why)) << why.toStdString();

  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QDate day(2026, 12, 14);
  const QByteArray row4 = toCp1252(
      sources::excelPositionLine(3, QStringLiteral("-3"), day, QTime(10, 30, 10), italian).text);
  const QByteArray row10 = toCp1252(
      sources::excelPositionLine(9, QStringLiteral("1"), day, QTime(10, 30, 11), italian).text);
  ASSERT_TRUE(row4.startsWith("04 A ") && row4.endsWith("(-3) -3 ")) << row4.toStdString();
  ASSERT_TRUE(row10.startsWith("10 A ") && row10.endsWith("(1) 1 LONG")) << row10.toStdString();
  client.server.send(row4 + row10.left(1));
  QTest::qWait(400);
  client.server.send(row10.mid(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.orders() == 2; }, 10000))
      << client.started().toStdString();
  QTest::qWait(500);  // nothing more comes of it

  const QList<QByteArray> lines = client.started().split('\n');
  EXPECT_TRUE(lines[0].contains("/VT3:R4 ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("/VT3:R10 ")) << lines[1].toStdString();
  const QByteArray executed = client.log("vendolin_segnali_eseguiti.txt");
  EXPECT_EQ(executed.count(row4), 1) << executed.toStdString();
  EXPECT_EQ(executed.count(row10), 1) << executed.toStdString();
  EXPECT_EQ(client.log("vendolin_segnali_ricevuti.txt"), QByteArray());

  client.end();
  EXPECT_EQ(client.orders(), 2);
}

// Ended by SIGTERM, the program closes its windows as the user would: the provider window's
// temporary folder goes with it, and the program ends normally.
TEST(EndSignalTest, SigtermClosesTheWindowsAndRemovesTheTemporaryFolder) {
  ProgramOnDisplay run;
  run.root.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/nomeutente.txt"),
                 "\"demo@example.com\"\r\n\"demo\"\r\n");
  QString why;
  ASSERT_TRUE(run.start({}, &why)) << why.toStdString();
  QProcess& program = run.program;
  const QString& tmp = run.tmp;

  XlibDesktop desktop(run.server->display());
  // The disclaimer's OK, then Enter in the login window logs in with the remembered
  // credentials and the provider window opens.
  ASSERT_TRUE(
      enterUntil(desktop, QStringLiteral("Vendolin"), QStringLiteral("Vendolin Keria - Ver. 8.3")));
  ASSERT_TRUE(enterUntil(desktop, QStringLiteral("Vendolin Keria - Ver. 8.3"),
                         QStringLiteral("Vendolin 8.3 per KeriaTrader")));
  EXPECT_EQ(programFolders(tmp).size(), 1);

  program.terminate();  // SIGTERM
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(programFolders(tmp), QStringList());
}

// ---- What a closed window handed over ----

// "--window TSClient" on a private display, connected to the test's signal server: row 3
// executes on Strategy Runner's order window "SR ES 03-27" (a stand-in that logs what it
// receives) and mails each executed line to a local SMTP server (`smtp`: one that answers each
// recipient late, or holds its answer to each message). The test may hold the desktop's turn,
// as another window's order would.
class HandedOverRun {
 public:
  static constexpr auto kTitle = "Client - Ricezione ed esecuzione segnali.";

  bool start(const test::LocalServer::SmtpOptions& smtp, QString* why) {
    server_ = test::XServer::start(true, why);
    if (!server_ || !QDir().mkpath(home_.path() + QStringLiteral("/tmp"))) return false;
    platform_ =
        std::make_unique<test::FixtureWindow>(server_->display(), test::srunnerOrderWindowLayout());
    if (!platform_->waitReady()) return fail(why, "la finestra della piattaforma non si è aperta");
    root.write(QStringLiteral("drive_c/vendolin/srunner/coordinate.txt"),
               test::kSRunnerWindowCentres);
    root.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
    smtp_ = test::LocalServer::smtp(mailRecord(), smtp);
    if (!smtp_ || !signalServer.listen()) return fail(why, "i server del test non sono partiti");
    Settings settings(root.file(QStringLiteral("settings.ini")));
    settings.setValue(QString::fromLatin1(setting::kClientServerPort),
                      QString::number(signalServer.port()));
    // A transfer's limit that a window's thread held by a mail would show.
    settings.setValue(QString::fromLatin1(setting::kTransferTimeout), QStringLiteral("10"));
    receivers::TSClientConfigValues v;
    v.listaservers = QStringLiteral("127.0.0.1");
    v.platform = QStringLiteral("Strategy Runner");
    v.esegui = true;
    v.inviamail = true;
    v.emailNotifica = QStringLiteral("dest@example.com");
    v.smtpserver = QStringLiteral("127.0.0.1");
    v.porta = QString::number(smtp_->port());
    v.emailmittente = QStringLiteral("vendolin@example.com");
    for (int k = 1; k <= receivers::kChannelRows; ++k)
      v.rows[k].canale = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
    v.rows[3].execute = true;
    v.rows[3].simbolotol = QStringLiteral("SR ES 03-27");
    v.rows[3].pezzi = QStringLiteral("1");
    if (!writeRecordsAtomically(
            receivers::tsclientConfigRecords(v),
            root.file(QStringLiteral("drive_c/vendolin/vendolin_cfg_client.txt"))))
      return fail(why, "configurazione non scritta");
    program.setProcessEnvironment(displayEnvironment(*server_, home_));
    program.start(QStringLiteral(VENDOLIN_PROGRAM),
                  {QStringLiteral("--root"), root.path(), QStringLiteral("--window"),
                   QStringLiteral("TSClient")});
    if (!program.waitForStarted() || !signalServer.waitForAccepted(1, 30000))
      return fail(why, "il client non si è collegato");
    desktop = std::make_unique<XlibDesktop>(server_->display());
    window = waitForWindow(*desktop, QString::fromLatin1(kTitle));
    return window != kNoWindow || fail(why, "la finestra del client non si è aperta");
  }

  QString mailRecord() const { return home_.file(QStringLiteral("mail.jsonl")); }
  bool mailConnected() const {
    return QFile::exists(mailRecord() + QStringLiteral(".connections"));
  }
  // A message has arrived whole, and the server holds its answer.
  bool mailHeld() const {
    return test::TempDir::read(mailRecord() + QStringLiteral(".connections")).contains("data");
  }
  bool mailArrived() const {
    return test::TempDir::read(mailRecord()).contains("dest@example.com");
  }
  QByteArray executedLog() const {
    return test::TempDir::read(
        root.file(QStringLiteral("drive_c/vendolin/vendolin_segnali_eseguiti.txt")));
  }
  const test::FixtureWindow& platform() const { return *platform_; }

  test::TempDir root;
  test::LoopbackSignalServer signalServer;
  QProcess program;
  std::unique_ptr<XlibDesktop> desktop;
  WindowHandle window = kNoWindow;

 private:
  static bool fail(QString* why, const char* what) {
    *why = QString::fromUtf8(what);
    return false;
  }
  std::unique_ptr<test::XServer> server_;
  test::TempDir home_;
  std::unique_ptr<test::FixtureWindow> platform_;
  std::unique_ptr<test::LocalServer> smtp_;
};

struct HandedOverCase {
  const char* name;
  bool endSignal;  // the program is ended by SIGTERM once the window has closed
};

class HandedOverTest : public ::testing::TestWithParam<HandedOverCase> {};

// A position line while another holds the desktop: the client's order waits for its turn and
// its mail is in the middle of a slow server's answer when the user closes the client. The
// program stays: once the turn is given back the order reaches the platform's window whole and
// is logged, the mail arrives, and then the program ends by itself. Ended by SIGTERM instead,
// it ends at once, naming on the error output the order and the mail it ends without.
TEST_P(HandedOverTest, TheWindowsWorkGoesAfterItCloses) {
  const HandedOverCase& c = GetParam();
  HandedOverRun run;
  QString why;
  test::LocalServer::SmtpOptions slow;
  slow.slowSeconds = 6;
  ASSERT_TRUE(run.start(slow, &why)) << why.toStdString();
  FileTurns other(run.root.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  run.signalServer.send(
      QStringLiteral("03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   1 LONG"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.mailConnected(); }, 30000));
  ASSERT_TRUE(run.desktop->postCloseRequest(run.window));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return run.desktop->findWindow(QString::fromLatin1(HandedOverRun::kTitle)) == kNoWindow;
      },
      10000));
  QTest::qWait(1000);
  EXPECT_EQ(run.program.state(), QProcess::Running);
  EXPECT_TRUE(run.platform().buttons().isEmpty());
  EXPECT_FALSE(run.mailArrived());

  if (c.endSignal) {
    QElapsedTimer ending;
    ending.start();
    run.program.terminate();
    ASSERT_TRUE(run.program.waitForFinished(10000));
    EXPECT_LT(ending.elapsed(), 5000);
    const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
    EXPECT_TRUE(errors.contains(
        "vendolin: non completato per la chiusura del programma: l'ordine per \"SR ES 03-27\" "
        "in attesa del proprio turno\n"))
        << errors.toStdString();
    EXPECT_TRUE(
        errors.contains("vendolin: non completato per la chiusura del programma: "
                        "l'e-mail a dest@example.com (server SMTP 127.0.0.1)\n"))
        << errors.toStdString();
    EXPECT_TRUE(run.platform().buttons().isEmpty());
    EXPECT_TRUE(run.executedLog().isEmpty());
    return;
  }
  other.give(Shared::Desktop);
  ASSERT_TRUE(run.program.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.program.exitCode(), 0);
  EXPECT_EQ(run.platform().buttons(), QStringList({"cancelall", "buy"}));
  EXPECT_EQ(run.platform().fieldText(QStringLiteral("qty")), u"1");
  EXPECT_TRUE(run.executedLog().contains("Canale: 3    03 A 2026/12/14 10.30.05"))
      << run.executedLog().toStdString();
  EXPECT_TRUE(run.mailArrived());
  EXPECT_FALSE(
      QString::fromLocal8Bit(run.program.readAllStandardError()).contains(u"non completato"));
}

INSTANTIATE_TEST_SUITE_P(Runs, HandedOverTest,
                         ::testing::Values(HandedOverCase{"GoesOnceTheTurnComes", false},
                                           HandedOverCase{"AnEndSignalEndsItUndone", true}),
                         test::ByName());

// A mail server that never answers the end of a message holds none of the client's signals:
// the next line's order clicks on the platform's window within a second, as without mail, and
// SIGTERM then ends the program within a second, naming the mails it ends without. (A
// sanitized build checks each process's memory as it ends, and runs slower: it has more time;
// a window held by the mail would take the transfer limit, 10 s, and more.)
TEST(MailHeldTest, AServerThatNeverAnswersTheMessageHoldsNoOrderAndNoEnd) {
  const qint64 withinMs = test::kSanitized ? 5000 : 1000;
  HandedOverRun run;
  QString why;
  test::LocalServer::SmtpOptions holding;
  holding.holdDataSeconds = 600;
  ASSERT_TRUE(run.start(holding, &why)) << why.toStdString();
  run.signalServer.send(
      QStringLiteral("03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   1 LONG"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.platform().buttons().size() >= 2; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.mailHeld(); }, 30000));
  const qsizetype before = run.platform().buttons().size();

  QElapsedTimer line;
  line.start();
  run.signalServer.send(
      QStringLiteral("03 A 2026/12/14 10.31.05   Posizione attuale    (10010)   0 FLAT"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return run.platform().buttons().size() > before; }, 30000));
  EXPECT_LT(line.elapsed(), withinMs);

  QElapsedTimer ending;
  ending.start();
  run.program.terminate();
  ASSERT_TRUE(run.program.waitForFinished(30000));
  EXPECT_LT(ending.elapsed(), withinMs);
  const QString errors = QString::fromLocal8Bit(run.program.readAllStandardError());
  EXPECT_TRUE(errors.contains("vendolin: non completato per la chiusura del programma: "
                              "l'e-mail a dest@example.com (server SMTP 127.0.0.1)\n"))
      << errors.toStdString();
}

}  // namespace
}  // namespace vendolin
