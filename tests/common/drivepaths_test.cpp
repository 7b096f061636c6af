#include "common/drivepaths.h"
#include "common/ownership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/paramnames.h"
#include "support/tempdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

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

// A folder's names are kept between looks for a file that is not there, and listed anew once
// the folder changed: a file made since in other letters is found at the next look, whether
// the folder had been left alone long before the first look or changed just before it.
TEST(DrivePathsTest, AFileMadeInOtherLettersAfterALookIsFoundAtTheNext) {
  for (const bool settled : {true, false}) {
    TempDir dir;
    dir.write(QStringLiteral("drive_c/Vendolin/other.txt"), "");
    const QString folder = dir.path() + QStringLiteral("/drive_c/Vendolin");
    if (settled) {
      const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0), 0);
    }
    DrivePaths paths(dir.path());
    const QString windows = QStringLiteral("c:\\vendolin\\words.txt");
    EXPECT_EQ(paths.toLocal(windows), folder + QStringLiteral("/words.txt")) << settled;
    EXPECT_EQ(paths.toLocal(windows), folder + QStringLiteral("/words.txt")) << settled;
    dir.write(QStringLiteral("drive_c/Vendolin/WORDS.TXT"), "");
    EXPECT_EQ(paths.toLocal(windows), folder + QStringLiteral("/WORDS.TXT")) << settled;
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/WORDS.TXT")));
    EXPECT_EQ(paths.toLocal(windows), folder + QStringLiteral("/words.txt")) << settled;
  }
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

// What a data root, the folders above it and its turns folder are before the start.
struct DataRootCase {
  const char* name;
  int parentMode;  // of the folder that holds the data root
  bool parentOfAnotherUser;
  int rootMode;  // 0: no data root yet
  bool rootOfAnotherUser;
  bool rootIsAnotherUsersLink;  // the data root a link, another user's, to a folder of ours
  int turnsMode;                // 0: no turns folder
  bool turnsOfAnotherUser;
  const char* fault;  // {P} the parent folder, {R} the data root; empty when none
  gid_t group = 0;    // the folders' group: 0 the user's own, as made, else that group
};

class DataRootTest : public ::testing::TestWithParam<DataRootCase> {};

// A group other users are in: "nogroup", whose number no user's own group has.
constexpr gid_t kSharedGroup = 65534;


// A data root another user owns or can write in, under a folder another user can change, or
// whose turns folder is another user's or open to others, is refused with the reason in one
// line; sticky folders others write in (/tmp) are fine. A data root made anew is the user's
// alone, whatever the umask.
TEST_P(DataRootTest, OnlyADataRootOfTheUsersAloneIsUsed) {
  const DataRootCase& c = GetParam();
  if ((c.parentOfAnotherUser || c.rootOfAnotherUser || c.rootIsAnotherUsersLink ||
       c.turnsOfAnotherUser || c.group != 0) &&
      ::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user or group";
  if (((c.parentMode | c.rootMode | c.turnsMode) & S_IWGRP) != 0 && c.group == 0 &&
      !test::ownGroupIsPrivate())
    GTEST_SKIP() << "the user's group is not the user's alone on this system";
  TempDir dir;
  const QString parent = dir.path() + QStringLiteral("/parent");
  const QString root = parent + QStringLiteral("/vendolin");
  const auto own = [&c](const QString& path, int mode, bool another) {
    const QByteArray p = QFile::encodeName(path);
    return ::chmod(p.constData(), mode) == 0 &&
           (!another || ::lchown(p.constData(), 65534, 65534) == 0) &&
           (c.group == 0 || ::lchown(p.constData(), static_cast<uid_t>(-1), c.group) == 0);
  };
  ASSERT_TRUE(QDir().mkpath(parent));
  if (c.rootIsAnotherUsersLink) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/mine")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/mine"), root));
    ASSERT_EQ(::lchown(QFile::encodeName(root).constData(), 65534, 65534), 0);
  } else if (c.rootMode != 0) {
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(own(root, c.rootMode, c.rootOfAnotherUser));
  }
  if (c.turnsMode != 0) {
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/.turns")));
    ASSERT_TRUE(own(root + QStringLiteral("/.turns"), c.turnsMode, c.turnsOfAnotherUser));
  }
  ASSERT_TRUE(own(parent, c.parentMode, c.parentOfAnotherUser));
  const test::ScopedUmask umask(002);

  const std::optional<QString> fault = DrivePaths::dataRootFault(root);
  if (*c.fault == '\0') {
    EXPECT_EQ(fault, std::nullopt);
    if (c.rootMode == 0 && !c.rootIsAnotherUsersLink) {
      EXPECT_EQ(TempDir::mode(root), 0700);
    }
    return;
  }
  ASSERT_TRUE(fault);
  EXPECT_EQ(*fault, QString::fromUtf8(c.fault)
                        .replace(QStringLiteral("{R}"), root)
                        .replace(QStringLiteral("{P}"), parent));
  // Nothing was tried in a folder that was refused.
  if (c.rootMode != 0) {
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              c.turnsMode != 0 ? QStringList({".turns"}) : QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DataRootTest,
    ::testing::Values(
        DataRootCase{"NewRoot", 0700, false, 0, false, false, 0, false, ""},
        DataRootCase{"OwnRoot", 0755, false, 0700, false, false, 0700, false, ""},
        DataRootCase{"UnderASharedStickyFolder", 01777, false, 0755, false, false, 0, false, ""},
        DataRootCase{"UnderAFolderOthersCanWriteIn", 0777, false, 0700, false, false, 0, false,
                     "la cartella {P}, che contiene la cartella dei dati, è scrivibile da altri "
                     "utenti (permessi 0777)"},
        DataRootCase{"UnderAnotherUsersFolder", 0755, true, 0700, false, false, 0, false,
                     "la cartella {P}, che contiene la cartella dei dati, appartiene a un altro "
                     "utente (nobody)"},
        DataRootCase{"RootOthersCanWriteIn", 0755, false, 0757, false, false, 0, false,
                     "la cartella dei dati {R} è scrivibile da altri utenti (permessi 0757)"},
        // Debian's user-private groups (umask 002): a group of the user alone is the user.
        DataRootCase{"RootWritableByTheUsersPrivateGroup", 0755, false, 0775, false, false, 0,
                     false, ""},
        DataRootCase{"TurnsWritableByTheUsersPrivateGroup", 0755, false, 0775, false, false,
                     0775, false, ""},
        DataRootCase{"UnderAFolderWritableByTheUsersPrivateGroup", 0775, false, 0700, false,
                     false, 0, false, ""},
        DataRootCase{"RootWritableByASharedGroup", 0755, false, 0775, false, false, 0, false,
                     "la cartella dei dati {R} è scrivibile da altri utenti (permessi 0775)",
                     kSharedGroup},
        DataRootCase{"UnderAFolderWritableByASharedGroup", 0775, false, 0700, false, false, 0,
                     false,
                     "la cartella {P}, che contiene la cartella dei dati, è scrivibile da altri "
                     "utenti (permessi 0775)",
                     kSharedGroup},
        DataRootCase{"StickyRootOthersCanWriteIn", 0755, false, 01777, false, false, 0, false,
                     "la cartella dei dati {R} è scrivibile da altri utenti (permessi 1777)"},
        DataRootCase{"RootOfAnotherUser", 01777, false, 0700, true, false, 0, false,
                     "la cartella dei dati {R} appartiene a un altro utente (nobody)"},
        DataRootCase{"RootAnotherUsersLink", 01777, false, 0, false, true, 0, false,
                     "il collegamento alla cartella dei dati {R} appartiene a un altro utente "
                     "(nobody)"},
        DataRootCase{"TurnsOthersCanWriteIn", 0755, false, 0700, false, false, 0777, false,
                     "la cartella dei turni {R}/.turns è scrivibile da altri utenti (permessi "
                     "0777)"},
        DataRootCase{"TurnsOfAnotherUser", 0755, false, 0700, false, false, 0700, true,
                     "la cartella dei turni {R}/.turns appartiene a un altro utente (nobody)"}),
    test::ByName());

