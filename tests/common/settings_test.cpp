#include "common/settings.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace vendolin {
namespace {

using test::TempDir;

TEST(SettingsTest, NewFileIsPrivateAndListsEveryKeyEmpty) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("root/settings.ini"));
  {
    Settings s(path);
    EXPECT_EQ(s.value(QString::fromLatin1(setting::kProviderHost)), QString());
    EXPECT_EQ(s.value(QStringLiteral("no/such_key")), QString());
  }
  EXPECT_EQ(TempDir::mode(path), 0600);
  const QByteArray content = TempDir::read(path);
  for (const QString& key : setting::knownKeys()) {
    EXPECT_TRUE(content.contains(key.section(u'/', 1).toLatin1())) << key.toStdString();
  }
}

TEST(SettingsTest, ValuesPersistAndTheFileStaysPrivate) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("settings.ini"));
  {
    Settings s(path);
    ASSERT_TRUE(s.setValue(QString::fromLatin1(setting::kProviderHost),
                           QStringLiteral("http://127.0.0.1:8080")));
  }
  Settings again(path);
  EXPECT_EQ(again.value(QString::fromLatin1(setting::kProviderHost)),
            QStringLiteral("http://127.0.0.1:8080"));
  EXPECT_EQ(TempDir::mode(path), 0600);
  EXPECT_TRUE(setting::isSecret(QString::fromLatin1(setting::kVendorFtpPassword)));
  EXPECT_FALSE(setting::isSecret(QString::fromLatin1(setting::kVendorFtpUser)));
}

}  // namespace
}  // namespace vendolin
