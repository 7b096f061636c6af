// The signal-server client window: its controls and load, the configuration with its protected
// password, the server list from a local FTP server, the first connection, the platform
// handler, the manual buttons, the e-mail and the Strategy Runner position feed.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/curlmailer.h"
#include "platform/workbookdde.h"
#include "receivers/manualbuttons.h"
#include "support/captions.h"
#include "support/eventwait.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/workbooks.h"
#include "tsclientfixture.h"

namespace vendolin::receivers {
namespace {

using test::TSClientFixture;
using vendolin::test::LocalServer;
using vendolin::test::runEventsUntil;
using vendolin::test::ScriptedDialogs;
using vendolin::test::TempDir;

const QString kPlatformList[] = {"FXRefco",         "GlobalFX", "Jtrader",      "Jtrainer",
                                 "QuickTrade",      "RealTick", "PowerDesk",    "SellaExtreme",
                                 "Strategy Runner", "T3",       "Visualtrader", "Tol_Generic"};

// ---- Controls and load ----

class TSClientLoad : public TSClientFixture {};

// Before the load the window shows its design values; hidden controls stay hidden.
TEST_F(TSClientLoad, DesignValuesAndHiddenControls) {
  make();
  EXPECT_EQ(w->windowTitle(), u"Client - Ricezione ed esecuzione segnali.");
  EXPECT_EQ(w->piattaforma->currentText(), u"Jtrader");
  EXPECT_EQ(w->listaservers->currentText(), u"Seleziona Signal Server");
  EXPECT_EQ(w->email_notifica->text(), u"Inserisci email destinatario");
  EXPECT_EQ(w->emailmittente->text(), u"Inserisci email del mittente");
  EXPECT_EQ(w->numero->text(), u"12345");
  EXPECT_EQ(w->gapreconnect->text(), u"4");
  EXPECT_EQ(w->Text1[1]->text(), u"R3C17");
  EXPECT_EQ(w->Text1[15]->text(), u"R17C17");
  EXPECT_EQ(w->Text3->text(), u"AAA_SR.xls");
  EXPECT_EQ(w->Text4->text(), u"feed");
  EXPECT_TRUE(w->esegui->isChecked());
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_FALSE(w->inviamail->isChecked());
  EXPECT_EQ(w->smtppass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w->Command7->text(), u"Connect");
  EXPECT_EQ(w->Command11->text(), u"Connetti DDE");
  EXPECT_EQ(w->cmdEmail->text(), u"Test invio email ");
  EXPECT_EQ(w->Timer1->interval(), 5000);
  EXPECT_EQ(w->Timer2->interval(), 4000);
  EXPECT_EQ(w->Timer3->interval(), 10000);
  EXPECT_FALSE(w->Timer2->isActive());
  EXPECT_EQ(w->rows.Command3[1]->toolTip(), u"Invia segnale Long");
  EXPECT_EQ(w->rows.Command6[1]->toolTip(), u"Invia segnale Flat");
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           w->server, w->esegui, w->numero, w->inviasms, w->cmdConnect, w->Command2, w->Command8,
           w->Command9, w->Command10, w->Label1, w->Image2, w->chiusura, w->Label3,
           w->rows.Check1[15], w->rows.room[3], w->posiz[3]})
    EXPECT_FALSE(hidden->isVisibleTo(w.get())) << hidden->metaObject()->className();
  EXPECT_TRUE(w->Image1->isVisibleTo(w.get()));
  EXPECT_TRUE(w->rows.Check1[14]->isVisibleTo(w.get()));
}

// A saved Strategy Runner configuration: the closing option shows, the offsets come from the
// coordinate file, every row is flat and numbered, automatic execution is ticked whatever was
// saved; the load ends with the connected display and the three timers on.
TEST_F(TSClientLoad, AppliesTheSavedConfigurationAndStartsTheTimersAtItsEnd) {
  TSClientConfigValues v = config(QStringLiteral("Strategy Runner"));
  v.esegui = false;
  v.conferma = true;
  v.numero = QStringLiteral("3331234567");
  v.rows[4].posprec = QStringLiteral("2");
  v.rows[4].delay = QStringLiteral("3");
  v.rows[4].room = QStringLiteral("07");
  v.smtpserver = QStringLiteral("smtp.example.com");
  v.porta = QStringLiteral("587");
  v.feedCells[2] = QStringLiteral("R9C17");
  v.workbook = QStringLiteral("Mio.xls");
  writeConfig(v);
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"),
            "\"mario@example.com\",\"vsb1:xyz\"\r\n");
  make();
  w->Form_Load();

  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_TRUE(w->Timer2->isActive());
  EXPECT_TRUE(w->Timer3->isActive());
  EXPECT_EQ(w->Command7->text(), u"Disconnect");
  EXPECT_EQ(w->cmdConnect->text(), u"Disconnect");
  EXPECT_TRUE(w->Image1->isVisibleTo(w.get()));
  EXPECT_FALSE(w->Image2->isVisibleTo(w.get()));
  stopTimers();

  EXPECT_EQ(w->piattaforma->currentText(), u"Strategy Runner");
  QStringList platforms;
  for (int i = 0; i < w->piattaforma->count(); ++i) platforms.append(w->piattaforma->itemText(i));
  EXPECT_EQ(platforms, QStringList(std::begin(kPlatformList), std::end(kPlatformList)));
  EXPECT_TRUE(w->chiusura->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Label3->isVisibleTo(w.get()));
  EXPECT_EQ(w->buyyy, u"10");
  EXPECT_TRUE(w->esegui->isChecked());
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_EQ(w->numero->text(), u"3331234567");
  EXPECT_EQ(w->listaservers->currentText(), u"127.0.0.1");
  EXPECT_EQ(w->listaservers->currentIndex(), -1);  // a typed address, no list entry
  for (int k = 1; k <= kChannelRows; ++k) {
    EXPECT_EQ(w->rows.Canale[k]->text(), QString::number(k));
    EXPECT_EQ(w->rows.posprec[k]->text(), u"0");
  }
  EXPECT_TRUE(w->rows.Check1[4]->isChecked());
  EXPECT_EQ(w->rows.simbolotol[4]->text(), test::kSRunnerTitle);
  EXPECT_EQ(w->rows.delay[4]->text(), u"3");
  EXPECT_EQ(w->rows.room[4]->text(), u"07");
  EXPECT_EQ(w->smtpserver->text(), u"smtp.example.com");
  EXPECT_EQ(w->porta->text(), u"587");
  EXPECT_EQ(w->Text1[2]->text(), u"R9C17");
  EXPECT_EQ(w->Text3->text(), u"Mio.xls");
  EXPECT_EQ(w->nomeutente, u"mario@example.com");
  EXPECT_EQ(w->values.numerosimboli, 15);
  EXPECT_EQ(w->values.percorso, u"c:\\Vendolin\\");
  EXPECT_EQ(w->dispatcher->scelta, u"6");
  EXPECT_EQ(w->remoteHost, u"127.0.0.1");
  EXPECT_EQ(w->serverPort(), 1001);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// No file: every control the file fills is emptied, the ticks unticked but automatic
