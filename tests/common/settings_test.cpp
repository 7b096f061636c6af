#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/lockholder.h"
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
        LineCase{"ALoneCarriageReturnEndsALine", "[vendor]\rweb_address=http://h\rftp_host=f\r",
                 "vendor/web_address", "http://h"},
        LineCase{"TheLastLineOfAKeyCounts", "[vendor]\nftp_host=a\nftp_host=b\n",
                 "vendor/ftp_host", "b"},
        LineCase{"KeysWithoutAGroup", "[General]\nplain=1\n", "plain", "1"},
        // Groups and names as Windows reads them: letter case ignored.
        LineCase{"GroupInCapitals", "[Server]\nallowed_clients=127.0.0.1\n",
                 "server/allowed_clients", "127.0.0.1"},
        LineCase{"NameInCapitals", "[server]\nAllowed_Clients=127.0.0.1\n",
                 "server/allowed_clients", "127.0.0.1"},
        LineCase{"TheLastLineCountsWhateverItsCase",
                 "[VENDOR]\nFTP_HOST=a\n[vendor]\nftp_host=b\n", "vendor/ftp_host", "b"},
        LineCase{"ASecondByteOrderMarkIsNoGroup", "\xEF\xBB\xBF[vendor]\nftp_host=a\n",
                 "vendor/ftp_host", "a"},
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

// --- Changes keep the file as the user wrote it -------------------------------------------

struct EditCase {
  const char* name;
  const char* file;
  const char* key;
  const char* value;
  const char* after;  // the whole file afterwards
};

class SettingsEditTest : public ::testing::TestWithParam<EditCase> {};

// A value set rewrites what follows the "=" of its own line, or adds one line; every other
// byte stays as it was.
TEST_P(SettingsEditTest, OnlyTheLineOfTheKeyChanges) {
  const EditCase& c = GetParam();
  const std::optional<SettingsText> text = SettingsText::parse(QByteArray(c.file));
  ASSERT_TRUE(text);
  // The value as its bytes say (QString::fromUtf8 would drop a byte order mark at its start).
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString value = utf8.decode(QByteArray(c.value));
  const std::optional<QByteArray> after = text->withValue(QString::fromUtf8(c.key), value);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, QByteArray(c.after));
  const std::optional<SettingsText> again = SettingsText::parse(*after);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->value(QString::fromUtf8(c.key)), value);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SettingsEditTest,
    ::testing::Values(
        EditCase{"ValueOfItsOwnLine",
                 "; mine\n[vendor]\n  ftp_user = me  ; not a comment\nftp_password = x\n\n",
                 "vendor/ftp_password", "vsb1:Ab+c/9==",
                 "; mine\n[vendor]\n  ftp_user = me  ; not a comment\nftp_password = "
                 "vsb1:Ab+c/9==\n\n"},
        EditCase{"LetterCaseOfTheFileKept", "[Vendor]\r\nFTP_Password=x\r\n",
                 "vendor/ftp_password", "y", "[Vendor]\r\nFTP_Password=y\r\n"},
        EditCase{"TheLastLineOfTheKey", "[sms]\nsender=a\n# sender=old\nsender=b\n",
                 "sms/sender", " c ", "[sms]\nsender=a\n# sender=old\nsender=\" c \"\n"},
        EditCase{"NewKeyAfterTheLastKeyOfItsGroup",
                 "[provider]\nhost=h\n; the next group\n\n[vendor]\nftp_host=f\n",
                 "provider/ftp_user", "u",
                 "[provider]\nhost=h\nftp_user=u\n; the next group\n\n[vendor]\nftp_host=f\n"},
        EditCase{"NewKeyInTheGroupsLastStretch", "[sms]\na=1\n[vendor]\n[SMS]\n\n",
                 "sms/sender", "s", "[sms]\na=1\n[vendor]\n[SMS]\nsender=s\n\n"},
        EditCase{"NewKeyAfterALastLineWithoutItsEnd", "[sms]\r\nsender=a", "sms/customer_code",
                 "1", "[sms]\r\nsender=a\r\ncustomer_code=1"},
        EditCase{"NewGroupAtTheEnd", "[vendor]\r\nftp_host=f\r\n", "shell/runner", "wine",
                 "[vendor]\r\nftp_host=f\r\n\r\n[shell]\r\nrunner=wine\r\n"},
        EditCase{"NewGroupInAnEmptyFile", "", "shell/runner", "wine", "[shell]\nrunner=wine\n"},
        EditCase{"AValueBeginningWithAByteOrderMark", "[shell]\nrunner=x\n", "shell/runner",
                 "\xEF\xBB\xBFwine", "[shell]\nrunner=\xEF\xBB\xBFwine\n"},
        EditCase{"AGroupHoldingABracketIsKept", "[my]notes]\nx=1\n[vendor]\nftp_host=f\n",
                 "vendor/ftp_host", "g", "[my]notes]\nx=1\n[vendor]\nftp_host=g\n"}),
    test::ByName());

