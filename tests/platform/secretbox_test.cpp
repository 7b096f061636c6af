#include "platform/secretbox.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "platform/services.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(SecretBoxTest, RoundTripWithAPrivateKeyFile) {
  TempDir dir;
  const QString keyFile = dir.file(QStringLiteral("cfg/vendolin/secret.key"));
  SodiumSecretBox box(keyFile);
  for (const QString& secret :
       {QStringLiteral("s3cret"), QStringLiteral("   "), QStringLiteral("pàss,\"x\""), QString()}) {
    const std::optional<QString> sealed = box.protect(secret);
    ASSERT_TRUE(sealed);
    EXPECT_NE(*sealed, secret);
    EXPECT_FALSE(sealed->contains(u'"'));  // fits a quoted record field
    EXPECT_FALSE(sealed->contains(u','));
    EXPECT_TRUE(box.isProtected(*sealed));
    EXPECT_EQ(box.unprotect(*sealed), secret);
  }
  EXPECT_NE(box.protect(QStringLiteral("a")), box.protect(QStringLiteral("a")));  // fresh nonce
  EXPECT_EQ(TempDir::mode(keyFile), 0600);
  EXPECT_EQ(TempDir::mode(QFileInfo(keyFile).absolutePath()), 0700);
}

TEST(SecretBoxTest, ClearTextAndForeignValuesComeBackUnchanged) {
  TempDir dir;
  SodiumSecretBox mine(dir.file(QStringLiteral("mine.key")));
  SodiumSecretBox other(dir.file(QStringLiteral("other.key")));
  const QString sealedByOther = *other.protect(QStringLiteral("secret"));
  for (const QString& text : {QStringLiteral("plain password"), QStringLiteral("vsb1:not base64!"),
                              QStringLiteral("vsb1:AAAA"), sealedByOther}) {
    EXPECT_EQ(mine.unprotect(text), text);
    EXPECT_FALSE(mine.isProtected(text));
  }
}

TEST(SecretBoxTest, ADamagedKeyFileIsNeverReplaced) {
  TempDir dir;
  const QString keyFile = dir.write(QStringLiteral("bad.key"), "short");
  SodiumSecretBox box(keyFile);
  EXPECT_EQ(box.protect(QStringLiteral("x")), std::nullopt);
  EXPECT_EQ(TempDir::read(keyFile), QByteArray("short"));
}

TEST(SecretBoxTest, SecretSettingIsSealedAfterItsFirstUse) {
  TempDir dir;
  test::FakeServices fake(dir.path());
  Services& s = *fake.services;
  const QString key = QString::fromLatin1(setting::kVendorFtpPassword);
  s.settings.setValue(key, QStringLiteral("typed in clear"));
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  EXPECT_NE(s.settings.value(key), QStringLiteral("typed in clear"));
  EXPECT_FALSE(TempDir::read(s.settings.filePath()).contains("typed in clear"));
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  // A sealed value this user's key cannot open is kept as it is.
  s.settings.setValue(key, QStringLiteral("vsb1:AAAA"));
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("vsb1:AAAA"));
  EXPECT_EQ(s.settings.value(key), QStringLiteral("vsb1:AAAA"));
}

}  // namespace
}  // namespace vendolin