// execution; the channels are the row numbers; nothing is said.
TEST_F(TSClientLoad, AMissingFileEmptiesWhatItFills) {
  open();
  EXPECT_TRUE(w->piattaforma->currentText().isEmpty());
  EXPECT_FALSE(w->chiusura->isVisibleTo(w.get()));
  EXPECT_TRUE(w->esegui->isChecked());
  EXPECT_FALSE(w->conferma->isChecked());
  EXPECT_FALSE(w->inviamail->isChecked());
  for (QLineEdit* e : {w->server, w->numero, w->email_notifica, w->emailmittente, w->smtpserver,
                       w->porta, w->smtpuser, w->smtppass, w->Text3, w->Text4, w->Text1[1]})
    EXPECT_TRUE(e->text().isEmpty());
  EXPECT_TRUE(w->listaservers->currentText().isEmpty());
  for (int k = 1; k <= kChannelRows; ++k) {
    EXPECT_FALSE(w->rows.Check1[k]->isChecked());
    EXPECT_EQ(w->rows.Canale[k]->text(), QString::number(k));
    EXPECT_TRUE(w->rows.pezzi[k]->text().isEmpty());
    EXPECT_EQ(w->rows.posprec[k]->text(), u"0");
  }
  EXPECT_TRUE(loadShown.isEmpty());
}

// The port and the default server come from the settings; a port that is no port is told at
// the load, in a box, and 1001 used.
TEST_F(TSClientLoad, ThePortSetting) {
  setting(setting::kClientServerPort, QStringLiteral("2001"));
  open(config());
  EXPECT_EQ(w->serverPort(), 2001);
  setting(setting::kClientServerPort, QStringLiteral("porta"));
  open(config());
  EXPECT_EQ(w->serverPort(), 1001);
  ASSERT_EQ(loadShown.size(), 1);
  EXPECT_TRUE(loadShown[0].startsWith(QStringLiteral(
      "Porta del Signal Server non valida: porta (voce client/server_port del file ")))
      << loadShown[0].toStdString();
}

TEST_F(TSClientLoad, EveryCaptionShowsWholeAtTheWindowsFont) {
  open(config());
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList()) << "Jtrader";
  open(config(QStringLiteral("Strategy Runner")));
  w->showConnection(false);
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList()) << "Strategy Runner, disconnected";
}

// ---- The configuration and its password ----

class TSClientConfigFile : public TSClientFixture {};

// Saved and loaded again the controls come back, every position flat; the password is never
// in the file in clear, and comes back into its box.
TEST_F(TSClientConfigFile, SaveThenLoadWithThePassword) {
  open(config());
  w->rows.Check1[9]->setChecked(true);
  w->rows.simbolotol[9]->setText(QStringLiteral("F9, più"));
  w->rows.pezzi[9]->setText(QStringLiteral("3"));
  w->rows.posprec[9]->setText(QStringLiteral("-3"));
  w->rows.delay[9]->setText(QStringLiteral("2"));
  w->inviamail->setChecked(true);
  w->smtpserver->setText(QStringLiteral("smtp.example.com"));
  w->smtpuser->setText(QStringLiteral("mario"));
  w->smtppass->setText(QStringLiteral("segreta\"più"));
  w->Text4->setText(QStringLiteral("Foglio2"));
  w->listaservers->setEditText(QStringLiteral("10.0.0.5"));
  ASSERT_TRUE(w->Command4_Click());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());

  const QByteArray saved = savedFile();
  EXPECT_EQ(saved.count("\r\n"), 34);
  EXPECT_FALSE(saved.contains("segreta"));
  EXPECT_TRUE(saved.contains("\"smtp.example.com\",\"\",\"mario\",\"vsb1:"));
  EXPECT_TRUE(saved.contains("1,\"9\",\"F9, pi\xf9\",\"3\",\"-3\",\"\",\"2\"\r\n")) << saved.data();
  EXPECT_TRUE(
      saved.startsWith("\"\",\"Jtrader\",1,0,\"\",0,\"10.0.0.5\",1,\"dest@example.com\"\r\n"))
      << saved.data();

  open();
  EXPECT_EQ(w->smtppass->text(), u"segreta\"più");
  EXPECT_EQ(w->smtpuser->text(), u"mario");
  EXPECT_TRUE(w->inviamail->isChecked());
  EXPECT_EQ(w->listaservers->currentText(), u"10.0.0.5");
  EXPECT_EQ(w->Text4->text(), u"Foglio2");
  EXPECT_TRUE(w->rows.Check1[9]->isChecked());
  EXPECT_EQ(w->rows.simbolotol[9]->text(), u"F9, più");
  EXPECT_EQ(w->rows.posprec[9]->text(), u"0");
  EXPECT_EQ(w->rows.delay[9]->text(), u"2");
}