// --- What the reading does not take is told -------------------------------------------------

struct FaultCase {
  const char* name;
  const char* file;
  QStringList texts;  // the faults' texts, "PATH" for the file's path
};

class SettingsFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SettingsFaultTest, EachLineNotReadIsToldWithTheKeyNearestToIt) {
  const FaultCase& c = GetParam();
  const std::optional<SettingsText> text = SettingsText::parse(QByteArray(c.file));
  ASSERT_TRUE(text);
  QStringList texts;
  for (const SettingsLineFault& fault : text->faults(setting::knownKeys()))
    texts.append(settingsFaultText(fault, QStringLiteral("PATH")));
  EXPECT_EQ(texts, c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsFaultTest,
    ::testing::Values(
        FaultCase{"KnownFormsInAnyCase",
                  "; comment\n# old=1\n\n[Server]\nAllowed_Clients=1\n[VENDOR]\nftp_host=\n",
                  {}},
        FaultCase{"AHyphenForAnUnderscore",
                  "[server]\nallowed-clients=127.0.0.1\n",
                  {QStringLiteral("settings.ini: chiave sconosciuta \"server/allowed-clients\" "
                                  "alla riga 2 del file PATH, non letta: forse "
                                  "\"server/allowed_clients\"?")}},
        FaultCase{"AColonForAnEqualsSign",
                  "[server]\nallowed_clients: 127.0.0.1\n",
                  {QStringLiteral("settings.ini: la riga 2 del file PATH non è né un gruppo "
                                  "\"[nome]\" né una chiave \"nome=valore\", e non è letta: "
                                  "forse la chiave \"server/allowed_clients\"?")}},
        FaultCase{"TheKeyOutsideItsGroup",
                  "allowed_clients=127.0.0.1\n[vendor]\nallowed_clients=127.0.0.1\n",
                  {QStringLiteral("settings.ini: chiave sconosciuta \"allowed_clients\" alla "
                                  "riga 1 del file PATH, non letta: forse "
                                  "\"server/allowed_clients\"?"),
                   QStringLiteral("settings.ini: chiave sconosciuta \"vendor/allowed_clients\" "
                                  "alla riga 3 del file PATH, non letta: forse "
                                  "\"server/allowed_clients\"?")}},
        FaultCase{"AGroupMistyped", "[servr]\nlistening_port=1\n",
                  {QStringLiteral("settings.ini: chiave sconosciuta \"servr/listening_port\" "
                                  "alla riga 2 del file PATH, non letta: forse "
                                  "\"server/listening_port\"?")}},
        FaultCase{"AnUnknownGroupWithNothingInIt", "[my]notes]\n; only notes\n[vendor]\n",
                  {QStringLiteral("settings.ini: gruppo sconosciuto \"[my]notes]\" alla riga 1 "
                                  "del file PATH.")}},
        FaultCase{"NothingNearIsNamed", "[vendor]\nzzzzzzzzzzzz=1\n[\n",
                  {QStringLiteral("settings.ini: chiave sconosciuta \"vendor/zzzzzzzzzzzz\" "
                                  "alla riga 2 del file PATH, non letta."),
                   QStringLiteral("settings.ini: la riga 3 del file PATH non è né un gruppo "
                                  "\"[nome]\" né una chiave \"nome=valore\", e non è letta.")}}),
    test::ByName());

// A key the user may have meant but that was not read: a security setting that reads empty is
// then not taken as unset.
TEST(SettingsTest, AKeyMeantButNotReadMayBeMisread) {
  TempDir dir;
  const QString allow = QString::fromLatin1(setting::kServerAllowedClients);
  const struct {
    const char* file;
    bool misread;
  } cases[] = {
      {"[server]\nlistening_port=1\n", false},
      {"[server]\nallowed-clients=127.0.0.1\n", true},
      {"[server]\nallowed_clients: 127.0.0.1\n", true},
      {"allowed_clients=127.0.0.1\n", true},
      {"[servr]\nallowed_clients=127.0.0.1\n", true},
      // Read in its own form too: what it says counts.
      {"[server]\nallowed-clients=10.0.0.0/8\nallowed_clients=127.0.0.1\n", false},
  };
  for (const auto& c : cases) {
    const Settings settings(dir.write(QStringLiteral("settings.ini"), c.file));
    EXPECT_EQ(settings.mayBeMisread(allow), c.misread) << c.file;
    EXPECT_FALSE(settings.mayBeMisread(QString::fromLatin1(setting::kVendorFtpHost))) << c.file;
  }
}

// Problems are told once each through the teller, and those found before anything could tell
// them are told when it can.
class SettingsTellTest : public ::testing::Test {
 protected:
  Settings::Teller teller() {
    return [this](const QString& text, const QString& id) {
      if (!canTell) return false;
      told.append(text);
      ids.append(id);
      return true;
    };
  }
  QStringList ids;      // of the problems told
  QStringList cleared;  // of the problems told that cleared
  TempDir dir;
  QStringList told;
  bool canTell = true;
};

// The settings are read again when the file changes: an edit counts from the next value read.
TEST_F(SettingsTellTest, AnEditIsReadAtTheNextValue) {
  const QString path = dir.write(QStringLiteral("settings.ini"), "[provider]\nhost=\n");
  Settings settings(path);
  settings.setTeller(teller());
  const QString host = QString::fromLatin1(setting::kProviderHost);
  EXPECT_EQ(settings.value(host), QString());
  dir.write(QStringLiteral("settings.ini"), "[provider]\nhost=http://a\n");
  EXPECT_EQ(settings.value(host), QStringLiteral("http://a"));
  // The same size at once: still seen.
  dir.write(QStringLiteral("settings.ini"), "[provider]\nhost=http://b\n");
  EXPECT_EQ(settings.value(host), QStringLiteral("http://b"));
  // A file put in its place, as editors save.
  const QString next = dir.write(QStringLiteral("next.ini"), "[Provider]\nHost=http://c\n");
  ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
            0);
  EXPECT_EQ(settings.value(host), QStringLiteral("http://c"));
  EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
}

