#include "common/settings.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include "support/paramnames.h"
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

// A settings.ini as a user writes it by hand, and the value one key must give.
struct LineCase {
  const char* name;
  const char* file;
  const char* key;
  const char* value;
};

class SettingsLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsLineTest, ReadsTheValueAsWritten) {
  const LineCase& c = GetParam();
  TempDir dir;
  const QString path = dir.write(QStringLiteral("settings.ini"), QByteArray(c.file));
  const Settings settings(path);
  EXPECT_EQ(settings.value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsLineTest,
    ::testing::Values(
        // The README's own forms, copied as they stand.
        LineCase{"AllowListOfTheReadme",
                 "[server]\nallowed_clients=192.168.1.20, 10.0.0.0/8, fd00::/8\n",
                 "server/allowed_clients", "192.168.1.20, 10.0.0.0/8, fd00::/8"},
        LineCase{"OdbcStringWithSemicolon",
                 "[alerts]\nodbc_connection=DRIVER={SQLite3};Database=%1\n",
                 "alerts/odbc_connection", "DRIVER={SQLite3};Database=%1"},
        LineCase{"OdbcStringInQuotes",
                 "[alerts]\nodbc_connection=\"DRIVER={SQLite3};Database=%1\"\n",
                 "alerts/odbc_connection", "DRIVER={SQLite3};Database=%1"},
        LineCase{"BlanksAroundNameAndValue", "[vendor]\n  ftp_host   =   ftp.example.com  \n",
                 "vendor/ftp_host", "ftp.example.com"},
        LineCase{"BlanksInsideQuotesStay", "[sms]\nsender=\"  Vendolin  \"\n", "sms/sender",
                 "  Vendolin  "},
        LineCase{"OnlyOnePairOfQuotesGoes", "[sms]\nsender=\"\"quoted\"\"\n", "sms/sender",
                 "\"quoted\""},
        LineCase{"AQuoteInsideStays", "[vendor]\nftp_password=pa\"ss\n", "vendor/ftp_password",
                 "pa\"ss"},
        LineCase{"NoEscapesAreRead", "[vendor]\nftp_password=\"pa\\\"ss\\\\\"\n",
                 "vendor/ftp_password", "pa\\\"ss\\\\"},
        LineCase{"BackslashesStay", "[shell]\nrunner=C:\\wine\\bin\\wine.exe\n", "shell/runner",
                 "C:\\wine\\bin\\wine.exe"},
        LineCase{"ASemicolonIsNoComment", "[vendor]\ntop_folder=vuq ; old\n",
                 "vendor/top_folder", "vuq ; old"},
        LineCase{"AnEqualsSignInTheValue", "[vendor]\nweb_address=http://h/a?x=1&y=2\n",
                 "vendor/web_address", "http://h/a?x=1&y=2"},
        LineCase{"CommentLinesAreSkipped",
                 "; vendor's site\n[vendor]\n# old=1\nweb_address=http://h\n",
                 "vendor/web_address", "http://h"},
        LineCase{"WindowsLineEnds", "[vendor]\r\nweb_address=http://h\r\nftp_host=f\r\n",
                 "vendor/web_address", "http://h"},
        LineCase{"TheLastLineOfAKeyCounts", "[vendor]\nftp_host=a\nftp_host=b\n",
                 "vendor/ftp_host", "b"},
        LineCase{"KeysWithoutAGroup", "[General]\nplain=1\n", "plain", "1"},
        LineCase{"UTF8", "[sms]\nsender=Società €\n", "sms/sender", "Società €"},
        // What the program itself has written: the empty keys of a new file and a password
        // in its protected form, which holds "=", "+" and "/".
        LineCase{"AnEmptyKey", "[alerts]\nodbc_connection=\n", "alerts/odbc_connection", ""},
        LineCase{"AProtectedPassword", "[vendor]\nftp_password=\"vsb1:Ab+c/9==\"\n",
                 "vendor/ftp_password", "vsb1:Ab+c/9=="}),
    test::ByName());

// What earlier versions wrote through Qt's own INI format reads the same: the program wrote
// only the empty keys of a new file and passwords in their protected form.
TEST(SettingsTest, WhatEarlierVersionsWroteReadsTheSame) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("settings.ini"));
  const QString sealed = QStringLiteral("vsb1:q83vEjRWeJASNFZ4kBI0VniQEjRWeJASNFZ4kA+/Zg==");
  {
    QSettings old(path, QSettings::IniFormat);
    for (const QString& key : setting::knownKeys()) old.setValue(key, QString());
    old.setValue(QString::fromLatin1(setting::kVendorFtpPassword), sealed);
  }
  const Settings settings(path);
  EXPECT_EQ(settings.value(QString::fromLatin1(setting::kVendorFtpPassword)), sealed);
  for (const QString& key : setting::knownKeys()) {
    if (key == QString::fromLatin1(setting::kVendorFtpPassword)) continue;
    EXPECT_EQ(settings.value(key), QString()) << key.toStdString();
  }
}

// A value written by the program reads back as itself, and the line shows it as written.
TEST(SettingsTest, WrittenValuesReadBackAndShowAsWritten) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("settings.ini"));
  const struct {
    const char* key;
    QString value;
    QByteArray line;
  } cases[] = {
      {setting::kServerAllowedClients, QStringLiteral("192.168.1.20, 10.0.0.0/8"),
       "allowed_clients=192.168.1.20, 10.0.0.0/8\n"},
      {setting::kAlertsOdbcConnection, QStringLiteral("DRIVER={SQLite3};Database=%1"),
       "odbc_connection=DRIVER={SQLite3};Database=%1\n"},
      {setting::kSmsSender, QStringLiteral(" padded "), "sender=\" padded \"\n"},
      {setting::kVendorFtpUser, QStringLiteral("\"quoted\""), "ftp_user=\"\"quoted\"\"\n"},
      {setting::kShellRunner, QStringLiteral("C:\\a\\\"b\""), "runner=C:\\a\\\"b\"\n"},
  };
  {
    Settings s(path);
    for (const auto& c : cases)
      ASSERT_TRUE(s.setValue(QString::fromLatin1(c.key), c.value)) << c.key;
  }
  const QByteArray file = TempDir::read(path);
  const Settings again(path);
  for (const auto& c : cases) {
    EXPECT_EQ(again.value(QString::fromLatin1(c.key)), c.value) << c.key;
    EXPECT_TRUE(file.contains(c.line)) << c.line.toStdString() << "\n" << file.toStdString();
  }
}

TEST(SettingsTest, AValueThatCannotStandOnALineIsRefusedAndTheFileKept) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("settings.ini"));
  Settings s(path);
  ASSERT_TRUE(s.setValue(QString::fromLatin1(setting::kVendorFtpHost), QStringLiteral("ftp.h")));
  EXPECT_FALSE(s.setValue(QString::fromLatin1(setting::kSmsSender), QStringLiteral("a\nb=c")));
  EXPECT_FALSE(s.setValue(QString::fromLatin1(setting::kSmsSender), QStringLiteral("a\rb")));
  const Settings again(path);
  EXPECT_EQ(again.value(QString::fromLatin1(setting::kVendorFtpHost)), QStringLiteral("ftp.h"));
  EXPECT_EQ(again.value(QString::fromLatin1(setting::kSmsSender)), QString());
  EXPECT_EQ(again.value(QStringLiteral("General/b")), QString());
}

}  // namespace
}  // namespace vendolin
