// The launcher: its load and news, "Help" and "Aggiorna", the layout with its hidden buttons,
// and its buttons opening windows through the program's table, one window per kind.
#include "entry/client.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/windowtable.h"
#include "common/colours.h"
#include "entry/login.h"
#include "notifications/news.h"
#include "provider/web_keria.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::entry {
namespace {

using test::TempDir;

constexpr auto kWeb = "http://127.0.0.1:9";

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings& s = fake.services->settings;
    s.setValue(QString::fromLatin1(setting::kVendorWebAddress), QString::fromLatin1(kWeb));
    s.setValue(QString::fromLatin1(setting::kVendorContactEmail),
               QStringLiteral("info@example.com"));
    s.setValue(QString::fromLatin1(setting::kVendorContactTelephone), QStringLiteral("02 1234567"));
    s.setValue(QString::fromLatin1(setting::kVendorSiteName), QStringLiteral("Esempio.com"));
    // The signal-server windows listen on a port of the system's choosing.
    s.setValue(QString::fromLatin1(setting::kServerPort), QStringLiteral("0"));
  }
  // News come from a local FTP server serving `site`.
  void serveNews(const QByteArray& content) {
    site.write(QStringLiteral("top/vuq/keria/news.txt"), content);
    ftp = test::serveVendorSite(fake.services->settings, site.path());
    ASSERT_TRUE(ftp);
  }
  // The launcher, opened as the program opens it.
  Client* openClient() { return qobject_cast<Client*>(windows.open(u"Client")); }
  // The shown windows of a kind.
  template <typename Window>
  static int shown() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<Window*>(w) && w->isVisible()) ++n;
    return n;
  }

  TempDir dir;
  TempDir site;
  test::FakeServices fake{dir.path()};
  std::unique_ptr<test::LocalServer> ftp;
  app::WindowTable windows{*fake.services};
};

// The load shows the news' first field, never highlighted, even when they differ from the
// copy on disk; a failed download leaves the box empty.
TEST_F(ClientTest, LoadShowsTheNewsUnhighlighted) {
  dir.write(QStringLiteral("drive_c/vendolin_keria/_vendolin/news.txt"), "\"vecchie notizie\"\r\n");
  serveNews("\"Mercati aperti, buon trading\",\"altro\"\r\n");
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->isVisible());
  EXPECT_EQ(client->Text1->toPlainText(), QStringLiteral("Mercati aperti, buon trading"));
  EXPECT_EQ(ui::backColour(client->Text1), colour::kWindowBackground);
  EXPECT_EQ(client->macroValues.percorso, QStringLiteral("c:\\vendolin_keria\\"));
  EXPECT_FALSE(client->Timer1->isActive());
  EXPECT_EQ(client->Timer1->interval(), 65000);

  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorFtpHost),
                                   QStringLiteral("127.0.0.1:1"));
  client->news();
  EXPECT_EQ(client->Text1->toPlainText(), QString());
  EXPECT_EQ(ui::backColour(client->Text1), colour::kWindowBackground);
}

TEST_F(ClientTest, HelpOpensTheVendorsHelpPageAndAggiornaEndsTheProgram) {
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  client->Command18->click();
  EXPECT_EQ(fake.shell->opened,
            QStringList{QString::fromLatin1(kWeb) + "/help/keria/vendolin_keria.htm"});
  EXPECT_EQ(fake.shell->openedFolders, QStringList{QStringLiteral("C:\\")});
  EXPECT_EQ(fake.shell->quits, 0);

  // The login window's updater (its texts are tested there): started, then the program ends.
  client->Command11->click();
  EXPECT_EQ(fake.dialogs->shown().size(), 1);
  ASSERT_EQ(fake.shell->started.size(), 1);
  EXPECT_TRUE(fake.shell->started[0].commandLine.endsWith(u"vendolin_keria_update.exe"));
  EXPECT_EQ(fake.shell->quits, 1);
}