// A password written in clear (by hand, or by an older program) is taken as it stands and
// saved protected at the next save.
TEST_F(TSClientConfigFile, AClearPasswordIsAcceptedAndSavedProtected) {
  TSClientConfigValues v = config();
  v.protectedPassword = QStringLiteral("chiara");
  open(v);
  EXPECT_EQ(w->smtppass->text(), u"chiara");
  ASSERT_TRUE(w->Command4_Click());
  EXPECT_FALSE(savedFile().contains("chiara"));
  open();
  EXPECT_EQ(w->smtppass->text(), u"chiara");
}

// The configuration holds the protected password and the mail account: made new, it is the
// user's alone.
TEST_F(TSClientConfigFile, ANewConfigurationIsTheUsersAlone) {
  const vendolin::test::ScopedUmask umask(022);
  open(config());
  const QString path = fake.services->paths.toLocal(QString::fromLatin1(kTSClientConfigPath));
  ASSERT_TRUE(QFile::remove(path));
  w->smtppass->setText(QStringLiteral("segreta"));
  ASSERT_TRUE(w->Command4_Click());
  EXPECT_EQ(TempDir::mode(path), 0600);
}

// A password that cannot be protected is not saved, and the user is told; the rest is saved.
TEST_F(TSClientConfigFile, APasswordThatCannotBeProtectedIsNotStored) {
  open(config());
  const QString blocked = dir.write(QStringLiteral("not-a-folder"), "x");
  fake.services->secrets = std::make_unique<SodiumSecretBox>(blocked + QStringLiteral("/key"));
  w->smtppass->setText(QStringLiteral("segreta"));
  w->smtpuser->setText(QStringLiteral("mario"));
  ASSERT_TRUE(w->Command4_Click());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral(
                "Impossibile proteggere la password: la password non è stata memorizzata.")}));
  const QByteArray saved = savedFile();
  EXPECT_FALSE(saved.contains("segreta"));
  EXPECT_TRUE(saved.contains("\"\",\"\",\"mario\",\"\",\"vendolin@example.com\"\r\n"))
      << saved.data();
}

// A save that cannot write the file says so and leaves the old file; no temporary file stays.
TEST_F(TSClientConfigFile, AFailedSaveIsTold) {
  open(config());
  const QString path = fake.services->paths.toLocal(QString::fromLatin1(kTSClientConfigPath));
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/occupied")));
  EXPECT_FALSE(w->Command4_Click());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Impossibile salvare la configurazione nel file "
                                        "c:\\vendolin\\vendolin_cfg_client.txt (") +
                         path + u')'}));
  EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*tmp*")}, QDir::Files),
            QStringList());
}

// ---- The server list ----

class TSClientServers : public TSClientFixture {
 protected:
  void SetUp() override {
    vendor = vendolin::test::serveVendorSite(fake.services->settings, site.path());
    ASSERT_TRUE(vendor);
  }
  void serve(const QByteArray& content) {
    site.write(QStringLiteral("top/mdb-database/_vendolin/servers.txt"), content);
  }
  QStringList listed() const {
    QStringList out;
    for (int i = 0; i < w->listaservers->count(); ++i) out.append(w->listaservers->itemText(i));
    return out;
  }
  QString localCopy() const {
    return fake.services->paths.toLocal(QString::fromLatin1(kServerListPath));
  }
  void loadKeepingTheBoard() {
    writeConfig(config());
    make();
    w->Form_Load();
    stopTimers();
  }

  TempDir site;
  std::unique_ptr<LocalServer> vendor;
};

struct ListCase {
  const char* name;
  int entries;
};

class TSClientServerList : public TSClientServers,
                           public ::testing::WithParamInterface<ListCase> {};