// Whether a group that may write in a folder is the program's user's alone, by the system's
// lists of users and groups: every user whose primary group it is, and every member it lists,
// is that user (anna, 1000), whoever owns the folder (a folder of root's in the user's private
// group too) and whatever the group is named.
struct PrivateGroupCase {
  const char* name;
  GroupEntry group;
  QList<UserEntry> users;
  bool isPrivate;
};

class PrivateGroupTest : public ::testing::TestWithParam<PrivateGroupCase> {};

TEST_P(PrivateGroupTest, OnlyAGroupOfTheUserAloneIsTheUsers) {
  const PrivateGroupCase& c = GetParam();
  EXPECT_EQ(groupOfUserAlone(1000, c.group, c.users), c.isPrivate);
}

const UserEntry kAnna{QStringLiteral("anna"), 1000, 1000};
const UserEntry kBruno{QStringLiteral("bruno"), 1001, 1001};

INSTANTIATE_TEST_SUITE_P(
    Groups, PrivateGroupTest,
    ::testing::Values(
        PrivateGroupCase{"TheOwnersAlone", {QStringLiteral("anna"), 1000, {}}, {kAnna, kBruno},
                         true},
        PrivateGroupCase{"TheOwnerListedAsMember",
                         {QStringLiteral("anna"), 1000, {QStringLiteral("anna")}},
                         {kAnna, kBruno},
                         true},
        PrivateGroupCase{"AnotherMember",
                         {QStringLiteral("anna"), 1000, {QStringLiteral("bruno")}},
                         {kAnna, kBruno},
                         false},
        PrivateGroupCase{"AnotherUsersPrimaryGroupToo",
                         {QStringLiteral("anna"), 1000, {}},
                         {kAnna, UserEntry{QStringLiteral("carla"), 1002, 1000}},
                         false},
        PrivateGroupCase{"AGroupOfNobody", {QStringLiteral("users"), 100, {}}, {kAnna, kBruno},
                         false},
        PrivateGroupCase{"TheUsersPrimaryGroupOfAnotherName",
                         {QStringLiteral("staff"), 1000, {}},
                         {kAnna, kBruno},
                         true},
        PrivateGroupCase{"AnotherGroupOfTheUserAlone",
                         {QStringLiteral("trading"), 50, {QStringLiteral("anna")}},
                         {kAnna, kBruno},
                         true},
        PrivateGroupCase{"AnotherGroupOfTwo",
                         {QStringLiteral("trading"), 50, {QStringLiteral("anna"),
                                                          QStringLiteral("bruno")}},
                         {kAnna, kBruno},
                         false},
        PrivateGroupCase{"AnotherUsersPrivateGroup", {QStringLiteral("bruno"), 1001, {}},
                         {kAnna, kBruno},
                         false},
        PrivateGroupCase{"TheUserNotListed", {QStringLiteral("anna"), 1000, {}}, {kBruno},
                         false}),
    test::ByName());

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