// A file that does not read keeps the values of the last good reading, told once; read again
// once it is mended.
TEST_F(SettingsTellTest, AFileThatDoesNotReadKeepsTheLastGoodValuesToldOnce) {
  const QString path = dir.write(QStringLiteral("settings.ini"), "[vendor]\nftp_host=f\n");
  Settings settings(path);
  settings.setTeller(teller());
  const QString key = QString::fromLatin1(setting::kVendorFtpHost);
  EXPECT_EQ(settings.value(key), QStringLiteral("f"));
  dir.write(QStringLiteral("settings.ini"), "[vendor]\nftp_host=Societ\xE0\n");  // Latin-1
  EXPECT_EQ(settings.value(key), QStringLiteral("f"));
  EXPECT_EQ(settings.value(key), QStringLiteral("f"));
  EXPECT_EQ(told, QStringList{QStringLiteral(
                      "settings.ini: il file %1 non si legge (non è scritto in UTF-8 (lo si salvi "
                      "con questa codifica)): restano i valori letti prima.")
                                  .arg(path)});
  // Nothing is written over what the user is writing.
  EXPECT_FALSE(settings.setValue(key, QStringLiteral("g")));
  EXPECT_EQ(TempDir::read(path), QByteArray("[vendor]\nftp_host=Societ\xE0\n"));
  dir.write(QStringLiteral("settings.ini"), "[vendor]\nftp_host=Societ\xC3\xA0\n");
  EXPECT_EQ(settings.value(key), QStringLiteral("Società"));
  EXPECT_TRUE(settings.setValue(key, QStringLiteral("g")));
  EXPECT_EQ(told.size(), 2);
  // Broken again: told again.
  dir.write(QStringLiteral("settings.ini"), QByteArray("[vendor]\nftp_host=\0\n", 20));
  EXPECT_EQ(settings.value(key), QStringLiteral("g"));
  EXPECT_EQ(told.size(), 3);
}

