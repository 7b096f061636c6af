#include "platform/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include "common/drivepaths.h"
#include "common/settings.h"
#include "platform/services.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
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
