#include "platform/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include "common/drivepaths.h"
#include "common/settings.h"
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
    QString text;
  };
  const Case cases[] = {
      {QStringLiteral("c:\\vendolin_keria\\srunner\\coordinate_minipad.txt"),
       QStringLiteral("Impossibile aprire il file %1: il file non esiste.")
           .arg(dir.path() +
                QStringLiteral("/drive_c/vendolin_keria/srunner/coordinate_minipad.txt"))},
      {QStringLiteral("c:\\Vendolin_Keria\\vendolin_segnali_ricevuti.txt"),
       QStringLiteral("Impossibile aprire il file %1: ").arg(history) +
           noProgram.arg(QStringLiteral("apre questo tipo di file"))},
      {QStringLiteral("http://www.example.com/help/keria/vendolin_keria.htm"),
       QStringLiteral("Impossibile aprire l'indirizzo "
                      "http://www.example.com/help/keria/vendolin_keria.htm: ") +
           noProgram.arg(QStringLiteral("apre gli indirizzi web"))},
      {QStringLiteral("  "),
       QStringLiteral("Impossibile aprire: nessun documento o indirizzo indicato.")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(openFailureText(c.target, paths), c.text) << c.target.toStdString();
}

}  // namespace
}  // namespace vendolin
