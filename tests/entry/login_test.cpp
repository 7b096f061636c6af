#include "entry/login.h"

#include <QFile>
#include <QTest>

#include "entry/credentials.h"

#include <gtest/gtest.h>

#include "app/windowtable.h"
#include "common/colours.h"
#include "provider/web_keria.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::entry {
namespace {

using test::LocalServer;
using test::TempDir;

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings& s = fake.services->settings;
    s.setValue(QString::fromLatin1(setting::kVendorContactEmail),
               QStringLiteral("info@example.com"));
    s.setValue(QString::fromLatin1(setting::kVendorWebAddress),
               QStringLiteral("http://127.0.0.1:9"));
  }
  // News come from a local FTP server serving `site`.
  void serveNews(const QByteArray& content) {
    site.write(QStringLiteral("top/vuq/keria/news.txt"), content);
    if (!ftp) {
      ftp = test::serveVendorSite(fake.services->settings, site.path());
      ASSERT_TRUE(ftp);
    }
  }
  QString credentialsFile() const {
    return fake.services->paths.toLocal(QString::fromLatin1(kCredentialsPath));
  }
  QString localNews() const { return fake.services->paths.toLocal(QString::fromLatin1(notifications::kNewsPath)); }

  TempDir dir;
  TempDir site;
  test::FakeServices fake{dir.path()};
  app::WindowTable windows{*fake.services};
  std::unique_ptr<LocalServer> ftp;
};

TEST_F(LoginTest, LoadShowsTheDisclaimerThenTheRememberedCredentials) {
  dir.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/nomeutente.txt"),
            "\"io@example.com\"\r\n");
  Login login(*fake.services, windows);
  login.Form_Load();
  ASSERT_FALSE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().front().text.startsWith(
      QStringLiteral("Il software viene fornito così com'è.")));
  EXPECT_TRUE(
      fake.dialogs->shown().front().text.endsWith(QStringLiteral("scrivere a info@example.com")));
  EXPECT_EQ(login.Text1->text(), QStringLiteral("io@example.com"));
  EXPECT_EQ(login.Text2->text(), QString());
  EXPECT_FALSE(login.Check1->isChecked());
  EXPECT_EQ(fake.services->nomeutente, QStringLiteral("io@example.com"));
  EXPECT_TRUE(login.Timer1->isActive());
  EXPECT_EQ(login.Timer1->interval(), 60000);
}

// Closed, the login window downloads no more news unseen; shown again, it goes on.
TEST_F(LoginTest, AClosedLoginWindowStopsItsNewsTimer) {
  Login login(*fake.services, windows);
  login.Form_Load();
  login.show();
  ASSERT_TRUE(login.Timer1->isActive());
  EXPECT_TRUE(login.close());
  EXPECT_FALSE(login.isVisible());
  EXPECT_FALSE(login.Timer1->isActive());
  login.show();
  EXPECT_TRUE(login.Timer1->isActive());
}

// The e-mail is remembered as a text of a record: the box takes no double quote and no line
// break.
TEST_F(LoginTest, TheEmailBoxHoldsWhatTheCredentialsRecordCanHold) {
  Login login(*fake.services, windows);
  login.Text1->setText(QStringLiteral("io\"@example.com\r\n"));
  EXPECT_EQ(login.Text1->text(), QStringLiteral("io@example.com"));
  login.Text2->setText(QStringLiteral("pa\"ss"));  // kept protected: any character goes
  EXPECT_EQ(login.Text2->text(), QStringLiteral("pa\"ss"));
  login.Command1->click();
  EXPECT_EQ(readCredentials(credentialsFile(), *fake.services->secrets).email,
            QStringLiteral("io@example.com"));
}

TEST_F(LoginTest, AccediRemembersThePasswordOnlyWhenAsked) {
  Login login(*fake.services, windows);
  login.Text1->setText(QStringLiteral("io@example.com"));
  login.Text2->setText(QStringLiteral("   "));  // blanks count as a password
  EXPECT_EQ(login.Text2->displayText(), QStringLiteral("***"));
  login.Check1->setChecked(true);
  login.Command1->click();
  const QByteArray withPassword = TempDir::read(credentialsFile());
  EXPECT_EQ(withPassword.count("\r\n"), 2);
  EXPECT_FALSE(withPassword.contains("\"   \""));
  ASSERT_NE(login.providerWindow(), nullptr);

  Login again(*fake.services, windows);
  again.Form_Load();
  EXPECT_EQ(again.Text2->text(), QStringLiteral("   "));
  EXPECT_TRUE(again.Check1->isChecked());

  again.Check1->setChecked(false);
  again.Command1->click();
  EXPECT_EQ(TempDir::read(credentialsFile()), QByteArray("\"io@example.com\"\r\n"));
  delete login.providerWindow();
  delete again.providerWindow();
}