// Unknown keys are told once each, also when the file is read again; those found before the
// teller could tell are told once it can.
TEST_F(SettingsTellTest, UnknownKeysAreToldOnceEach) {
  const QString path = dir.write(QStringLiteral("settings.ini"),
                                 "[server]\nallowed-clients=127.0.0.1\nlistening_port=0\n");
  canTell = false;
  Settings settings(path);
  settings.setTeller(teller(), [this](const QString& id) { cleared.append(id); });
  EXPECT_TRUE(told.isEmpty());
  canTell = true;
  settings.value(QString::fromLatin1(setting::kServerPort));
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("settings.ini: chiave sconosciuta")));
  EXPECT_EQ(settings.toldProblems(), told);
  // A line added above moves it, and another unknown key comes.
  dir.write(QStringLiteral("settings.ini"),
            "; mine\n[server]\nallowed-clients=127.0.0.1\nlistening_port=0\nportt=1\n");
  settings.value(QString::fromLatin1(setting::kServerPort));
  ASSERT_EQ(told.size(), 2);
  EXPECT_TRUE(told[1].contains(QStringLiteral("\"server/portt\"")));
  // Each is named by the file and its fault, never by its line, which moves.
  ASSERT_EQ(ids.size(), 2);
  EXPECT_TRUE(ids[0].startsWith(path + u'|') && ids[0] != ids[1])
      << ids.join(u' ').toStdString();
  EXPECT_TRUE(cleared.isEmpty());
  // Mended: nothing stands, each told is heard of as cleared, and a mistake made again is told
  // again.
  dir.write(QStringLiteral("settings.ini"), "[server]\nlistening_port=0\n");
  settings.value(QString::fromLatin1(setting::kServerPort));
  EXPECT_TRUE(settings.toldProblems().isEmpty());
  EXPECT_EQ(cleared, ids);
  dir.write(QStringLiteral("settings.ini"), "[server]\nportt=0\n");
  settings.value(QString::fromLatin1(setting::kServerPort));
  EXPECT_EQ(told.size(), 3);
}

// --- Writes --------------------------------------------------------------------------------

// Each write says how it went, whatever the write before it did; a failure is told once until
// a write goes again.
TEST_F(SettingsTellTest, EachWriteReportsItsOwnResult) {
  const QString path = dir.file(QStringLiteral("settings.ini"));
  test::FailingRename sync;
  Settings settings(path, {}, sync);
  settings.setTeller(teller());
  const QString key = QString::fromLatin1(setting::kVendorFtpHost);
  sync.fail = true;
  EXPECT_FALSE(settings.setValue(key, QStringLiteral("a")));
  EXPECT_FALSE(settings.setValue(key, QStringLiteral("b")));
  EXPECT_EQ(told, QStringList{QStringLiteral("settings.ini: impossibile scrivere vendor/ftp_host "
                                             "nel file %1: il valore non è salvato.")
                                  .arg(path)});
  EXPECT_EQ(settings.value(key), QString());
  sync.fail = false;
  EXPECT_TRUE(settings.setValue(key, QStringLiteral("c")));
  EXPECT_EQ(settings.value(key), QStringLiteral("c"));
  EXPECT_TRUE(settings.toldProblems().isEmpty());
  sync.fail = true;
  EXPECT_FALSE(settings.setValue(key, QStringLiteral("d")));
  EXPECT_EQ(told.size(), 2);
  EXPECT_EQ(Settings(path).value(key), QStringLiteral("c"));
}

