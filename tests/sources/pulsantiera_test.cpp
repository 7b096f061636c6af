// The button panel: its look, the code messages of its buttons to real local clients, and the
// reception of TradeStation's signal files.
#include "sources/pulsantiera.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "pulsantierascene.h"
#include "sources/signalfiles.h"
#include "sources/signalfolder.h"
#include "support/captions.h"
#include "support/paramnames.h"
#include "serving/signalserver.h"

namespace vendolin::sources {
namespace {

using test::ServerClient;

// --- Look ----------------------------------------------------------------------------------

TEST(PulsantieraLookTest, ControlsCaptionsAndDesignTexts) {
  Scene scene;
  Pulsantiera& w = scene.load();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Vendolin 8.3 - Pulsantiera"));
  EXPECT_EQ(w.Command1->text(), QStringLiteral("SEND"));
  EXPECT_EQ(w.Command1->toolTip(), QStringLiteral("Invia Messaggio agli utenti collegati."));
  EXPECT_EQ(w.Command2->toolTip(), QStringLiteral("Invia segnale Buy  agli utenti collegati."));
  EXPECT_EQ(w.Command3->toolTip(), QStringLiteral("Invia segnale Sell  agli utenti collegati."));
  EXPECT_EQ(w.Command4->text(), QStringLiteral("Doppio BUY"));
  EXPECT_EQ(w.Command5->text(), QStringLiteral("Doppio Sell"));
  EXPECT_EQ(w.Command6->toolTip(),
            QStringLiteral("Disconnette l'Utente indicato dal numero nella casella a lato."));
  EXPECT_EQ(w.Command7->toolTip(), QStringLiteral("Collega il TS"));
  EXPECT_EQ(w.Command8->toolTip(), QStringLiteral("Scollega il TS"));
  EXPECT_EQ(w.Command9->toolTip(), QStringLiteral("Elimina i segnali dalla Board sottostante"));
  EXPECT_EQ(w.utente->text(), QStringLiteral("0"));
  EXPECT_FALSE(w.Command8->isVisibleTo(&w));
  EXPECT_FALSE(w.List3->isVisibleTo(&w));
  EXPECT_FALSE(w.Label4->isVisibleTo(&w));
  EXPECT_EQ(w.Label4->text(), QStringLiteral("Messaggi ricevuti"));
  EXPECT_FALSE(w.receiving());
  EXPECT_EQ(w.percorso, QStringLiteral("c:\\vendolin\\"));

  // The alarm column, as the text rules find it.
  EXPECT_EQ(w.Frame1->title(), QStringLiteral("Allarmi"));
  EXPECT_EQ(w.ddesource->currentText(), QStringLiteral("QuickTrade"));
  EXPECT_EQ(w.Command13->text(), QStringLiteral("Attiva   DDE"));
  EXPECT_EQ(w.fattore->text(), QStringLiteral("1"));
  EXPECT_EQ(w.fattore->toolTip(), QStringLiteral("Fattore moltiplicativo del prezzo. "));
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(w.Text1001->toolTip(), QStringLiteral("Prezzo di crico"));
  EXPECT_EQ(w.Text1005->text(), QStringLiteral("100000"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("0"));
  EXPECT_EQ(w.Text1004->text(), QStringLiteral("5"));
  EXPECT_EQ(w.Text1002->text(), QStringLiteral("10"));
  EXPECT_EQ(w.Text1003->text(), QStringLiteral("5"));
  EXPECT_EQ(w.Combo101->currentText(), QString());
  QStringList labels;
  for (const QLabel* l : w.alarmLabels) labels.append(l->text());
  EXPECT_EQ(labels, (QStringList{"Codice", "Denaro", "Lettera", "Prezzo", "Fattore", "Prezzo",
                                 "Condizione", "Allarme", "Azione", "Posizione", "Carico", "Profit",
                                 "Stop ", "Profit Target", "Stop Loss", "Trailing"}));

  w.show();
  EXPECT_EQ(test::captionFaults(w), QStringList());
  w.Command7_Click();
  EXPECT_EQ(test::captionFaults(w), QStringList());
}

// The caption and the title name the vendor's contacts where they are set.
TEST(PulsantieraLookTest, CaptionNamesTheVendorsContacts) {
  Scene scene;
  scene.setSetting(setting::kVendorWebAddress, QStringLiteral("http://www.vendolin-esempio.it"));
  scene.setSetting(setting::kVendorContactEmail, QStringLiteral("assistenza@vendolin-esempio.it"));
  scene.setSetting(setting::kVendorContactTelephone, QStringLiteral("+39 02 1234567"));
  Pulsantiera& w = scene.load();
  const QString caption = QStringLiteral(
      "Vendolin 8.3 - Pulsantiera - http://www.vendolin-esempio.it - "
      "assistenza@vendolin-esempio.it - +39 02 1234567");
  EXPECT_EQ(w.windowTitle(), caption);
  EXPECT_EQ(w.Label7->text(), caption);
  EXPECT_EQ(pulsantieraCaption({}, QStringLiteral(" a@b.it "), {}),
            QStringLiteral("Vendolin 8.3 - Pulsantiera - a@b.it"));
  w.show();
  EXPECT_EQ(test::captionFaults(w), QStringList());
}

// --- Buttons -------------------------------------------------------------------------------

// With three clients, "SEND" sends the box's text and the time to each, lists it once and
// empties the box.
TEST(PulsantieraSendTest, SendReachesEveryClientOnce) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& a = scene.connect();
  ServerClient& b = scene.connect();
  ServerClient& c = scene.connect();
  EXPECT_EQ(w.List1->count(), 3);
  w.txtSendData->setText(QStringLiteral("ciao"));
  w.Command1->click();
  const QByteArray message("ciao 9.05.03");
  for (ServerClient* client : {&a, &b, &c})
    EXPECT_EQ(scene.after(*client, message.size()), message);
  QTest::qWait(50);
  for (ServerClient* client : {&a, &b, &c}) EXPECT_EQ(client->received, kGreeting + message);
  EXPECT_EQ(scene.board(), QStringList{QString::fromLatin1(message)});
  EXPECT_EQ(w.txtSendData->text(), QString());

  // "Cancella Board" empties the board alone.
  w.Command9->click();
  EXPECT_EQ(w.List2->count(), 0);
  EXPECT_EQ(w.List1->count(), 3);
}

// With no client a button sends nothing, adds an empty line to the board and keeps the text.
TEST(PulsantieraSendTest, NoClientEmptyBoardLineTextKept) {
  Scene scene;
  Pulsantiera& w = scene.load();
  w.txtSendData->setText(QStringLiteral("ciao"));
  w.Command2->click();
  w.Command1->click();
  EXPECT_EQ(scene.board(), (QStringList{QString(), QString()}));
  EXPECT_EQ(w.txtSendData->text(), QStringLiteral("ciao"));
}

struct ButtonCase {
  const char* name;
  void (Pulsantiera::*click)();
  QByteArray message;  // at 9.05.03
};

class PulsantieraButtonTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(PulsantieraButtonTest, SendsItsCodeMessage) {
  const ButtonCase& c = GetParam();
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  w.txtSendData->setText(QStringLiteral("resto"));
  (w.*c.click)();
  EXPECT_EQ(scene.after(client, c.message.size()), c.message);
  EXPECT_EQ(scene.board(), QStringList{QString::fromLatin1(c.message)});
  EXPECT_EQ(w.txtSendData->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PulsantieraButtonTest,
    ::testing::Values(ButtonCase{"Buy", &Pulsantiera::Command2_Click, "00 SB 9.05.03"},
                      ButtonCase{"Sell", &Pulsantiera::Command3_Click, "00 SS 9.05.03"},
                      ButtonCase{"DoubleBuy", &Pulsantiera::Command4_Click, "00 DB 9.05.03"},
                      ButtonCase{"DoubleSell", &Pulsantiera::Command5_Click, "00 DS 9.05.03"}),
    test::ByName());

// "Disconnetti Utente" closes the client numbered in `utente` and says so; the board and the
// others go on.
TEST(PulsantieraSendTest, DisconnectByNumber) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& one = scene.connect();
  ServerClient& two = scene.connect();
  w.utente->setText(QStringLiteral("1"));
  w.Command6->click();
  EXPECT_TRUE(one.waitUntilClosed());
  EXPECT_EQ(scene.fake.dialogs->texts(), QStringList{QStringLiteral("utente 1disconnesso")});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w.sckServer->clients() == std::vector<quint32>{2}; }, 10000));
  w.Command3->click();
  EXPECT_EQ(scene.after(two, 13), QByteArray("00 SS 9.05.03"));
  EXPECT_EQ(w.intMax(), 2u);
}

