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

// A password typed in clear is sealed in its own line: the comments, blank lines, a
// commented-out key and the groups in the user's order stay byte for byte (a group holding "]"
// too, which once kept every rewrite from being made).
TEST(SecretBoxTest, SealingRewritesThePasswordsLineOnly) {
  TempDir dir;
  const QByteArray before =
      "; settings of the desk PC\r\n"
      "\r\n"
      "[Server]\r\n"
      "listening_port = 1001\r\n"
      "\r\n"
      "[my]notes]\r\n"
      "; ask Marco\r\n"
      "[vendor]\r\n"
      "; ftp_password=the old one\r\n"
      "ftp_user = me\r\n"
      "FTP_Password = typed in clear\r\n"
      "\r\n"
      "[provider]\r\n"
      "host=http://h\r\n";
  const QString path = dir.write(QStringLiteral("settings.ini"), before);
  test::FakeServices fake(dir.path());
  Services& s = *fake.services;
  const QString key = QString::fromLatin1(setting::kVendorFtpPassword);
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  const QString sealed = s.settings.value(key);
  ASSERT_TRUE(SecretBox::hasProtectedForm(sealed)) << sealed.toStdString();
  QByteArray expected = before;
  expected.replace("FTP_Password = typed in clear", "FTP_Password = " + sealed.toUtf8());
  EXPECT_EQ(TempDir::read(path), expected);
  EXPECT_EQ(TempDir::mode(path), 0600);
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
}

// A seal that cannot be written is told once, on every window's board and in a notice; a
// window that opens later is shown it too; the next write that goes clears it.
TEST(SecretBoxTest, ASealThatCannotBeWrittenIsToldOnceOnTheBoards) {
  TempDir dir;
  test::FakeServices fake(dir.path());
  Services& s = *fake.services;
  const QString key = QString::fromLatin1(setting::kVendorFtpPassword);
  ASSERT_TRUE(s.settings.setValue(key, QStringLiteral("typed in clear")));
  QStringList board;
  QObject window;
  s.addSettingsBoard(&window, [&board](const QString& line) { board.append(line); });
  test::FailingRename sync;
  sync.fail = true;
  s.settings.setFileSync(sync);

  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  const QString text = QStringLiteral("settings.ini: impossibile scrivere vendor/ftp_password nel "
                                      "file %1: il valore non è salvato.")
                           .arg(s.settings.filePath());
  EXPECT_EQ(board, QStringList{QStringLiteral("10.00.00  ") + text});
  EXPECT_EQ(fake.dialogs->notices(), QStringList{text});
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  QStringList later;
  QObject other;
  s.addSettingsBoard(&other, [&later](const QString& line) { later.append(line); });
  EXPECT_EQ(later, board);

  sync.fail = false;
  EXPECT_EQ(s.secretSetting(key), QStringLiteral("typed in clear"));
  EXPECT_TRUE(SecretBox::hasProtectedForm(s.settings.value(key)));
  EXPECT_TRUE(s.settings.toldProblems().isEmpty());
  EXPECT_EQ(later.size(), 1);
  s.settings.setFileSync(systemFileSync());
}

}  // namespace
}  // namespace vendolin