// A write reads the file again: a key another process (another Settings on the file) wrote
// since this one last read it stays, as does every byte but the key's own line.
TEST_F(SettingsTellTest, AWriteKeepsWhatAnotherProcessWroteMeanwhile) {
  const QString path = dir.write(QStringLiteral("settings.ini"),
                                 "# mine\n[vendor]\nftp_host=a\n[sms]\nsender = s \n");
  Settings mine(path);
  Settings other(path);
  const QString host = QString::fromLatin1(setting::kVendorFtpHost);
  const QString sender = QString::fromLatin1(setting::kSmsSender);
  EXPECT_EQ(mine.value(host), QStringLiteral("a"));
  ASSERT_TRUE(other.setValue(sender, QStringLiteral("t")));
  ASSERT_TRUE(mine.setValue(host, QStringLiteral("b")));
  EXPECT_EQ(TempDir::read(path), QByteArray("# mine\n[vendor]\nftp_host=b\n[sms]\nsender = t\n"));
}

// A password is sealed only while its line still holds the value read: a value written since
// (by the user, or sealed by another process) stays.
TEST_F(SettingsTellTest, AReplacementGoesOnlyWhileTheValueIsStillThere) {
  const QString path = dir.write(QStringLiteral("settings.ini"), "[vendor]\nftp_password=clear\n");
  Settings settings(path);
  const QString key = QString::fromLatin1(setting::kVendorFtpPassword);
  EXPECT_EQ(settings.value(key), QStringLiteral("clear"));
  Settings(path).setValue(key, QStringLiteral("typed"));
  EXPECT_FALSE(settings.replaceValue(key, QStringLiteral("clear"), QStringLiteral("sealed")));
  EXPECT_EQ(TempDir::read(path), QByteArray("[vendor]\nftp_password=typed\n"));
  EXPECT_TRUE(settings.replaceValue(key, QStringLiteral("typed"), QStringLiteral("sealed")));
  EXPECT_EQ(TempDir::read(path), QByteArray("[vendor]\nftp_password=sealed\n"));
  EXPECT_TRUE(told.isEmpty());
}

// While another process holds the file's lock too long (stopped), a write fails and says why;
// the file stays as it was, and a write once the lock is free goes.
TEST_F(SettingsTellTest, AWriteWhileAnotherProcessHoldsTheFileFailsAndIsTold) {
  const QString path = dir.write(QStringLiteral("settings.ini"), "[vendor]\nftp_host=a\n");
  SharedFileLocks locks(dir.path(), {300, 50});
  Settings settings(path, locks.locker());
  settings.setTeller(teller());
  test::LockHolder holder;
  ASSERT_TRUE(holder.hold(SharedFileLocks(dir.path()), path));
  const QString key = QString::fromLatin1(setting::kVendorFtpHost);
  EXPECT_FALSE(settings.setValue(key, QStringLiteral("b")));
  EXPECT_EQ(TempDir::read(path), QByteArray("[vendor]\nftp_host=a\n"));
  EXPECT_EQ(told, QStringList{QStringLiteral("settings.ini: impossibile scrivere vendor/ftp_host: "
                                             "il file %1 è in uso da troppo tempo: lo tiene %2; "
                                             "il valore non è salvato.")
                                  .arg(path, holder.holderText())});
  holder.end();
  EXPECT_TRUE(settings.setValue(key, QStringLiteral("b")));
  EXPECT_EQ(settings.value(key), QStringLiteral("b"));
  EXPECT_TRUE(settings.toldProblems().isEmpty());
}