// --- Signal files --------------------------------------------------------------------------

struct FileCase {
  const char* name;
  int number;
  QByteArray content;
  QByteArray message;  // at 9.05.03
};

class PulsantieraFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(PulsantieraFileTest, AFileBecomesItsCodeMessageAndIsDeleted) {
  const FileCase& c = GetParam();
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  w.txtSendData->setText(QStringLiteral("resto"));
  scene.writeSignal(c.number, c.content);
  w.Timer1_Timer();
  EXPECT_EQ(scene.after(client, c.message.size()), c.message);
  EXPECT_EQ(scene.board(), QStringList{QString::fromLatin1(c.message)});
  EXPECT_FALSE(QFile::exists(scene.signalFile(c.number)));
  EXPECT_EQ(w.servizio, QString::number(c.number));
  // The free text is the buttons' alone.
  EXPECT_EQ(w.txtSendData->text(), QStringLiteral("resto"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PulsantieraFileTest,
    ::testing::Values(FileCase{"File7SB", 7, "SB\r\n", "07 SB 9.05.03"},
                      FileCase{"File12DS", 12, "DS\r\n", "12 DS 9.05.03"},
                      FileCase{"File3OtherCode", 3, "XXCiao\r\n", "03Ciao 9.05.03"},
                      FileCase{"File12OtherCode", 12, "XXCiao\r\n", "012Ciao 9.05.03"},
                      FileCase{"File50DB", 50, "DB", "50 DB 9.05.03"},
                      FileCase{"File5LongOnStop", 5, "XXLong on Stop 21345\n",
                               "05Long on Stop 21345 9.05.03"}),
    test::ByName());

// The price-alarm engine's `invia`: "0", `servizio` and its order text.
TEST(PulsantieraSendTest, TheEnginesInvia) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  w.servizio = QStringLiteral("1");
  w.segnalealtro = QStringLiteral(" SB");
  w.invia();
  EXPECT_EQ(scene.after(client, 13), QByteArray("01 SB 9.05.03"));
}

// Files 2 and 1 present at one tick go out in the order 1, 2, each once, and are deleted; the
// text rules set the alarm boxes.
TEST(PulsantieraReceptionTest, FilesOfOneTickLowestNumberFirst) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  scene.writeSignal(2, "XXClose Long 21290\r\n");
  scene.writeSignal(1, "SBLong on Stop 21345\r\n");
  w.Text1000->setText(QStringLiteral("LONG"));
  scene.writeSignal(3, "XXPosizione attuale FLAT\r\n");
  w.Timer1_Timer();
  const QByteArray sent(
      "01 SB 9.05.03"
      "02Close Long 21290 9.05.03"
      "03Posizione attuale FLAT 9.05.03");
  EXPECT_EQ(scene.after(client, sent.size()), sent);
  EXPECT_EQ(scene.board(), (QStringList{"01 SB 9.05.03", "02Close Long 21290 9.05.03",
                                        "03Posizione attuale FLAT 9.05.03"}));
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(QFile::exists(scene.signalFile(n))) << n;
  EXPECT_EQ(w.Text104->text(), QStringLiteral("21345"));
  EXPECT_EQ(w.Combo101->currentText(), QStringLiteral(">="));
  EXPECT_EQ(w.Combo102->currentText(), QStringLiteral("BUY"));
  EXPECT_EQ(w.Text4->text(), QStringLiteral("21290"));
  EXPECT_EQ(w.Text1000->text(), QStringLiteral("FLAT"));
  EXPECT_EQ(w.segnale, QStringLiteral("XX"));