// "Server locale" first, then the file's names, at most a hundred; each position's address
// beside it; the local copy is gone after the load, and the box keeps the loaded server.
TEST_P(TSClientServerList, FromTheVendorsSite) {
  QByteArray file;
  for (int i = 1; i <= GetParam().entries; ++i)
    file += QStringLiteral("\"N%1\",\"10.0.%1.1\"\r\n").arg(i).toLatin1();
  serve(file);
  loadKeepingTheBoard();
  const int taken = std::min(GetParam().entries, kMaxServers);
  const QStringList names = listed();
  ASSERT_EQ(names.size(), 1 + taken);
  EXPECT_EQ(names.front(), u"Server locale");
  EXPECT_FALSE(w->indirizziserver[0].isEmpty());
  EXPECT_TRUE(w->nomiserver[0].isEmpty());
  for (int i = 1; i <= taken; ++i) {
    EXPECT_EQ(names[i], QStringLiteral("N%1").arg(i));
    EXPECT_EQ(w->nomiserver[i], names[i]);
    EXPECT_EQ(w->indirizziserver[i], QStringLiteral("10.0.%1.1").arg(i));
  }
  EXPECT_FALSE(QFile::exists(localCopy()));
  EXPECT_EQ(w->listaservers->currentText(), u"127.0.0.1");
  EXPECT_TRUE(board().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Entries, TSClientServerList,
                         ::testing::Values(ListCase{"none", 0}, ListCase{"two", 2},
                                           ListCase{"one_hundred_and_one", 101}),
                         vendolin::test::ByName());

// A list the site has not, or a site gone: "Server locale" alone, the board says why, and a
// copy an earlier load left is not read as the list.
TEST_F(TSClientServers, AFailedDownloadLeavesServerLocaleAlone) {
  dir.write(QStringLiteral("drive_c/vendolin/servers.txt"), "\"Vecchio\",\"10.9.9.9\"\r\n");
  loadKeepingTheBoard();
  EXPECT_EQ(listed(), QStringList({QStringLiteral("Server locale")}));
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(
      board()[0].startsWith(QStringLiteral("10.00.00  Elenco dei Signal Server non "
                                           "scaricato: ")))
      << board()[0].toStdString();
  EXPECT_FALSE(QFile::exists(localCopy()));

  vendor->kill();
  loadKeepingTheBoard();
  EXPECT_EQ(listed(), QStringList({QStringLiteral("Server locale")}));
  EXPECT_EQ(board().size(), 1);

  setting(setting::kVendorFtpHost, QString());
  loadKeepingTheBoard();
  ASSERT_EQ(board().size(), 1);
  EXPECT_TRUE(board()[0].contains(
      QStringLiteral("Sito FTP del fornitore non impostato: indicarlo alla voce vendor/ftp_host")));
}

// The list arrives slowly: meanwhile no timer of the window runs and nothing connects; the
// first connection then goes to the server the configuration names, not to the default one.
TEST_F(TSClientServers, ASlowListLeavesTheFirstConnectionToTheLoadedServer) {
  QTcpServer signalServer;
  ASSERT_TRUE(signalServer.listen(QHostAddress::LocalHost, 0));
  setting(setting::kClientServerPort, QString::number(signalServer.serverPort()));
  setting(setting::kClientDefaultServer, QStringLiteral("localhost"));
  std::unique_ptr<LocalServer> slow =
      LocalServer::ftp(site.path(), QStringLiteral("vendor"), QStringLiteral("pw"), 100);
  ASSERT_TRUE(slow);
  setting(setting::kVendorFtpHost, QStringLiteral("127.0.0.1:%1").arg(slow->port()));
  QByteArray list;
  QStringList names = {QStringLiteral("Server locale")};
  for (int i = 1; i <= 8; ++i) {
    names.append(QStringLiteral("Signal server numero %1").arg(i));
    list += QStringLiteral("\"%1\",\"10.0.0.%2\"\r\n").arg(names.back()).arg(i).toLatin1();
  }
  serve(list);  // 300 bytes: a few seconds
  writeConfig(config());
  make();
  int waits = 0;
  bool early = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (w->listaservers->count() > 0) return;  // the list has come: the wait is over
    ++waits;
    early = early || w->Timer1->isActive() || w->Timer2->isActive() || w->Timer3->isActive() ||
            w->tcpClient->state() != QAbstractSocket::UnconnectedState;
  });
  watch.start();
  w->Form_Load();
  watch.stop();
  stopTimers();
  EXPECT_GT(waits, 20);  // the list took more than 0.4 s
  EXPECT_FALSE(early);
  EXPECT_EQ(listed(), names);
  EXPECT_EQ(w->tcpClient->peerName(), u"127.0.0.1");
  EXPECT_TRUE(runEventsUntil([&] { return signalServer.hasPendingConnections(); }, 5000));
  EXPECT_TRUE(runEventsUntil(
      [&] { return w->tcpClient->state() == QAbstractSocket::ConnectedState; }, 5000));
}

// ---- The platform handler ----

class TSClientPlatform : public TSClientFixture {};

// Typed letter by letter, the watchdog is off until the text reads a platform it runs for;
// JTrader's offsets come from its coordinate file, Strategy Runner's first number alone, and a
// missing file empties them.
TEST_F(TSClientPlatform, FollowsTheTextAsItIsTyped) {
  open(config(QStringLiteral("T3")));
  w->Timer2->start();
  const QString name = QStringLiteral("Strategy Runner");
  for (qsizetype n = 1; n <= name.size(); ++n) {
    w->piattaforma->setEditText(name.left(n));
    EXPECT_EQ(w->Timer2->isActive(), n == name.size()) << n;
    EXPECT_EQ(w->chiusura->isVisibleTo(w.get()), n == name.size()) << n;
  }
  EXPECT_EQ(w->buyyy, u"10");
  w->piattaforma->setEditText(QStringLiteral("Jtrader"));
  EXPECT_TRUE(w->Timer2->isActive());
  EXPECT_FALSE(w->chiusura->isVisibleTo(w.get()));
  EXPECT_EQ(w->buyyy, u"380");
  EXPECT_EQ(w->sellyyy, u"360");
  QFile::remove(fake.services->paths.toLocal(QString::fromLatin1(TSClient::kJTraderCoordinates)));
  w->piattaforma->setCurrentIndex(w->piattaforma->findText(QStringLiteral("QuickTrade")));
  EXPECT_FALSE(w->Timer2->isActive());
  w->piattaforma->setCurrentIndex(w->piattaforma->findText(QStringLiteral("Jtrader")));
  EXPECT_TRUE(w->buyyy.isEmpty());
  EXPECT_TRUE(w->sellyyy.isEmpty());
}