TEST_F(LoginTest, APasswordStoredInClearIsUsedAndProtectedAtTheNextAccedi) {
  dir.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/nomeutente.txt"),
            "\"a@b.it\"\r\n\"vecchia\"\r\n");
  Login login(*fake.services, windows);
  login.Form_Load();
  EXPECT_EQ(login.Text2->text(), QStringLiteral("vecchia"));
  EXPECT_TRUE(login.Check1->isChecked());
  login.Command1->click();
  EXPECT_FALSE(TempDir::read(credentialsFile()).contains("vecchia"));
  delete login.providerWindow();
}

TEST_F(LoginTest, AccediNeedsBothTextsAndOpensOneProviderWindow) {
  Login login(*fake.services, windows);
  login.Text1->setText(QStringLiteral("a@b.it"));
  login.Command1->click();
  EXPECT_EQ(login.providerWindow(), nullptr);
  EXPECT_EQ(fake.services->nomeutente, QStringLiteral("a@b.it"));
  EXPECT_FALSE(QFile::exists(credentialsFile()));

  login.Text2->setText(QStringLiteral("pw"));
  login.Command1->click();
  auto* first = qobject_cast<provider::Web_keria*>(login.providerWindow());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->Timer1->isActive());
  login.Command1->click();
  EXPECT_EQ(login.providerWindow(), first);
  delete first;
  EXPECT_EQ(login.providerWindow(), nullptr);
}

TEST_F(LoginTest, APasswordThatCannotBeProtectedIsNotKeptAndTheUserIsTold) {
  fake.services->secrets =
      std::make_unique<SodiumSecretBox>(dir.write(QStringLiteral("bad.key"), "short"));
  Login login(*fake.services, windows);
  login.Text1->setText(QStringLiteral("a@b.it"));
  login.Text2->setText(QStringLiteral("segreta"));
  login.Check1->setChecked(true);
  login.Command1->click();
  EXPECT_EQ(TempDir::read(credentialsFile()), QByteArray("\"a@b.it\"\r\n"));
  ASSERT_FALSE(fake.dialogs->shown().isEmpty());
  EXPECT_EQ(
      fake.dialogs->shown().back().text,
      QStringLiteral("Impossibile proteggere la password: la password non è stata memorizzata."));
  EXPECT_NE(login.providerWindow(), nullptr);
  delete login.providerWindow();
}

TEST_F(LoginTest, CancellaForgetsTheCredentials) {
  dir.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/nomeutente.txt"), "\"a@b.it\"\r\n");
  Login login(*fake.services, windows);
  login.Form_Load();
  login.Check1->setChecked(true);
  login.Command4->click();
  EXPECT_EQ(login.Text1->text(), QString());
  EXPECT_FALSE(QFile::exists(credentialsFile()));
  EXPECT_TRUE(login.Check1->isChecked());
  EXPECT_EQ(fake.services->nomeutente, QStringLiteral("a@b.it"));
  login.Command4->click();  // no file: no error
}

TEST_F(LoginTest, NewsFirstFieldAndHighlightOnlyOnChange) {
  serveNews("\"Mercati aperti, buon trading\"\r\n");
  Login login(*fake.services, windows);
  login.Form_Load();
  EXPECT_EQ(login.Text3->toPlainText(), QStringLiteral("Mercati aperti, buon trading"));
  EXPECT_EQ(ui::backColour(login.Text3), colour::kLightRed);  // first start: no local copy

  login.Command5->click();  // "Aggiorna messaggi" clears the highlight
  EXPECT_EQ(ui::backColour(login.Text3), colour::kWindowBackground);
  login.news();  // same news: the colour stays
  EXPECT_EQ(ui::backColour(login.Text3), colour::kWindowBackground);

  serveNews("Chiusura anticipata, domani\r\n");
  login.news();
  EXPECT_EQ(login.Text3->toPlainText(), QStringLiteral("Chiusura anticipata"));
  EXPECT_EQ(ui::backColour(login.Text3), colour::kLightRed);
  login.news();
  EXPECT_EQ(ui::backColour(login.Text3), colour::kLightRed);  // kept until "Aggiorna messaggi"
}

