#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "common/drivepaths.h"
#include "common/settings.h"
#include "platform/curltransfer.h"
#include "platform/services.h"
#include "platform/tcpserver.h"
#include "platform/workbookdde.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/standinopener.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(ShellTest, CommandLineBecomesProgramAndArguments) {
  TempDir dir;
  DrivePaths paths(dir.path());
  const QString line = QStringLiteral("c:\\Vendolin\\mex\\Meproc.exe /MAC:buy /VT3:ES");
  std::optional<StartCommand> plain = startCommandFor(line, paths, QString());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->program, dir.path() + QStringLiteral("/drive_c/Vendolin/mex/Meproc.exe"));
  EXPECT_EQ(plain->arguments, QStringList({"/MAC:buy", "/VT3:ES"}));
  EXPECT_EQ(plain->workingFolder, dir.path() + QStringLiteral("/drive_c/Vendolin/mex"));

  std::optional<StartCommand> wine = startCommandFor(line, paths, QStringLiteral("wine"));
  ASSERT_TRUE(wine);
  EXPECT_EQ(wine->program, QStringLiteral("wine"));
  EXPECT_EQ(wine->arguments, QStringList({plain->program, "/MAC:buy", "/VT3:ES"}));

  // A Linux program is never handed to the runner.
  std::optional<StartCommand> native =
      startCommandFor(QStringLiteral("c:\\tools\\run.sh x"), paths, QStringLiteral("wine"));
  ASSERT_TRUE(native);
  EXPECT_EQ(native->program, dir.path() + QStringLiteral("/drive_c/tools/run.sh"));
  EXPECT_EQ(startCommandFor(QStringLiteral("   "), paths, QString()), std::nullopt);
}

TEST(ShellTest, StartsAProgramWithoutAShell) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  LinuxShell shell(paths, settings);
  const QString script =
      dir.write(QStringLiteral("drive_c/Tools/Record.sh"),
                "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  QFile::setPermissions(script,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // Shell metacharacters reach the program as plain text.
  ASSERT_TRUE(shell.start(QStringLiteral("c:\\tools\\record.sh \"a b\" $(id) ;x"),
                          WindowStyle::MinimizedFocus));
  const QString out = dir.file(QStringLiteral("drive_c/Tools/args.txt"));
  ASSERT_TRUE(TempDir::waitForFile(out));
  QThread::msleep(100);
  EXPECT_EQ(TempDir::read(out), QByteArray("a b|$(id)|;x|"));

  EXPECT_FALSE(shell.start(QStringLiteral("c:\\tools\\missing.exe"), WindowStyle::NormalFocus));
  EXPECT_FALSE(shell.start(QString(), WindowStyle::NormalFocus));
  EXPECT_FALSE(shell.open(QStringLiteral("c:\\no\\such\\document.txt")));
}

// The zombies among this process's children: started programs that ended and were not
// collected.
int zombieChildren() {
  int zombies = 0;
  const QString self = QString::number(::getpid());
  for (const QFileInfo& entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs)) {
    QFile stat(entry.filePath() + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (name) state ppid ...: the name may hold blanks, so read after its closing bracket.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 1 && rest[1] == self.toLatin1() && rest[0] == "Z") ++zombies;
  }
  return zombies;
}

