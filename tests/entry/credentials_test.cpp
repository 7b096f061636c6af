#include "entry/credentials.h"

#include <gtest/gtest.h>

#include "platform/secretbox.h"
#include "support/tempdir.h"

namespace vendolin::entry {
namespace {

using test::TempDir;

TEST(CredentialsTest, EmailAloneOrWithAProtectedPassword) {
  TempDir dir;
  SodiumSecretBox box(dir.file(QStringLiteral("k.key")));
  const QString path = dir.file(QStringLiteral("nomeutente.txt"));
  // Made new, the file is the user's alone, whatever other new files get.
  const test::ScopedUmask umask(022);

  ASSERT_EQ(
      writeCredentials(path, QStringLiteral("io@example.com"), QStringLiteral("  pw, \"x"), box),
      CredentialsWrite::Written);
  EXPECT_EQ(TempDir::mode(path), 0600);
  const QByteArray bytes = TempDir::read(path);
  EXPECT_TRUE(bytes.startsWith("\"io@example.com\"\r\n\""));
  EXPECT_FALSE(bytes.contains("pw, "));  // a text base64 can never hold
  EXPECT_EQ(bytes.count("\r\n"), 2);
  Credentials c = readCredentials(path, box);
  EXPECT_EQ(c.email, QStringLiteral("io@example.com"));
  EXPECT_EQ(c.password, QStringLiteral("  pw, \"x"));

  ASSERT_EQ(writeCredentials(path, QStringLiteral("io@example.com"), std::nullopt, box),
            CredentialsWrite::Written);
  EXPECT_EQ(TempDir::read(path), QByteArray("\"io@example.com\"\r\n"));
  c = readCredentials(path, box);
  EXPECT_EQ(c.password, QString());
}

TEST(CredentialsTest, MissingFileAndClearPassword) {
  TempDir dir;
  SodiumSecretBox box(dir.file(QStringLiteral("k.key")));
  const Credentials none = readCredentials(dir.file(QStringLiteral("missing.txt")), box);
  EXPECT_EQ(none.email, QString());
  EXPECT_EQ(none.password, QString());
  const Credentials clear =
      readCredentials(dir.write(QStringLiteral("n.txt"), "\"a@b.it\"\r\n\"in chiaro\"\r\n"), box);
  EXPECT_EQ(clear.password, QStringLiteral("in chiaro"));
}

TEST(CredentialsTest, NoKeyMeansNoStoredPassword) {
  TempDir dir;
  SodiumSecretBox broken(dir.write(QStringLiteral("bad.key"), "short"));
  const QString path = dir.file(QStringLiteral("nomeutente.txt"));
  EXPECT_EQ(writeCredentials(path, QStringLiteral("a@b.it"), QStringLiteral("secret"), broken),
            CredentialsWrite::WrittenWithoutPassword);
  EXPECT_EQ(TempDir::read(path), QByteArray("\"a@b.it\"\r\n"));
  EXPECT_EQ(writeCredentials(dir.file(QStringLiteral("no/folder.txt")), QStringLiteral("a"),
                             std::nullopt, broken),
            CredentialsWrite::Failed);
}

}  // namespace
}  // namespace vendolin::entry