// ---- The manual buttons ----

struct PressCase {
  const char* name;
  const char* tol;
  ManualButton button;
  bool ticked;
  const char* before;
  const char* after;
  std::optional<DispatchEnd> end;
  bool tradeOut;  // the Trade-out button of the row's Strategy Runner window was clicked
  bool sound;     // the button's sound played
  int logLines;   // executed-signals lines
};

class TSClientPress : public TSClientFixture, public ::testing::WithParamInterface<PressCase> {};

// Each press beeps, moves row 4 and adds its board line, which becomes `messaggio`; "F" on
// Strategy Runner presses the row's Trade-out button whatever the row's tick; otherwise only a
// ticked row executes, with the button's sound, through `eseguomanu`.
TEST_P(TSClientPress, MovesTheRowAndExecutesAsTheProfileSays) {
  const PressCase& c = GetParam();
  TSClientConfigValues v = config(QString::fromUtf8(c.tol));
  v.rows[4].execute = c.ticked;
  open(v);
  w->rows.posprec[4]->setText(QString::fromLatin1(c.before));
  fake.desktop->clearTrace();
  const int beeps = fake.sound->beeps;

  const std::optional<DispatchEnd> end = c.button == ManualButton::Long    ? w->Command3_Click(4)
                                         : c.button == ManualButton::Short ? w->Command5_Click(4)
                                                                           : w->Command6_Click(4);
  EXPECT_EQ(end, c.end);
  EXPECT_EQ(fake.sound->beeps, beeps + 1);
  EXPECT_EQ(w->rows.posprec[4]->text(), QString::fromLatin1(c.after));
  const char* word = c.button == ManualButton::Long    ? "LONG"
                     : c.button == ManualButton::Short ? "SHORT"
                                                       : "FLAT";
  const QString line =
      QStringLiteral("Manuale. Ch:4 Posizione attuale ") + QString::fromLatin1(word);
  EXPECT_EQ(board(), QStringList({line}));
  EXPECT_EQ(w->messaggio, line);
  EXPECT_EQ(w->values.tol, QString::fromUtf8(c.tol));
  EXPECT_EQ(fake.desktop->inputTrace().contains(QStringLiteral("move 140,54")), c.tradeOut);
  EXPECT_EQ(fake.sound->played.size(), c.sound ? 1 : 0);
  EXPECT_EQ(log().size(), c.logLines);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.mailer->queued.isEmpty());  // "Invio segnali via e-mail" unticked
}

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientPress,
    ::testing::Values(
        PressCase{"srunner_flat_unticked_trades_out", "Strategy Runner", ManualButton::Flat, false,
                  "2", "0", DispatchEnd::HandedOver, true, false, 0},
        PressCase{"srunner_flat_on_a_flat_row_trades_out", "Strategy Runner", ManualButton::Flat,
                  true, "0", "0", DispatchEnd::HandedOver, true, false, 0},
        PressCase{"srunner_short_ticked_sells", "Strategy Runner", ManualButton::Short, true, "0",
                  "-2", DispatchEnd::HandedOver, false, true, 1},
        PressCase{"long_unticked_places_nothing", "Jtrader", ManualButton::Long, false, "0", "2",
                  std::nullopt, false, false, 0},
        PressCase{"long_ticked_buys", "Jtrader", ManualButton::Long, true, "0", "2",
                  DispatchEnd::HandedOver, false, true, 1},
        PressCase{"jtrader_flat_ticked_sells", "Jtrader", ManualButton::Flat, true, "2", "0",
                  DispatchEnd::HandedOver, false, true, 1}),
    vendolin::test::ByName());

// On Strategy Runner a window that is not there is told once, though the order's cancel-all
// looks for it before the order does.
TEST_F(TSClientFixture, AMissingStrategyRunnerWindowIsToldOnce) {
  TSClientConfigValues v = config(QStringLiteral("Strategy Runner"));
  v.rows[4].simbolotol = QStringLiteral("NQ 03-27");
  open(v);
  EXPECT_EQ(w->Command3_Click(4), DispatchEnd::NotHandedOver);
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Attenzione Finestra NQ 03-27  non trovata !!!")}));
  EXPECT_TRUE(fake.desktop->inputTrace().filter(QStringLiteral("click")).isEmpty());
  EXPECT_TRUE(log().isEmpty());
  fake.dialogs->clear();
  EXPECT_EQ(w->Command6_Click(4), DispatchEnd::NotHandedOver);  // the trade-out
  EXPECT_EQ(fake.dialogs->shown().size(), 1);
}

// ---- E-mail ----