TEST_F(LoginTest, FailedNewsDownloadEmptiesAndHighlights) {
  dir.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/news.txt"), "\"vecchie notizie\"\r\n");
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorFtpHost),
                                   QStringLiteral("127.0.0.1:1"));
  Login login(*fake.services, windows);
  login.news();
  EXPECT_EQ(login.Text3->toPlainText(), QString());
  EXPECT_EQ(ui::backColour(login.Text3), colour::kLightRed);
  EXPECT_FALSE(QFile::exists(localNews()));
}

TEST_F(LoginTest, PasswordReminder) {
  Login login(*fake.services, windows);
  login.Command3->click();
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(
      fake.dialogs->shown().back().text,
      QStringLiteral("Inserisci l'email con cui ti sei registrato nel campo e-mail soprastante "));

  TempDir pages;
  pages.write(QStringLiteral("cgi-bin/get_password.asp"), "ok");
  std::unique_ptr<LocalServer> web = LocalServer::files(pages.path());
  ASSERT_TRUE(web);
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress), web->address());
  login.Text1->setText(QStringLiteral("a b&c@x.it"));
  login.Command3->click();
  EXPECT_EQ(fake.dialogs->shown().back().text,
            QStringLiteral("La password ti è stata inviata per e-mail all'indirizzo: a b&c@x.it"));

  // A request that does not get through is never reported as sent.
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress),
                                   QStringLiteral("http://127.0.0.1:1"));
  login.Command3->click();
  EXPECT_TRUE(fake.dialogs->shown().back().text.startsWith(
      QStringLiteral("Richiesta della password non riuscita")));
}

TEST_F(LoginTest, PagesAndUpdater) {
  Login login(*fake.services, windows);
  login.Command2->click();
  login.Command18->click();
  EXPECT_EQ(fake.shell->opened, QStringList({"http://127.0.0.1:9/update.asp",
                                             "http://127.0.0.1:9/help/keria/vendolin_keria.htm"}));
  login.Command11->click();
  EXPECT_EQ(fake.dialogs->shown().back().text,
            QStringLiteral("Aggiornamento Software - Disattivare il firewall (se attivo) e permere "
                           "OK per proseguire."));
  ASSERT_EQ(fake.shell->started.size(), 1);
  EXPECT_EQ(fake.shell->started[0].commandLine,
            QStringLiteral("c:\\vendolin_keria\\_vendolin\\vendolin_keria_update.exe"));
  EXPECT_EQ(fake.shell->started[0].style, WindowStyle::MinimizedFocus);
  EXPECT_EQ(fake.shell->quits, 1);
}

TEST_F(LoginTest, APageThatCannotBeOpenedIsTold) {
  Login login(*fake.services, windows);
  fake.shell->succeed = false;
  login.Command18->click();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{
                openFailureText(QStringLiteral("http://127.0.0.1:9/help/keria/vendolin_keria.htm"),
                                fake.services->paths)});
  // Without the vendor's web address there is no page to open: the setting is named.
  fake.dialogs->clear();
  fake.shell->opened.clear();
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorWebAddress), QString());
  login.Command2->click();
  EXPECT_TRUE(fake.shell->opened.isEmpty());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Indirizzo web del fornitore non impostato: indicarlo alla "
                                       "voce vendor/web_address del file ") +
                        fake.services->settings.filePath()});
}

TEST_F(LoginTest, EnterInTheCredentialBoxesLogsIn) {
  for (const bool inPassword : {true, false}) {
    SCOPED_TRACE(inPassword ? "password box" : "e-mail box");
    Login login(*fake.services, windows);
    EXPECT_TRUE(login.Command1->isDefault());
    login.Text1->setText(QStringLiteral("io@example.com"));
    login.Text2->setText(QStringLiteral("segreta"));
    QTest::keyClick(inPassword ? login.Text2 : login.Text1, Qt::Key_Return);
    ASSERT_NE(login.providerWindow(), nullptr);
    EXPECT_EQ(fake.services->nomeutente, QStringLiteral("io@example.com"));
    login.providerWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // With a box empty, Enter does what "Accedi " does: nothing.
  Login login(*fake.services, windows);
  login.Text1->setText(QStringLiteral("io@example.com"));
  QTest::keyClick(login.Text2, Qt::Key_Enter);
  EXPECT_EQ(login.providerWindow(), nullptr);
}

TEST_F(LoginTest, EveryCaptionShowsWholeAtTheWindowsFont) {
  Login login(*fake.services, windows);
  EXPECT_EQ(test::captionFaults(login), QStringList());
  // The news highlighted, as a changed news text leaves them.
  ui::setBackColour(login.Text3, colour::kLightRed);
  EXPECT_EQ(test::captionFaults(login), QStringList());
}

}  // namespace
}  // namespace vendolin::entry
