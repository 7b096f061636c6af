// Reading the head of a file another program leaves: regular files only, never a link
// followed or a pipe waited on.
#include "common/regularfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "common/systemerror.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(RegularFileTest, ARegularFileGivesItsFirstBytesSizeAndTime) {
  TempDir dir;
  const QString path = dir.write(QStringLiteral("ts1.txt"), "SBLong on Stop 21345\r\n");
  const RegularFileRead read = readRegularFileHead(path, 6);
  ASSERT_TRUE(read.head) << read.reason.toStdString();
  EXPECT_EQ(read.head->bytes, QByteArray("SBLong"));
  EXPECT_EQ(read.head->size, 22);
  EXPECT_EQ(read.head->modified, QFileInfo(path).lastModified());
  const RegularFileRead whole = readRegularFileHead(path, 100);
  ASSERT_TRUE(whole.head);
  EXPECT_EQ(whole.head->bytes, QByteArray("SBLong on Stop 21345\r\n"));
  EXPECT_EQ(readRegularFileHead(dir.write(QStringLiteral("empty"), ""), 10).head->bytes,
            QByteArray());
}

// None of these is read, and none makes the read wait.
TEST(RegularFileTest, LinksPipesFoldersAndDevicesAreNotRead) {
  TempDir dir;
  const QString target = dir.write(QStringLiteral("target.txt"), "SB\r\n");
  const QString pipe = dir.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const struct {
    QString path;
    const char* reason;
  } cases[] = {
      {dir.file(QStringLiteral("passwd")), "collegamento simbolico"},
      {dir.file(QStringLiteral("local")), "collegamento simbolico"},
      {dir.file(QStringLiteral("topipe")), "collegamento simbolico"},
      {pipe, "non è un file normale"},
      {dir.path(), "non è un file normale"},
      {QStringLiteral("/dev/zero"), "non è un file normale"},
      {dir.file(QStringLiteral("missing")), ""},
  };
  ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), cases[0].path));
  ASSERT_TRUE(QFile::link(target, cases[1].path));
  ASSERT_TRUE(QFile::link(pipe, cases[2].path));
  for (const auto& c : cases) {
    QElapsedTimer took;
    took.start();
    const RegularFileRead read = readRegularFileHead(c.path, 52);
    EXPECT_LT(took.elapsed(), 1000) << c.path.toStdString();
    EXPECT_FALSE(read.head) << c.path.toStdString();
    EXPECT_FALSE(read.reason.isEmpty()) << c.path.toStdString();
    EXPECT_TRUE(read.reason.contains(QString::fromUtf8(c.reason)))
        << c.path.toStdString() << ": " << read.reason.toStdString();
    // Only a file that is not there is missing (a link to one that is not is a link).
    EXPECT_EQ(read.missing, c.path.endsWith(u"missing")) << c.path.toStdString();
  }
}

// The causes a user can act on are told in Italian; any other in the system's own words.
TEST(SystemErrorTextTest, TellsWhatAUserCanActOnInItalian) {
  const std::pair<int, const char*> cases[] = {
      {EACCES, "permesso negato"},          {EPERM, "permesso negato"},
      {EROFS, "file system in sola lettura"}, {ENOSPC, "spazio esaurito"},
      {EDQUOT, "spazio esaurito"},          {ENOENT, "non esiste"}};
  for (const auto& [error, text] : cases) EXPECT_EQ(systemErrorText(error), QString::fromUtf8(text));
  EXPECT_FALSE(systemErrorText(EIO).isEmpty());
}

}  // namespace
}  // namespace vendolin