class TSClientMail : public TSClientFixture {
 protected:
  void SetUp() override {
    dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  }
  // The window open with its boxes pointed at a local SMTP server that records to `record`,
  // its mails going through the real mailer; no server when it did not start.
  std::unique_ptr<LocalServer> openWithServer(const QString& record,
                                              const LocalServer::SmtpOptions& options) {
    setting(setting::kTransferTimeout, QStringLiteral("10"));
    fake.services->mailer =
        std::make_unique<CurlMailer>(fake.services->settings, fake.services->handOvers);
    std::unique_ptr<LocalServer> smtp = LocalServer::smtp(record, options);
    if (!smtp) return smtp;
    open(config());
    w->smtpserver->setText(QStringLiteral("127.0.0.1"));
    w->porta->setText(QString::number(smtp->port()));
    return smtp;
  }
  QString subject(int i) const {
    const QByteArray& m = fake.mailer->queued[i].mail.message;
    const qsizetype at = m.indexOf("\r\nSubject: ") + 11;
    return QString::fromLatin1(m.mid(at, m.indexOf("\r\n", at) - at));
  }
};

// Presses mail only while "Invio segnali via e-mail" is ticked; the text stays in `messaggio`.
TEST_F(TSClientMail, PressesMailWhileTheBoxIsTicked) {
  open(config());
  w->Command5_Click(4);
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  w->inviamail->setChecked(true);
  w->Command3_Click(4);
  ASSERT_EQ(fake.mailer->queued.size(), 1);
  EXPECT_EQ(subject(0), u"mario - Manuale. Ch:4 Posizione attuale LONG");
  EXPECT_EQ(fake.mailer->queued[0].mail.recipients, QStringList({"dest@example.com"}));
  EXPECT_EQ(fake.mailer->queued[0].mail.from, u"vendolin@example.com");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

// The user's name is read at every mail; the boxes as they are at the moment.
TEST_F(TSClientMail, TheNameAndTheBoxesAreReadAtEachMail) {
  open(config());
  w->smtpserver->setText(QStringLiteral("smtp.example.com"));
  w->porta->setText(QStringLiteral("587"));
  w->smtpuser->setText(QStringLiteral("mario"));
  w->smtppass->setText(QStringLiteral("segreta"));
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"luigi\"\r\n");
  w->cmdEmail_Click();
  ASSERT_EQ(fake.mailer->queued.size(), 1);
  EXPECT_EQ(subject(0), u"luigi - Prova di invio segnale da Vendolin");
  const MailServer& s = fake.mailer->queued[0].server;
  EXPECT_EQ(s.host, u"smtp.example.com");
  EXPECT_EQ(s.port, u"587");
  EXPECT_EQ(s.password, u"segreta");
  EXPECT_EQ(w->messaggio, u"Prova di invio segnale da Vendolin");
}

// A recipient box without an at sign is told in a box ("Errore") and nothing goes; a sender
// that cannot stand on the envelope and a mail that did not go are told on the board; the
// password never shows.
TEST_F(TSClientMail, WhatCannotGoIsTold) {
  TSClientConfigValues v = config();
  v.emailNotifica = QStringLiteral("Inserisci email destinatario");
  open(v);
  w->cmdEmail_Click();
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dialogs->shown()[0].text, u"Inserisci la tua email");
  EXPECT_EQ(fake.dialogs->shown()[0].title, u"Errore");
  EXPECT_EQ(fake.dialogs->shown()[0].icon, BoxIcon::Critical);
  EXPECT_TRUE(fake.mailer->queued.isEmpty());

  w->email_notifica->setText(QStringLiteral("dest@example.com"));
  w->emailmittente->setText(QStringLiteral("Inserisci email del mittente"));
  w->cmdEmail_Click();
  EXPECT_EQ(board(), QStringList({"10.00.00  E-mail non inviata: indirizzo del mittente non "
                                  "valido: Inserisci email del mittente"}));

  w->List1->clear();
  w->emailmittente->setText(QStringLiteral("vendolin@example.com"));
  w->smtppass->setText(QStringLiteral("segreta"));
  fake.mailer->answer = {false, QStringLiteral("accesso negato: nome utente o password errati")};
  w->cmdEmail_Click();
  EXPECT_TRUE(runEventsUntil([&] { return w->List1->count() > 0; }, 5000));
  EXPECT_EQ(board(), QStringList({"10.00.00  E-mail non inviata: accesso negato: nome utente o "
                                  "password errati"}));
}

struct RefusalCase {
  const char* name;
  const char* text;       // `messaggio`
  const char* recipient;  // "e-mail destinatario"
  bool automatic;         // mailed by automatic work (a signal, a lost connection)
  const char* refusal;
};

class TSClientMailRefusal : public TSClientFixture,
                            public ::testing::WithParamInterface<RefusalCase> {};