  // Nothing is left for the next tick.
  w.Timer1_Timer();
  QTest::qWait(50);
  EXPECT_EQ(client.received.size(), kGreeting.size() + sent.size());
  EXPECT_EQ(w.List2->count(), 3);
}

// "START" deletes the files left from before unread and shows "STOP"; "STOP" goes back.
TEST(PulsantieraReceptionTest, StartDiscardsOldFilesUnread) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  for (int n = 1; n <= kSignalFiles; ++n) scene.writeSignal(n, "SB\r\n");
  w.show();
  w.Command7->click();
  EXPECT_TRUE(w.receiving());
  EXPECT_TRUE(w.Command8->isVisible());
  EXPECT_FALSE(w.Command7->isVisible());
  for (int n = 1; n <= kSignalFiles; ++n) EXPECT_FALSE(QFile::exists(scene.signalFile(n))) << n;
  QTest::qWait(300);  // a look at the folder comes and goes
  EXPECT_EQ(client.received, kGreeting);
  EXPECT_EQ(w.List2->count(), 0);
  EXPECT_TRUE(scene.fake.dialogs->texts().isEmpty());

  w.Command8->click();
  EXPECT_FALSE(w.receiving());
  EXPECT_TRUE(w.Command7->isVisible());
  EXPECT_FALSE(w.Command8->isVisible());
  // A file written while stopped waits.
  scene.writeSignal(4, "SS\r\n");
  QTest::qWait(300);
  EXPECT_EQ(client.received, kGreeting);
  EXPECT_TRUE(QFile::exists(scene.signalFile(4)));
}

