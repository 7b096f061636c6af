#include "common/drivepaths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(DrivePathsTest, MapsUnderDriveCAsSpelledWhenNew) {
  TempDir dir;
  DrivePaths paths(dir.path());
  EXPECT_EQ(paths.toLocal(QStringLiteral("c:\\vendolin_keria\\_vendolin\\news.txt")),
            dir.path() + QStringLiteral("/drive_c/vendolin_keria/_vendolin/news.txt"));
  EXPECT_EQ(paths.toLocal(QStringLiteral("D:/data/x.txt")),
            dir.path() + QStringLiteral("/drive_d/data/x.txt"));
}

TEST(DrivePathsTest, MatchesExistingComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.write(QStringLiteral("drive_c/Vendolin/JTrader/coordinate.txt"), "1,2");
  DrivePaths paths(dir.path());
  const QString expected = dir.path() + QStringLiteral("/drive_c/Vendolin/JTrader/coordinate.txt");
  for (const char* spelled :
       {"c:\\vendolin\\jtrader\\coordinate.txt", "C:\\VENDOLIN\\JTRADER\\COORDINATE.TXT",
        "c:\\Vendolin\\jtrader\\Coordinate.txt"}) {
    EXPECT_EQ(paths.toLocal(QString::fromLatin1(spelled)), expected) << spelled;
  }
  // A new file in an existing folder takes the folder's spelling and its own.
  EXPECT_EQ(paths.toLocal(QStringLiteral("c:\\vendolin\\New_File.txt")),
            dir.path() + QStringLiteral("/drive_c/Vendolin/New_File.txt"));
}

TEST(DrivePathsTest, RelativePathsAndDotsStayInsideTheDrive) {
  TempDir dir;
  DrivePaths paths(dir.path());
  EXPECT_EQ(paths.toLocal(QStringLiteral("servers.txt"), QStringLiteral("c:\\vendolin\\")),
            dir.path() + QStringLiteral("/drive_c/vendolin/servers.txt"));
  EXPECT_EQ(paths.toLocal(QStringLiteral("c:\\..\\..\\etc\\passwd")),
            dir.path() + QStringLiteral("/drive_c/etc/passwd"));
  EXPECT_EQ(paths.toLocal(QStringLiteral("c:\\a\\.\\b\\..\\c.txt")),
            dir.path() + QStringLiteral("/drive_c/a/c.txt"));
}

TEST(DrivePathsTest, ForWritingCreatesTheFolders) {
  TempDir dir;
  DrivePaths paths(dir.path());
  const QString local =
      paths.forWriting(QStringLiteral("c:\\vendolin_keria\\_vendolin\\nomeutente.txt"));
  EXPECT_TRUE(QFileInfo(QFileInfo(local).absolutePath()).isDir());
  EXPECT_FALSE(QFileInfo::exists(local));
}

// A message names a Windows path with the file of this computer it maps to.
TEST(DrivePathsTest, AShownPathNamesTheLocalFileToo) {
  TempDir dir;
  dir.write(QStringLiteral("drive_c/Vendolin/numeri.txt"), "");
  DrivePaths paths(dir.path());
  EXPECT_EQ(paths.shownPath(QStringLiteral("c:\\vendolin\\numeri.txt")),
            QStringLiteral("c:\\vendolin\\numeri.txt (") + dir.path() +
                QStringLiteral("/drive_c/Vendolin/numeri.txt)"));
  EXPECT_EQ(paths.shownPath(QStringLiteral("servers.txt"), QStringLiteral("c:\\vendolin\\")),
            QStringLiteral("servers.txt (") + dir.path() +
                QStringLiteral("/drive_c/Vendolin/servers.txt)"));
}

// A data root that is missing is made, with the folders above it; the file it is tried with
// does not stay. One that cannot be made says so with the folder's whole path.
TEST(DrivePathsTest, ADataRootIsMadeAndTriedBeforeUse) {
  TempDir dir;
  const QString root = dir.path() + QStringLiteral("/a/b/vendolin");
  EXPECT_EQ(DrivePaths::dataRootFault(dir.path() + QStringLiteral("/a/./b/../b/vendolin")),
            std::nullopt);
  EXPECT_TRUE(QFileInfo(root).isDir());
  EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_EQ(DrivePaths::dataRootFault(root), std::nullopt);  // there already

  dir.write(QStringLiteral("file"), "x");
  EXPECT_EQ(DrivePaths::dataRootFault(dir.file(QStringLiteral("file"))),
            QStringLiteral("impossibile creare la cartella dei dati %1 (nel percorso c'è un file "
                           "al posto di una cartella)")
                .arg(dir.file(QStringLiteral("file"))));
}

TEST(DrivePathsTest, DataRootFromArgumentsThenEnvironment) {
  qputenv("VENDOLIN_ROOT", "/tmp/from-env");
  EXPECT_EQ(DrivePaths::resolveDataRoot(
                {QStringLiteral("prog"), QStringLiteral("--root"), QStringLiteral("/tmp/r1")}),
            QStringLiteral("/tmp/r1"));
  EXPECT_EQ(DrivePaths::resolveDataRoot({QStringLiteral("prog"), QStringLiteral("--root=/tmp/r2")}),
            QStringLiteral("/tmp/r2"));
  EXPECT_EQ(DrivePaths::resolveDataRoot({QStringLiteral("prog")}), QStringLiteral("/tmp/from-env"));
  qunsetenv("VENDOLIN_ROOT");
  qputenv("XDG_DATA_HOME", "/tmp/xdg");
  EXPECT_EQ(DrivePaths::resolveDataRoot({QStringLiteral("prog")}),
            QStringLiteral("/tmp/xdg/vendolin"));
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DrivePaths::resolveDataRoot({QStringLiteral("prog")}),
            QDir::homePath() + QStringLiteral("/.local/share/vendolin"));
}

// A folder variable that holds a relative path would put the program's files under the
// folder it was started from: it is dropped, and the defaults apply. Absolute ones stay.
TEST(DrivePathsTest, RelativeFolderVariablesAreDropped) {
  const QByteArray tmpdir = qgetenv("TMPDIR");
  struct Restore {
    QByteArray tmpdir;
    ~Restore() {
      if (tmpdir.isEmpty())
        qunsetenv("TMPDIR");
      else
        qputenv("TMPDIR", tmpdir);
    }
  } restore{tmpdir};
  qunsetenv("VENDOLIN_ROOT");
  qputenv("XDG_DATA_HOME", "data");
  qputenv("TMPDIR", "./tmp");
  qputenv("XDG_CONFIG_HOME", "/tmp/config");
  DrivePaths::dropRelativeFolderVariables();
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
  EXPECT_FALSE(qEnvironmentVariableIsSet("TMPDIR"));
  EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), QStringLiteral("/tmp/config"));
  EXPECT_EQ(DrivePaths::resolveDataRoot({QStringLiteral("prog")}),
            QDir::homePath() + QStringLiteral("/.local/share/vendolin"));
  EXPECT_EQ(QDir::tempPath(), QStringLiteral("/tmp"));
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vendolin