// A started program runs in its own folder and session and outlives the shell that started
// it; once it has ended nothing of it stays behind.
TEST(ShellTest, AStartedProgramIsDetachedAndCollectedWhenItEnds) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  const QString script = dir.write(
      QStringLiteral("drive_c/tools/where.sh"),
      "#!/bin/sh\nsleep 0.3\n"
      "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat) $(pwd)\" > \"$(dirname \"$0\")/where.txt\"\n");
  QFile::setPermissions(script,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const int zombiesBefore = zombieChildren();
  {
    LinuxShell shell(paths, settings);
    ASSERT_TRUE(shell.start(QStringLiteral("c:\\tools\\where.sh"), WindowStyle::MinimizedFocus));
    EXPECT_EQ(shell.runningPrograms(), 1);
  }  // the shell goes; the program goes on
  const QString out = dir.file(QStringLiteral("drive_c/tools/where.txt"));
  ASSERT_TRUE(TempDir::waitForFile(out));
  QThread::msleep(100);
  const QList<QByteArray> where = TempDir::read(out).trimmed().split(' ');
  ASSERT_EQ(where.size(), 3);
  EXPECT_EQ(where[0], where[1]);  // the leader of its own process group
  EXPECT_EQ(QString::fromLocal8Bit(where[2]), dir.file(QStringLiteral("drive_c/tools")));

  LinuxShell shell(paths, settings);
  dir.write(QStringLiteral("drive_c/tools/quick.sh"), "#!/bin/sh\nexit 3\n");
  QFile::setPermissions(dir.file(QStringLiteral("drive_c/tools/quick.sh")),
                        QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(shell.start(QStringLiteral("c:\\tools\\quick.sh"), WindowStyle::NormalFocus));
  EXPECT_TRUE(test::runEventsUntil([&] { return shell.runningPrograms() == 0; }, 10000));
  EXPECT_LE(zombieChildren(), zombiesBefore + 1);  // the first shell's program, not waited for
}

// Whatever starts a program (a command line, an opener, the workbook reader), the program gets
// standard input, output and error and nothing else: not the download's connection to the
// provider, not a signal server's sockets, not a file of ours (a descriptor without
// close-on-exec stands for those a library leaves open).
TEST(ShellTest, AStartedProgramInheritsOnlyStandardInputOutputAndError) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  const QString lister = QStringLiteral(VENDOLIN_LIST_DESCRIPTORS);

  // A download whose connection stays open for the next one.
  TempDir site;
  site.write(QStringLiteral("C_01.txt"), "line\r\n");
  const std::unique_ptr<test::LocalServer> web = test::LocalServer::files(site.path());
  ASSERT_TRUE(web);
  CurlTransfer transfer(settings);
  ASSERT_TRUE(
      transfer.download(web->address() + QStringLiteral("/C_01.txt"), dir.file("C_01.txt")).ok);
  // A signal server's listening socket and a client's connection to it.
  TcpServer::Handlers handlers;
  handlers.accepted = [](const QHostAddress&) { return std::optional<TcpServer::Id>(1); };
  TcpServer server(handlers, 1 << 20);
  ASSERT_TRUE(server.listen(0, 8));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(test::runEventsUntil([&] { return server.size() == 1; }, 10000));
  const int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 3);

  // The system's opener, first on $PATH, is the lister too.
  TempDir bin;
  ASSERT_TRUE(QFile::link(lister, bin.file(QStringLiteral("xdg-open"))));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
  const QString document = dir.write(QStringLiteral("drive_c/doc.txt"), "x");
  const QString workbook = dir.write(QStringLiteral("drive_c/feed.xls"), "not a workbook");
  const QString started = dir.file(QStringLiteral("started"));

  LinuxShell shell(paths, settings);
  ASSERT_TRUE(shell.start(u'"' + lister + QStringLiteral("\" ") + started, WindowStyle::Hidden));
  ASSERT_TRUE(shell.open(QStringLiteral("c:\\doc.txt")));
  EXPECT_EQ(readWorkbookWith(lister, workbook, QLocale::c(), 10000), std::nullopt);
  qputenv("PATH", path);
  ::close(plain);

  for (const QString& listing : {started, document, workbook}) {
    const QString fds = listing + QStringLiteral(".fds");
    ASSERT_TRUE(TempDir::waitForFile(fds)) << fds.toStdString();
    ASSERT_TRUE(test::runEventsUntil([&] { return TempDir::read(fds).endsWith('\n'); }, 10000));
    EXPECT_EQ(TempDir::read(fds), QByteArray("0\n1\n2\n")) << fds.toStdString();
  }
}