// The two refusals are errors titled "Errore" with the stop sign: a box after the user's own
// action; under automatic work a notice with the same sign, and a board line. Nothing goes.
TEST_P(TSClientMailRefusal, ShowsTheStopSign) {
  const RefusalCase& c = GetParam();
  open(config());
  w->email_notifica->setText(QString::fromLatin1(c.recipient));
  w->messaggio = QString::fromLatin1(c.text);
  {
    std::optional<Dialogs::AutomaticWork> automatic;
    if (c.automatic) automatic.emplace(*fake.dialogs);
    w->spedisciemail();
  }
  ASSERT_EQ(fake.dialogs->shown().size(), 1);
  const ScriptedDialogs::Shown& shown = fake.dialogs->shown()[0];
  EXPECT_EQ(shown.kind, c.automatic ? u"notice" : u"message");
  EXPECT_EQ(shown.text, QString::fromLatin1(c.refusal));
  EXPECT_EQ(shown.title, u"Errore");
  EXPECT_EQ(shown.icon, BoxIcon::Critical);
  EXPECT_EQ(board(), c.automatic ? QStringList({"10.00.00  " + QString::fromLatin1(c.refusal)})
                                 : QStringList());
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientMailRefusal,
    ::testing::Values(RefusalCase{"no_text_after_a_press", "  ", "dest@example.com", false,
                                  "Inserisci il tuo nome"},
                      RefusalCase{"no_text_in_automatic_work", "", "dest@example.com", true,
                                  "Inserisci il tuo nome"},
                      RefusalCase{"no_recipient_after_a_press", "Prova",
                                  "Inserisci email destinatario", false, "Inserisci la tua email"},
                      RefusalCase{"no_recipient_in_automatic_work", "CONNESSIONE PERSA",
                                  "Inserisci email destinatario", true, "Inserisci la tua email"}),
    vendolin::test::ByName());

// The test button, end to end to a local SMTP server: it mails while the e-mail box is
// unticked.
TEST_F(TSClientMail, TheTestButtonReachesTheServer) {
  const QString record = dir.file(QStringLiteral("mail.jsonl"));
  const std::unique_ptr<LocalServer> smtp = openWithServer(record, {});
  ASSERT_TRUE(smtp);
  w->cmdEmail->click();
  ASSERT_TRUE(runEventsUntil(
      [&] { return QFile::exists(record) && TempDir::read(record).contains('\n'); }, 20000));
  const QJsonObject got =
      QJsonDocument::fromJson(TempDir::read(record).split('\n').front()).object();
  EXPECT_EQ(got.value(u"subject").toString(), u"mario - Prova di invio segnale da Vendolin");
  EXPECT_EQ(got.value(u"from").toString(), u"vendolin@example.com");
  EXPECT_EQ(got.value(u"body").toString().remove(u'\r'), u"Prova di invio segnale da Vendolin\n");
  EXPECT_TRUE(board().isEmpty());
}

struct ClosedDuringMailCase {
  const char* name;
  const char* refused;  // a recipient the server refuses
  bool arrives;
};

class TSClientMailOfAClosedWindow : public TSClientMail,
                                    public ::testing::WithParamInterface<ClosedDuringMailCase> {};