// The caption, title, button texts and tooltips come from the settings where they name the
// vendor; the hidden controls lie beyond the right edge, out of sight; what shows, shows whole.
TEST_F(ClientTest, LayoutCaptionsAndHiddenControls) {
  Client client(*fake.services, windows);
  client.show();
  EXPECT_EQ(client.windowTitle(),
            QStringLiteral("http://127.0.0.1:9 - info@example.com - 02 1234567"));
  EXPECT_DOUBLE_EQ(client.font().pointSizeF(), 9.75);
  EXPECT_EQ(client.palette().color(QPalette::Window),
            QApplication::palette("QMenu").color(QPalette::Window));
  EXPECT_EQ(client.Text3->text(), QStringLiteral("Vendolin per Keria"));
  EXPECT_TRUE(client.Text3->isReadOnly());
  EXPECT_EQ(ui::backColour(client.Text3), colour::kDesktop);
  EXPECT_EQ(ui::foreColour(client.Text3), (Colour{255, 255, 255}));
  ASSERT_TRUE(ui::ownFont(client.Text3));
  EXPECT_DOUBLE_EQ(ui::ownFont(client.Text3)->pointSizeF(), 13.5);
  EXPECT_EQ(ui::backColour(client.Command13), colour::kLightBlue);
  EXPECT_EQ(ui::backColour(client.Command11), colour::kLightGreen);
  const QString roomTip = QStringLiteral(
      "Attiva la ricezione e l'esecuzione dei segnali operativi provenienti dalla Trading Room "
      "di http://127.0.0.1:9");
  EXPECT_EQ(client.Command13->toolTip(), roomTip);
  EXPECT_EQ(client.Command7->toolTip(), roomTip);
  EXPECT_EQ(client.Command7->text(), QStringLiteral("Ricezione Segnali da Esempio.com"));
  EXPECT_EQ(client.Command18->toolTip(),
            QStringLiteral("La documentazione è disponibile su http://127.0.0.1:9"));
  EXPECT_TRUE(client.Command8->toolTip().endsWith(
      QStringLiteral("sul loro PC. info@example.com - 02 1234567")));
  EXPECT_EQ(client.database->text(),
            QStringLiteral("C:\\Programmi\\Omega Research\\MyWork\\alerts11.mdb"));

  const int rightEdge = client.width();
  const QList<QWidget*> shown = {client.Text3, client.Frame4,    client.Command13, client.Frame7,
                                 client.Text1, client.Command18, client.Command11, client.Line5,
                                 client.Line6, client.Line8,     client.Line9};
  for (QWidget* w : shown) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_TRUE(w->isVisible());
    EXPECT_LE(w->mapTo(&client, QPoint(w->width(), 0)).x(), rightEdge);
  }
  const QList<QWidget*> hidden = {
      client.Frame2,   client.Label1,   client.Command1, client.Command5,  client.Frame3,
      client.Command3, client.Command9, client.Frame1,   client.Command12, client.Command6,
      client.Command7, client.Frame5,   client.Label5,   client.Command4,  client.Frame6,
      client.Command8, client.Label4,   client.Command2, client.Command10, client.Line1,
      client.Line2,    client.database};
  for (QWidget* w : hidden) {
    SCOPED_TRACE(w->objectName().isEmpty() ? w->metaObject()->className()
                                           : w->objectName().toStdString());
    EXPECT_FALSE(w->isVisible());
    EXPECT_GE(w->mapTo(&client, QPoint(0, 0)).x(), rightEdge);
  }
  EXPECT_EQ(test::captionFaults(client), QStringList());
}

TEST_F(ClientTest, CaptionAndContactsTakeOnlyTheSettingsThatAreSet) {
  EXPECT_EQ(launcherCaption(QStringLiteral("http://a.it"), QString(), QStringLiteral("06 1")),
            QStringLiteral("http://a.it - 06 1"));
  EXPECT_EQ(launcherCaption(QString(), QString(), QString()), QStringLiteral("Vendolin per Keria"));
  EXPECT_EQ(contactDetails(QStringLiteral("a@b.it"), QStringLiteral(" ")),
            QStringLiteral("a@b.it"));
}

// The launcher's own macro-player lines.
TEST_F(ClientTest, MacroBuildsTheLaunchersLines) {
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  client->macroValues.tol = QStringLiteral("QuickTrade");
  client->macroValues.contratti = 1;
  const MacroBuild build = client->macro();
  EXPECT_TRUE(build.ready(MacroLine::Buy));
  EXPECT_EQ(client->macroValues.Buy,
            QStringLiteral("c:\\vendolin_keria\\Meproc.exe /MXEc:\\vendolin_keria\\QuickTrade\\"
                           "QTSB.mxe /EN /VN2:1 /VT2:vendolinc"));
  EXPECT_EQ(client->macroValues.DSell,
            QStringLiteral("c:\\vendolin_keria\\Meproc.exe /MXEc:\\vendolin_keria\\QuickTrade\\"
                           "QTSS.mxe /EN /VN2:2 /VT2:vendolinc"));
}

// The buttons the table wires, and the window each opens.
struct ButtonCase {
  const char* button;
  const char* window;
};
constexpr ButtonCase kWiredButtons[] = {
    {"Command13", "Web_keria"},
    {"Command7", "Web"},
    {"Command6", "TSClient"},
    {"Command8", "Invio"},
    {"Command1", "Vendolin3"},
    {"Command5", "TSServer"},
    {"Command4", "Excel"},
    {"Command12", "Pulsantiera"},
    {"Command3", "Form1"},
    {"Command9", "MSServer"},
};