// A settings.ini that is a hard link to a file outside the data root, readable by others: it is
// made private by a copy taking its name, and written the same way; the file outside keeps
// its mode and its bytes.
TEST(SettingsLinkTest, AHardLinkChangesNoFileOutsideTheDataRoot) {
  TempDir root;
  TempDir elsewhere;
  const QString outside = elsewhere.write(QStringLiteral("shared.ini"), "[vendor]\nftp_host=f\n");
  ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
  const QString path = root.file(QStringLiteral("settings.ini"));
  ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);

  Settings settings(path);
  const QString host = QString::fromLatin1(setting::kVendorFtpHost);
  EXPECT_EQ(settings.value(host), QStringLiteral("f"));
  EXPECT_EQ(TempDir::mode(path), 0600);
  EXPECT_TRUE(settings.setValue(host, QStringLiteral("g")));
  EXPECT_EQ(TempDir::read(path), QByteArray("[vendor]\nftp_host=g\n"));
  EXPECT_EQ(TempDir::mode(path), 0600);
  EXPECT_EQ(TempDir::mode(outside), 0644);
  EXPECT_EQ(TempDir::read(outside), QByteArray("[vendor]\nftp_host=f\n"));
}

// --- A settings.ini that is no regular file ------------------------------------------------

struct PlaceCase {
  const char* name;
  // Puts something other than a regular file at `path`; `elsewhere` is a folder outside the
  // data root.
  void (*make)(const QString& path, const QString& elsewhere);
  const char* why;
};

class SettingsPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// Read as the files of other programs are: no link followed, no pipe waited on. The defaults
// are used, the user is told in one line, and nothing is written through it or outside the
// data root.
TEST_P(SettingsPlaceTest, NoRegularFileGivesTheDefaultsToldInOneLine) {
  const PlaceCase& c = GetParam();
  TempDir root;
  TempDir elsewhere;
  const QString target = elsewhere.write(QStringLiteral("target.ini"), "[vendor]\nftp_host=f\n");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
  const QString path = root.file(QStringLiteral("settings.ini"));
  c.make(path, elsewhere.path());
  struct stat before {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

  QStringList told;
  Settings settings(path);
  settings.setTeller([&told](const QString& text, const QString&) {
    told.append(text);
    return true;
  });
  EXPECT_EQ(settings.value(QString::fromLatin1(setting::kVendorFtpHost)), QString());
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0], QStringLiteral("settings.ini: il file %1 non si legge (%2): si usano i "
                                    "valori predefiniti.")
                         .arg(path, QString::fromUtf8(c.why)));
  EXPECT_FALSE(settings.setValue(QString::fromLatin1(setting::kVendorFtpHost),
                                 QStringLiteral("g")));
  EXPECT_TRUE(settings.mayBeMisread(QString::fromLatin1(setting::kServerAllowedClients)));

  struct stat after {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(TempDir::mode(target), 0644);
  EXPECT_EQ(TempDir::read(target), QByteArray("[vendor]\nftp_host=f\n"));
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{QStringLiteral("target.ini")});
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsPlaceTest,
    ::testing::Values(
        PlaceCase{"LinkToAFileElsewhere",
                  [](const QString& path, const QString& elsewhere) {
                    QFile::link(elsewhere + QStringLiteral("/target.ini"), path);
                  },
                  "è un collegamento simbolico, che non viene seguito"},
        PlaceCase{"DanglingLink",
                  [](const QString& path, const QString& elsewhere) {
                    QFile::link(elsewhere + QStringLiteral("/made.ini"), path);
                  },
                  "è un collegamento simbolico, che non viene seguito"},
        PlaceCase{"Pipe",
                  [](const QString& path, const QString&) {
                    ::mkfifo(QFile::encodeName(path).constData(), 0644);
                  },
                  "non è un file normale"},
        PlaceCase{"Folder",
                  [](const QString& path, const QString&) {
                    QDir().mkpath(path);
                    ::chmod(QFile::encodeName(path).constData(), 0755);
                  },
                  "non è un file normale"}),
    test::ByName());

}  // namespace
}  // namespace vendolin