// Quitting ends the program: the event loop, and through the hook the program's other window
// processes.
TEST(ShellTest, QuitEndsTheLoopAndTheOtherProcesses) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  int ended = 0;
  LinuxShell shell(paths, settings, [&ended] { ++ended; });
  QTimer::singleShot(0, [&shell] { shell.quit(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(ended, 1);
}

// A program that cannot be started is told as not started, whatever the reason.
TEST(ShellTest, AProgramThatCannotStartIsNotStarted) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  LinuxShell shell(paths, settings);
  dir.write(QStringLiteral("drive_c/tools/plain.sh"), "#!/bin/sh\nexit 0\n");  // not executable
  dir.write(QStringLiteral("drive_c/tools/app.exe"), "MZ");
  struct Case {
    const char* line;
    const char* runner;
  };
  for (const Case& c : {Case{"c:\\tools\\plain.sh", ""}, Case{"c:\\tools\\missing.exe", ""},
                        Case{"c:\\tools\\app.exe", "no-such-runner-anywhere"},
                        Case{"no-such-program-anywhere /x", ""}, Case{"", ""}}) {
    settings.setValue(QString::fromLatin1(setting::kShellRunner), QString::fromUtf8(c.runner));
    EXPECT_FALSE(shell.start(QString::fromUtf8(c.line), WindowStyle::NormalFocus)) << c.line;
  }
  QString why;
  EXPECT_FALSE(spawnProgram(dir.file(QStringLiteral("drive_c/tools/plain.sh")), {}, {}, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(shell.runningPrograms(), 0);
}

// A Windows program goes to the runner of the setting shell/runner, its path mapped.
TEST(ShellTest, TheRunnerStartsWindowsPrograms) {
  TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  const QString runner =
      dir.write(QStringLiteral("runner.sh"),
                "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n");
  QFile::setPermissions(runner,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  settings.setValue(QString::fromLatin1(setting::kShellRunner), runner);
  dir.write(QStringLiteral("drive_c/Meproc.exe"), "MZ");
  LinuxShell shell(paths, settings);
  ASSERT_TRUE(shell.start(QStringLiteral("c:\\meproc.exe /MXEc:\\x.mxe /VN2:1"),
                          WindowStyle::MinimizedFocus));
  const QString out = dir.file(QStringLiteral("ran.txt"));
  ASSERT_TRUE(TempDir::waitForFile(out));
  QThread::msleep(100);
  EXPECT_EQ(QString::fromLocal8Bit(TempDir::read(out)),
            dir.file(QStringLiteral("drive_c/Meproc.exe")) + QStringLiteral("|/MXEc:\\x.mxe|/VN2:1|"));
}

// What could not be opened is told, with the reason the program can know.
TEST(ShellTest, AFailedOpenSaysWhatAndWhy) {
  TempDir dir;
  DrivePaths paths(dir.path());
  const QString history =
      dir.write(QStringLiteral("drive_c/vendolin_keria/vendolin_segnali_ricevuti.txt"), "x\r\n");
  const QString noProgram =
      QStringLiteral("nessun programma del sistema %1 (serve xdg-open, del pacchetto xdg-utils).");
  struct Case {
    QString target;
    std::optional<int> openerStatus;
    QString text;
  };
  const Case cases[] = {
      {QStringLiteral("c:\\vendolin_keria\\srunner\\coordinate_minipad.txt"), std::nullopt,
       QStringLiteral("Impossibile aprire il file c:\\vendolin_keria\\srunner\\coordinate_minipad.txt "
                      "(%1): il file non esiste.")
           .arg(dir.path() +
                QStringLiteral("/drive_c/vendolin_keria/srunner/coordinate_minipad.txt"))},
      {QStringLiteral("c:\\Vendolin_Keria\\vendolin_segnali_ricevuti.txt"), std::nullopt,
       QStringLiteral("Impossibile aprire il file c:\\Vendolin_Keria\\vendolin_segnali_ricevuti.txt "
                      "(%1): ")
               .arg(history) +
           noProgram.arg(QStringLiteral("apre questo tipo di file"))},
      {QStringLiteral("c:\\Vendolin_Keria\\vendolin_segnali_ricevuti.txt"), 4,
       QStringLiteral("Impossibile aprire il file c:\\Vendolin_Keria\\vendolin_segnali_ricevuti.txt "
                      "(%1): nessun programma del sistema apre questo tipo di file (xdg-open è "
                      "terminato con lo stato 4).")
           .arg(history)},
      {QStringLiteral("http://www.example.com/help/keria/vendolin_keria.htm"), std::nullopt,
       QStringLiteral("Impossibile aprire l'indirizzo "
                      "http://www.example.com/help/keria/vendolin_keria.htm: ") +
           noProgram.arg(QStringLiteral("apre gli indirizzi web"))},
      {QStringLiteral("http://www.example.com/help/keria/vendolin_keria.htm"), -1,
       QStringLiteral("Impossibile aprire l'indirizzo "
                      "http://www.example.com/help/keria/vendolin_keria.htm: nessun programma "
                      "del sistema apre gli indirizzi web (xdg-open si è interrotto).")},
      {QStringLiteral("  "), std::nullopt,
       QStringLiteral("Impossibile aprire: nessun documento o indirizzo indicato.")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(openFailureText(c.target, paths, c.openerStatus), c.text) << c.target.toStdString();
}

struct OpenerCase {
  const char* name;
  int status;           // how the stand-in xdg-open ends
  const char* target;   // a document (under the data root) or an address
  const char* argument; // what xdg-open is given; "ROOT" stands for the data root
};

class OpenerTest : public ::testing::TestWithParam<OpenerCase> {};

// A document or page is handed to xdg-open and the window goes on at once; an opener that then
// fails (no program for the file: status 4) is told in a notice, which holds nothing.
TEST_P(OpenerTest, AFailureFoundAfterTheOpenIsToldWithoutHoldingTheWindow) {
  const OpenerCase& c = GetParam();
  TempDir dir;
  dir.write(QStringLiteral("drive_c/vendolin_keria/vendolin_segnalieseguiti.txt"), "x\r\n");
  test::FakeServices fake(dir.path());
  Services& services = *fake.services;
  services.shell = std::make_unique<LinuxShell>(services.paths, services.settings);
  const test::StandInOpener opener(c.status);
  const QString target = QString::fromLatin1(c.target);

  EXPECT_TRUE(openOrTell(services, target));
  // Back before the opener has ended.
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  ASSERT_TRUE(TempDir::waitForFile(opener.argumentFile()));
  if (c.status == 0)
    test::runEventsUntil([] { return false; }, 1500);  // the opener has ended meanwhile
  else
    ASSERT_TRUE(test::runEventsUntil([&] { return !fake.dialogs->shown().isEmpty(); }, 10000));
  EXPECT_EQ(QString::fromUtf8(TempDir::read(opener.argumentFile())),
            QString::fromLatin1(c.argument).replace(QStringLiteral("ROOT"), dir.path()));
  if (c.status == 0) {
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
    return;
  }
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].kind, QStringLiteral("notice"));
  EXPECT_EQ(fake.dialogs->shown()[0].text, openFailureText(target, services.paths, c.status));
  EXPECT_TRUE(fake.dialogs->shown()[0].text.contains(
      QStringLiteral("(xdg-open è terminato con lo stato %1).").arg(c.status)));
}

INSTANTIATE_TEST_SUITE_P(
    Openers, OpenerTest,
    ::testing::Values(
        OpenerCase{"DocumentOpened", 0, "c:\\vendolin_keria\\vendolin_segnalieseguiti.txt",
                   "ROOT/drive_c/vendolin_keria/vendolin_segnalieseguiti.txt"},
        OpenerCase{"DocumentWithoutProgram", 4,
                   "c:\\vendolin_keria\\vendolin_segnalieseguiti.txt",
                   "ROOT/drive_c/vendolin_keria/vendolin_segnalieseguiti.txt"},
        OpenerCase{"PageWithoutBrowser", 3, "http://www.example.com/help/a b.htm",
                   "http://www.example.com/help/a%20b.htm"}),
    test::ByName());

// Without xdg-open nothing starts: told at once, in the message box of the press.
TEST(ShellTest, NoOpenerIsToldAtOnce) {
  TempDir dir;
  dir.write(QStringLiteral("drive_c/vendolin_keria/vendolin_segnalieseguiti.txt"), "x\r\n");
  test::FakeServices fake(dir.path());
  Services& services = *fake.services;
  services.shell = std::make_unique<LinuxShell>(services.paths, services.settings);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(dir.path()));
  const QString target = QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt");
  EXPECT_FALSE(openOrTell(services, target));
  qputenv("PATH", path);
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].kind, QStringLiteral("message"));
  EXPECT_EQ(fake.dialogs->shown()[0].text, openFailureText(target, services.paths));
}

}  // namespace
}  // namespace vendolin