// Each wired button opens its window once; a second press brings the same window forward.
// (The TradeStation windows find their database where the path file names it.)
TEST_F(ClientTest, EachButtonOpensItsWindowOnceAndThenBringsItForward) {
  const QString database = dir.write(QStringLiteral("alerts11.mdb"), QByteArray());
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
            "\"" + database.toUtf8() + "\"\r\n");
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  for (const ButtonCase& c : kWiredButtons) {
    SCOPED_TRACE(c.button);
    const QString name = QString::fromLatin1(c.window);
    QPushButton* button = client->button(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    button->click();
    QWidget* first = windows.window(name);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // A caption may go on with the vendor's contacts, or be them (the position publisher's).
    const QString title = first->windowTitle();
    EXPECT_TRUE(title.startsWith(QString::fromUtf8(app::findWindowRow(name)->caption)) ||
                title == notifications::vendorContactLine(fake.services->settings))
        << title.toStdString();
    first->showMinimized();
    button->click();
    EXPECT_EQ(windows.window(name), first);
    EXPECT_FALSE(first->isMinimized());
  }
  EXPECT_EQ(shown<provider::Web_keria>(), 1);
}

// Every row that names a launcher's button names one the launcher has; the buttons no row names
// yet (and "Invia messaggio") open nothing.
TEST_F(ClientTest, ButtonsNoRowNamesOpenNothing) {
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  QStringList wired;
  for (const app::WindowRow& row : app::windowRows()) {
    if (!row.launcherButton) continue;
    SCOPED_TRACE(row.name);
    EXPECT_NE(client->button(QString::fromLatin1(row.launcherButton)), nullptr);
    wired.append(QString::fromLatin1(row.launcherButton));
  }
  for (const ButtonCase& c : kWiredButtons)
    EXPECT_TRUE(wired.contains(QString::fromLatin1(c.button)));

  const QWidgetList before = QApplication::topLevelWidgets();
  for (QPushButton* b : client->findChildren<QPushButton*>()) {
    if (wired.contains(b->objectName()) || b == client->Command18 || b == client->Command11)
      continue;
    SCOPED_TRACE(b->objectName().toStdString());
    b->click();
    EXPECT_EQ(QApplication::topLevelWidgets(), before);
  }
  EXPECT_EQ(fake.dialogs->shown().size(), 0);
}

// "Accedi " and "Ricezione Segnali" share the one provider window, in either order.
TEST_F(ClientTest, AccediAndRicezioneSegnaliShareOneProviderWindow) {
  for (const bool accediFirst : {true, false}) {
    SCOPED_TRACE(accediFirst ? "Accedi first" : "Ricezione Segnali first");
    Client* client = openClient();
    ASSERT_NE(client, nullptr);
    Login login(*fake.services, windows);
    login.Text1->setText(QStringLiteral("a@b.it"));
    login.Text2->setText(QStringLiteral("pw"));
    if (accediFirst) login.Command1->click();
    client->Command13->click();
    if (!accediFirst) login.Command1->click();
    ASSERT_NE(login.providerWindow(), nullptr);
    EXPECT_EQ(windows.window(u"Web_keria"), login.providerWindow());
    EXPECT_EQ(shown<provider::Web_keria>(), 1);
    delete login.providerWindow();
  }
}

// A second opening of the launcher while its load waits for the news opens no second one.
TEST_F(ClientTest, OpeningAgainDuringTheLoadOpensNoSecondLauncher) {
  serveNews("\"notizie\"\r\n");
  bool asked = false;
  QWidget* during = nullptr;
  QTimer::singleShot(0, [&] {
    asked = true;
    during = windows.open(u"Client");
  });
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(asked);
  EXPECT_EQ(during, nullptr);
  EXPECT_EQ(shown<Client>(), 1);
  EXPECT_EQ(windows.open(u"client"), client);
}

// Closing the launcher closes none of the windows it opened.
TEST_F(ClientTest, ClosingTheLauncherLeavesItsWindowsOpen) {
  Client* client = openClient();
  ASSERT_NE(client, nullptr);
  client->Command7->click();
  QPointer<QWidget> web = windows.window(u"Web");
  ASSERT_FALSE(web.isNull());
  EXPECT_TRUE(client->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(windows.window(u"Client"), nullptr);
  ASSERT_FALSE(web.isNull());
  EXPECT_TRUE(web->isVisible());
}

}  // namespace
}  // namespace vendolin::entry