// The window closes while its test mail is in the middle of a slow server's answer: the mail
// is the process's (which stays for it) and goes; one the server refuses is told in a notice,
// since the window's board has gone with it.
TEST_P(TSClientMailOfAClosedWindow, GoesOrIsToldInANotice) {
  const ClosedDuringMailCase& c = GetParam();
  const QString record = dir.file(QStringLiteral("mail.jsonl"));
  LocalServer::SmtpOptions slow;
  slow.refuse = QString::fromLatin1(c.refused);
  slow.slowSeconds = 1;
  const std::unique_ptr<LocalServer> smtp = openWithServer(record, slow);
  ASSERT_TRUE(smtp);
  w->cmdEmail->click();
  ASSERT_TRUE(runEventsUntil([&] { return QFile::exists(record + QStringLiteral(".connections")); },
                             20000));
  EXPECT_EQ(fake.services->handOvers.pendingWork(),
            QStringList({"l'e-mail a dest@example.com (server SMTP 127.0.0.1)"}));
  w.reset();
  fake.dialogs->setWindowOnScreen(false);
  ASSERT_TRUE(runEventsUntil([&] { return fake.services->handOvers.pending() == 0; }, 20000));
  EXPECT_EQ(QFile::exists(record) && TempDir::read(record).contains('\n'), c.arrives);
  if (c.arrives) {
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  } else {
    ASSERT_EQ(fake.dialogs->notices().size(), 1);
    EXPECT_TRUE(fake.dialogs->notices()[0].startsWith(u"E-mail non inviata: "))
        << fake.dialogs->notices()[0].toStdString();
    EXPECT_EQ(fake.dialogs->shown()[0].icon, BoxIcon::Critical);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TSClientMailOfAClosedWindow,
                         ::testing::Values(ClosedDuringMailCase{"Arrives", "", true},
                                           ClosedDuringMailCase{"RefusedIsToldInANotice",
                                                                "dest@example.com", false}),
                         vendolin::test::ByName());

// ---- The Strategy Runner position feed ----

const QString kTopic = QStringLiteral("Excel|[AAA_SR.xls]feed");

struct FeedCase {
  const char* name;
  const char* tol;
  const char* pezzi;
  QStringList values;  // the cell's values in turn
  const char* box;
  const char* posprec;
  Colour colour;
  int mails;
};

class TSClientFeed : public TSClientFixture, public ::testing::WithParamInterface<FeedCase> {};

// Row 2's cell "R4C17": on Strategy Runner each new value rewrites the row's position, colours
// the box and mails once, also when the next tick links again; on another platform the box
// follows the cell and nothing else moves.
TEST_P(TSClientFeed, MirrorsTheCell) {
  const FeedCase& c = GetParam();
  TSClientConfigValues v = config(QString::fromUtf8(c.tol));
  v.rows[2].pezzi = QString::fromLatin1(c.pezzi);
  v.inviamail = true;
  open(v);
  fake.dde->serve(kTopic);
  w->connetteDDE();
  for (const QString& value : c.values) fake.dde->setValue(kTopic, QStringLiteral("R4C17"), value);
  // The next tick links again and gets the same value: no new change.
  w->Timer1_Timer();
  EXPECT_EQ(w->Text2[2]->text(), QString::fromLatin1(c.box));
  EXPECT_EQ(w->rows.posprec[2]->text(), QString::fromLatin1(c.posprec));
  EXPECT_EQ(ui::backColour(w->Text2[2]), c.colour);
  ASSERT_EQ(fake.mailer->queued.size(), c.mails);
  for (const auto& q : fake.mailer->queued)
    EXPECT_TRUE(q.mail.message.contains("- Operazione eseguita da bracket di SR\r\n"))
        << q.mail.message.data();
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());  // no order
  EXPECT_TRUE(log().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientFeed,
    ::testing::Values(
        FeedCase{"long", "Strategy Runner", "3", {"1"}, "1", "3", colour::kGreen, 1},
        FeedCase{"back_to_flat", "Strategy Runner", "3", {"1", "0"}, "0", "0", colour::kDesktop, 2},
        FeedCase{"short", "Strategy Runner", "2", {"-1"}, "-1", "-2", colour::kRed, 1},
        FeedCase{
            "jtrader_no_mirror", "Jtrader", "3", {"1"}, "1", "0", colour::kWindowBackground, 0},
        FeedCase{"empty_contracts", "Strategy Runner", "", {"1"}, "1", "0", colour::kDesktop, 1},
        FeedCase{"rewritten_value_one_mail",
                 "Strategy Runner",
                 "2",
                 {" 1.50"},
                 "1.5",
                 "3",
                 colour::kGreen,
                 1}),
    vendolin::test::ByName());

// The feed's mail carries its own text: a notification another handler set keeps its
// `messaggio`. With e-mail unticked nothing is mailed. A new workbook name is linked at the
// next tick.
TEST_F(TSClientFixture, TheFeedKeepsOtherTextsAndFollowsTheFileBox) {
  open(config(QStringLiteral("Strategy Runner")));
  w->rows.pezzi[2]->setText(QStringLiteral("1"));
  fake.dde->serve(kTopic);
  w->Timer1_Timer();
  w->messaggio = QStringLiteral("03 ... LONG");
  fake.dde->setValue(kTopic, QStringLiteral("R4C17"), QStringLiteral("1"));
  EXPECT_EQ(w->rows.posprec[2]->text(), u"1");
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  w->inviamail->setChecked(true);
  fake.dde->setValue(kTopic, QStringLiteral("R4C17"), QStringLiteral("-1"));
  EXPECT_EQ(fake.mailer->queued.size(), 1);
  EXPECT_EQ(w->messaggio, u"03 ... LONG");

  w->Text3->setText(QStringLiteral("Altro.xls"));
  w->Timer1_Timer();
  EXPECT_EQ(fake.dde->requests.back().topic, u"Excel|[Altro.xls]feed");
  EXPECT_EQ(fake.dde->requests.back().item, u"R17C17");
  EXPECT_EQ(fake.dde->requests.back().installationFolder, u"c:\\vendolin\\");
}

// "Connetti DDE" opens the workbook with its program from "C:\" and links at once; a workbook
// that cannot be opened is told, and the links are tried all the same.
TEST_F(TSClientFixture, ConnettiDdeOpensTheWorkbookAndLinks) {
  open(config(QStringLiteral("Strategy Runner")));
  w->rows.pezzi[3]->setText(QStringLiteral("2"));
  fake.dde->setValue(kTopic, QStringLiteral("R5C17"), QStringLiteral("-1"));
  w->Command11->click();
  EXPECT_EQ(fake.shell->opened, QStringList({"c:\\vendolin\\AAA_SR.xls"}));
  EXPECT_EQ(fake.shell->openedFolders, QStringList({"C:\\"}));
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());

  fake.shell->succeed = false;
  const qsizetype linked = fake.dde->requests.size();
  w->Command11->click();
  EXPECT_EQ(fake.dialogs->shown().size(), 1);
  EXPECT_EQ(fake.dde->requests.size(), linked + kChannelRows);
}

// One run on a saved workbook through the Linux stand-in: the first link mirrors the cell, a
// saved change arrives by itself.
TEST_F(TSClientFixture, AWorkbookCellDrivesTheRow) {
  fake.services->dde = std::make_unique<WorkbookDdeLink>(fake.services->paths, 50);
  const QString book = fake.services->paths.forWriting(QStringLiteral("c:\\vendolin\\AAA_SR.xls"));
  auto feed = [&](int units) {
    return vendolin::test::makeWorkbook(book, {{QStringLiteral("feed"), {{4, 17, units}}}});
  };
  ASSERT_TRUE(feed(1));
  TSClientConfigValues v = config(QStringLiteral("Strategy Runner"));
  v.rows[2].pezzi = QStringLiteral("3");
  open(v);
  w->connetteDDE();
  EXPECT_EQ(w->Text2[2]->text(), u"1");
  EXPECT_EQ(w->rows.posprec[2]->text(), u"3");
  ASSERT_TRUE(feed(-1));
  EXPECT_TRUE(runEventsUntil([&] { return w->rows.posprec[2]->text() == u"-3"; }, 5000));
  EXPECT_EQ(ui::backColour(w->Text2[2]), colour::kRed);
}

}  // namespace
}  // namespace vendolin::receivers