// Started, a file written reaches the clients by itself: the folder's change, or its next look.
TEST(PulsantieraReceptionTest, StartedAWrittenFileGoesOut) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  w.Command7_Click();
  scene.writeSignal(9, "DS\r\n");
  EXPECT_EQ(scene.after(client, 13), QByteArray("09 DS 9.05.03"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(scene.signalFile(9)); }, 10000));
  EXPECT_EQ(scene.board(), QStringList{"09 DS 9.05.03"});
}

// A file that cannot be deleted after its dispatch goes out once, however many ticks see it,
// and the user is told once; a file that cannot be read is not dispatched, never with another
// file's code or text.
TEST(PulsantieraReceptionTest, UndeletableGoesOutOnceUnreadableNever) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  scene.writeSignal(2, "SB\r\n");
  w.Timer1_Timer();
  ASSERT_EQ(scene.after(client, 13), QByteArray("02 SB 9.05.03"));
  w.signalFolder().setRemover(
      [](const QString&) -> std::optional<QString> { return QStringLiteral("file in uso"); });
  scene.writeSignal(3, "DS\r\n");
  const QString unreadable = QFileInfo(scene.signalFile(4)).absoluteFilePath();
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
  for (int tick = 0; tick < 3; ++tick) w.Timer1_Timer();
  const QByteArray sent(
      "02 SB 9.05.03"
      "03 DS 9.05.03");
  EXPECT_EQ(scene.after(client, sent.size()), sent);
  QTest::qWait(50);
  EXPECT_EQ(client.received, kGreeting + sent);
  // Each failure once, as a timed line of the board and a notice that holds no tick.
  const QStringList board = scene.board();
  ASSERT_EQ(board.size(), 4);
  EXPECT_EQ(board.mid(0, 2), (QStringList{"02 SB 9.05.03", "03 DS 9.05.03"}));
  EXPECT_TRUE(board[2].startsWith(QStringLiteral("9.05.03  ")));
  EXPECT_TRUE(board[3].startsWith(QStringLiteral("9.05.03  Attenzione: impossibile leggere")));
  EXPECT_EQ(scene.fake.dialogs->boxes(), QStringList());
  const QStringList told = scene.fake.dialogs->notices();
  ASSERT_EQ(told.size(), 2);
  EXPECT_TRUE(
      told[0].contains(QStringLiteral("ts3.txt è stato inviato, ma il file non si può "
                                      "cancellare (file in uso)")))
      << told[0].toStdString();
  EXPECT_TRUE(told[1].startsWith(
      QStringLiteral("Attenzione: impossibile leggere il file dei segnali ") + unreadable))
      << told[1].toStdString();
}

// A signal file that is a link is never followed: a link to the user's password file sends
// none of it, and a link to a pipe never holds the window (the pipe's writer comes only seconds
// later); each is told once. A regular file beside them still goes out.
TEST(PulsantieraReceptionTest, ALinkIsNeverFollowed) {
  Scene scene;
  Pulsantiera& w = scene.load();
  ServerClient& client = scene.connect();
  test::TempDir elsewhere;
  const QString pipe = elsewhere.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), scene.signalFile(1)));
  ASSERT_TRUE(QFile::link(pipe, scene.signalFile(2)));
  scene.writeSignal(3, "SB\r\n");
  // A writer that opens the pipe after a while, so that a read that waits for one ends.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    if (fd < 0) return;
    static_cast<void>(::write(fd, "SB\r\n", 4));
    ::close(fd);
  });

  QElapsedTimer tick;
  tick.start();
  w.Timer1_Timer();
  EXPECT_LT(tick.elapsed(), 1000);
  writer.join();
  w.Timer1_Timer();
  QTest::qWait(100);
  EXPECT_EQ(client.received, kGreeting + "03 SB 9.05.03");
  // The board: the message sent, and each link told once as a timed line (whatever the ticks).
  QStringList sent;
  QStringList told;
  for (const QString& line : scene.board())
    (line.startsWith(QStringLiteral("9.05.03  ")) ? told : sent).append(line);
  EXPECT_EQ(sent, QStringList{"03 SB 9.05.03"});
  ASSERT_FALSE(told.isEmpty());
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("9.05.03  Attenzione: impossibile leggere il file "
                                                "dei segnali ") +
                                 scene.signalFile(1)))
      << told[0].toStdString();
  for (const QString& text : told + scene.fake.dialogs->notices()) {
    EXPECT_TRUE(text.contains(QStringLiteral("collegamento simbolico"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("root:"))) << text.toStdString();
  }
  EXPECT_LE(told.size(), 2);
  EXPECT_EQ(scene.fake.dialogs->boxes(), QStringList());
  EXPECT_TRUE(QFile::exists(QStringLiteral("/etc/passwd")));
}

}  // namespace
}  // namespace vendolin::sources
