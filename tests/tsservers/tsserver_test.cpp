// The signal-server window on the doubles of the services, reading TradeStation's table
// through unixODBC with SQLite's driver and serving clients on 127.0.0.1: its controls, load,
// configuration and buttons, the changes it lists, sends, waits for and logs, and a real
// signal-server client window that executes what it sends.
#include "tsservers/tsserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "receivers/tsclient.h"
#include "support/captions.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/paramnames.h"
#include "support/serverclient.h"
#include "support/tempdir.h"
#include "tradestationwindow.h"
#include "tsservers/inputt.h"
#include "serving/signalserver.h"

namespace vendolin::tsservers {
namespace {

using test::ServerClient;
using test::TempDir;

const QByteArray kGreeting("Connessione OK");

QStringList listed(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
  return out;
}

class TSServerTest : public TradeStationWindowTest<TSServer> {
 protected:
  TSServerTest() : TradeStationWindowTest(kTSServerConfig) {}

  // A configuration as the window saves it, rows at their design texts but for the rows the
  // test watches.
  static PositionConfigValues config() {
    return designConfig(QStringLiteral("QuickTrade"), QStringLiteral("8"), QStringLiteral("04"),
                        QStringLiteral("1"));
  }
  static void watch(PositionConfigValues& v, int r, const QString& system, const QString& symbol) {
    v.rows[r].sistema = system;
    v.rows[r].Text1a = symbol;
  }

  // The strategy "Trend" on "ES" watched on row 3, channel "3", a tenth of a second apart.
  void writeTrendOnChannel3() {
    PositionConfigValues v = config();
    watch(v, 3, "Trend", "ES");
    v.rows[3].canale = QStringLiteral("3");
    v.ritardo = QStringLiteral("0.1");
    writeConfig(v);
  }

  std::unique_ptr<ServerClient> connectClient() {
    const quint32 expected = w->sckServer->intMax() + 1;
    auto client = std::make_unique<ServerClient>(w->sckServer->serverPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->sckServer->intMax() == expected; }, 10000));
    EXPECT_TRUE(client->waitForBytes(kGreeting.size()));
    return client;
  }
  // What a client holds once the greeting and `lines` could have arrived, and a moment later
  // (so a line too many shows).
  static QByteArray heldAfterAMoment(ServerClient& client, const QStringList& lines) {
    client.waitForBytes(kGreeting.size() + toCp1252(lines.join(QString())).size());
    QTest::qWait(50);
    return client.received;
  }

  QStringList receivedLog() const {
    RecordReader reader(fromCp1252(TempDir::read(local(kReceivedLog))));
    QStringList out;
    while (std::optional<QString> f = reader.next()) out.append(*f);
    return out;
  }
  QString sound() const { return local(TSServer::kChangeSound); }
};

// ---- Controls ----

TEST_F(TSServerTest, CaptionHeadingAndDesignValues) {
  TSServer v(*fake.services);
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Server - Invio Segnali da Trade Station"));
  EXPECT_EQ(v.Text3[0]->text(), QStringLiteral("Server - Invio Segnali da Trade Station."));
  EXPECT_EQ(ui::backColour(v.Text3[0]), (Colour{128, 0, 0}));
  EXPECT_EQ(ui::foreColour(v.Text3[0]), (Colour{255, 255, 255}));
  EXPECT_EQ(ui::ownFont(v.Text3[0])->pointSizeF(), 13.5);
  EXPECT_TRUE(ui::ownFont(v.Text3[0])->bold());

  EXPECT_TRUE(v.sounds->isChecked());
  EXPECT_EQ(v.sounds->text(), QStringLiteral("Allarmi sonori"));
  EXPECT_EQ(v.ritardoLabel->text(), QStringLiteral("Ritardo (sec)"));
  EXPECT_EQ(v.ritardo->text(), QString());
  EXPECT_EQ(v.ritardo->toolTip(),
            QStringLiteral("Definisce il tempo che deve intercorrere tra l'esecuzione/invio ai "
                           "client di segnali ricevuti contemporaneamente."));
  EXPECT_EQ(v.Command4->text(), QStringLiteral("Salva configurazione"));
  EXPECT_EQ(v.Command4->toolTip(), QStringLiteral("Salva la configurazione impostata."));
  EXPECT_EQ(v.Command1->text(), QStringLiteral("Help"));
  EXPECT_EQ(v.Command2->text(), QStringLiteral("Cancella segnali"));
  EXPECT_EQ(v.Command2->toolTip(), QStringLiteral("Cancella la lista dei segnali sottostante"));
  EXPECT_EQ(v.storicoLabel->text(), QStringLiteral("Storico Segnali"));
  EXPECT_EQ(v.utentiLabel->text(), QStringLiteral("Utenti Connessi"));
  EXPECT_EQ(v.Command6->text(), QStringLiteral("Disconnetti Utente"));
  EXPECT_EQ(v.utente->text(), QStringLiteral("0"));
  EXPECT_STREQ(v.sckServer->profile().window, serving::kSignalServerTSServer.window);
  EXPECT_EQ(v.Timer3->interval(), 1289);
  EXPECT_FALSE(v.Timer3->isActive());  // from the end of the load
  EXPECT_EQ(v.Timer1->interval(), 60000);
  EXPECT_FALSE(v.Timer1->isActive());

  // The hidden settings of the publisher, at their design values.
  EXPECT_EQ(v.piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(v.piattaforma->count(), 0);
  EXPECT_FALSE(v.esegui->isChecked());
  EXPECT_FALSE(v.conferma->isChecked());
  EXPECT_FALSE(v.viaftp->isChecked());
  EXPECT_EQ(v.vuqtext->text(), QStringLiteral("01"));
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           v.piattaforma, v.piattaformaLabel, v.esegui, v.conferma, v.viaftp, v.vuqtext, v.vuqLabel,
           v.Text3[1], v.manual.manualeLabel, v.manual.compra[1], v.manual.vendi[18],
           v.manual.Flat[7], v.manual.LONG[18], v.manual.SHORT[1], v.Image3[1], v.Image4[18],
           v.posprec[18], v.posizioneTotaleLabel})
    EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();

  // Shown columns with their headings; the room, block, contracts, Exe, memory and file
  // columns hidden with theirs.
  using C = PositionColumn;
  for (const auto& [column, heading] :
       std::initializer_list<std::pair<C, const char*>>{{C::Canale, "Ch"},
                                                        {C::Simbolo, "Simbolo TS"},
                                                        {C::Sistema, "Sistema"},
                                                        {C::Posizione, "Posizione"},
                                                        {C::PrezzoIn, "Prezzo In"},
                                                        {C::OraFine, "OraFine"}}) {
    ASSERT_NE(v.rows.heading(column), nullptr) << heading;
    EXPECT_EQ(v.rows.heading(column)->text(), QString::fromLatin1(heading));
    EXPECT_FALSE(v.rows.heading(column)->isHidden()) << heading;
  }
  for (const auto& [column, heading] :
       std::initializer_list<std::pair<C, const char*>>{{C::Room, "Room"},
                                                        {C::Block, "Block"},
                                                        {C::Pezzi, "Pezzi"},
                                                        {C::Exe, "Exe"},
                                                        {C::PosPrec, "Pos Prec"},
                                                        {C::File, "File"}}) {
    ASSERT_NE(v.rows.heading(column), nullptr) << heading;
    EXPECT_EQ(v.rows.heading(column)->text(), QString::fromLatin1(heading));
    EXPECT_TRUE(v.rows.heading(column)->isHidden()) << heading;
  }
  for (int r : {1, 2, 3, 4, 18}) {
    SCOPED_TRACE(r);
    const QString two = QStringLiteral("%1").arg(r, 2, 10, QChar(u'0'));
    const PositionRows& rows = v.rows;
    EXPECT_EQ(rows.canale[r]->text(), two);
    EXPECT_EQ(rows.Text1a[r]->text(), QStringLiteral("SIMBOLO"));
    EXPECT_EQ(rows.sistema[r]->text(), QString());
    EXPECT_EQ(rows.ora[r]->text(), QStringLiteral("22.30"));
    EXPECT_EQ(rows.pos[r]->text(), r <= 2 ? QString() : QStringLiteral(" "));
    EXPECT_EQ(rows.text1[r]->text(), QStringLiteral("01"));
    EXPECT_EQ(rows.simbolotol[r]->text(), r <= 3 ? QStringLiteral("F%1").arg(r + 1) : QString());
    EXPECT_EQ(rows.pezzi[r]->text(), QStringLiteral("1"));
    EXPECT_EQ(rows.file[r]->text(), two + QStringLiteral(".txt"));
    EXPECT_FALSE(rows.sendsms[r]->isChecked());
    for (QWidget* shown : std::initializer_list<QWidget*>{
             rows.canale[r], rows.Text1a[r], rows.sistema[r], rows.Text2a[r], rows.pos[r],
             rows.prezzoin[r], rows.ora[r]})
      EXPECT_FALSE(shown->isHidden());
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             rows.text1[r], rows.simbolotol[r], rows.pezzi[r], rows.sendsms[r],
             rows.posizioneprecedente[r], rows.file[r]})
      EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(rows.delay[r], nullptr);
    EXPECT_EQ(rows.Text1a[r]->toolTip().isEmpty(), r != 1);
  }
  EXPECT_EQ(v.rows.Text1a[1]->toolTip(),
            QStringLiteral("Inserire il codice identiificativo del titolo. L'impostazione "
                           "dipende dalla piattorfa di trading che si intende utilizzare. Per la "
                           "configurazione si rimanda all'istruzioni disponibili sul sito "
                           "http://www.example.com."));
  EXPECT_EQ(v.rows.sistema[1]->toolTip(),
            QStringLiteral("Inserire il nome (completo o parziale) del trading system su Trade "
                           "Station che si desidera seguire. "));
  EXPECT_EQ(v.rows.Text2a[1]->toolTip(),
            QStringLiteral("Posizione del sistema (rilevato da Vendolin)"));
  EXPECT_EQ(v.rows.prezzoin[1]->toolTip(), QStringLiteral("Prezzo di ingresso"));
  EXPECT_EQ(v.rows.ora[1]->toolTip(),
            QStringLiteral("Orario a cui Vendolin chiude la posizione (i segnali successivi "
                           "generati da Trade Station verranno ignorati)"));
}

TEST_F(TSServerTest, EveryCaptionShowsWholeAtTheWindowsFont) {
  open();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(test::captionFaults(*w).isEmpty())
      << test::captionFaults(*w).join(u'\n').toStdString();
}

// ---- Load ----

// The load ticks the hidden execution boxes, listens, reads the configuration (the contracts
// always "1"), counts the phone list, lists the platforms under the saved one, finds the
// database and starts the tick.
TEST_F(TSServerTest, TheLoadReadsEverything) {
  PositionConfigValues v = config();
  watch(v, 3, "Trend", "ES");
  v.rows[3].simbolotol = QStringLiteral("F7");
  v.rows[3].ora = QStringLiteral("21.45");
  v.rows[3].text1 = QStringLiteral("02");
  v.ritardo = QStringLiteral("2.5");
  for (int r = 1; r <= kPositionRows; ++r) v.rows[r].pezzi = QStringLiteral("3");
  writeConfig(v);
  dir.write(QStringLiteral("drive_c/vendolin/numeri.txt"), "\"3331234567\"\r\n\"3471234567\"\r\n");
  open();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loadShown.isEmpty()) << loadShown.join(u'\n').toStdString();
  EXPECT_TRUE(timerRanAfterLoad);
  EXPECT_TRUE(w->sckServer->isListening());
  EXPECT_TRUE(w->esegui->isChecked());
  for (int r = 1; r <= kPositionRows; ++r) {
    EXPECT_EQ(w->rows.sendsms[r]->isChecked(), r <= 2) << r;
    EXPECT_EQ(w->rows.pezzi[r]->text(), QStringLiteral("1")) << r;
  }
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("QuickTrade"));
  QStringList platforms;
  for (int k = 0; k < w->piattaforma->count(); ++k) platforms.append(w->piattaforma->itemText(k));
  EXPECT_EQ(platforms,
            (QStringList{"FXRefco", "GlobalFX", "Jtrader", "Jtrainer", "QuickTrade", "RealTick",
                         "PowerDesk", "SellaExtreme", "Strategy Runner", "T3", "Visualtrader"}));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("2.5"));
  EXPECT_EQ(w->rows.Text1a[3]->text(), QStringLiteral("ES"));
  EXPECT_EQ(w->rows.sistema[3]->text(), QStringLiteral("Trend"));
  EXPECT_EQ(w->rows.simbolotol[3]->text(), QStringLiteral("F7"));
  EXPECT_EQ(w->rows.ora[3]->text(), QStringLiteral("21.45"));
  EXPECT_EQ(w->rows.text1[3]->text(), QStringLiteral("02"));
  EXPECT_EQ(w->rows.canale[3]->text(), QStringLiteral("03"));
  EXPECT_EQ(w->i, 2);
  EXPECT_EQ(w->tol, QStringLiteral("Jtrader"));  // the platform before the file was read
  EXPECT_EQ(w->percorso, QStringLiteral("c:\\Vendolin\\"));
  EXPECT_EQ(w->vuq, QStringLiteral("04"));
  EXPECT_EQ(w->numerosimboli, 18);
}

// No file: the rows lose their design texts and the room, the platform becomes "GlobalFX" and
// the wait "8"; a save right away writes six empty texts and "1" in each row's record.
TEST_F(TSServerTest, AMissingFileEmptiesTheRowsAndTheSaveWritesThem) {
  open();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("GlobalFX"));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("8"));
  EXPECT_EQ(w->i, 0);
  for (int r = 1; r <= kPositionRows; ++r) {
    for (QLineEdit* e : {w->rows.text1[r], w->rows.Text1a[r], w->rows.sistema[r],
                         w->rows.simbolotol[r], w->rows.ora[r], w->rows.canale[r]})
      EXPECT_EQ(e->text(), QString()) << r;
    EXPECT_EQ(w->rows.pezzi[r]->text(), QStringLiteral("1"));
  }
  ASSERT_TRUE(w->Command4_Click());
  QByteArray expected = "\"GlobalFX\",\"8\"\r\n";
  for (int r = 1; r <= kPositionRows; ++r) expected += "\"\",\"\",\"\",\"\",\"1\",\"\",\"\"\r\n";
  EXPECT_EQ(TempDir::read(local(kTSServerConfig.path)), expected);
  EXPECT_TRUE(fake.dialogs->texts().isEmpty());
}

struct LoadCase {
  const char* name;
  const char* ritardo;  // saved
  const char* shown;    // after the load
};

class TSServerLoad : public TSServerTest, public ::testing::WithParamInterface<LoadCase> {};

// A wait whose numeric value is 0 loads as "8"; any other stays as saved.
TEST_P(TSServerLoad, TheWaitLoadsAsSavedUnlessItReadsZero) {
  PositionConfigValues v = config();
  v.ritardo = QString::fromLatin1(GetParam().ritardo);
  writeConfig(v);
  open();
  EXPECT_EQ(w->ritardo->text(), QString::fromLatin1(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Table, TSServerLoad,
                         ::testing::Values(LoadCase{"Zero", "0", "8"}, LoadCase{"Empty", "", "8"},
                                           LoadCase{"NoNumber", "abc", "8"},
                                           LoadCase{"Fraction", "0.5", "0.5"},
                                           LoadCase{"Three", "3", "3"}),
                         test::ByName());

// Saved and loaded again, every saved box comes back; the contracts come back as "1" and a
// channel saved as "7" as typed, which the tick pads in the box.
TEST_F(TSServerTest, WhatIsSavedLoadsAgain) {
  open();
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  w->ritardo->setText(QStringLiteral("5"));
  for (int r = 1; r <= kPositionRows; ++r) {
    w->rows.text1[r]->setText(QStringLiteral("%1").arg(r % 10));
    w->rows.Text1a[r]->setText(QStringLiteral("SYM%1").arg(r));
    w->rows.sistema[r]->setText(QStringLiteral("Sys, %1").arg(r));
    w->rows.simbolotol[r]->setText(QStringLiteral("ES 03-27 (%1)").arg(r));
    w->rows.pezzi[r]->setText(QStringLiteral("3"));
    w->rows.ora[r]->setText(QStringLiteral("2%1.00").arg(r % 4));
    w->rows.canale[r]->setText(QString::number(r));
  }
  ASSERT_TRUE(w->Command4_Click());
  const QByteArray saved = TempDir::read(local(kTSServerConfig.path));
  EXPECT_TRUE(
      saved.contains("\"7\",\"SYM7\",\"Sys, 7\",\"ES 03-27 (7)\",\"3\",\"23.00\",\"7\"\r\n"));

  open();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Strategy Runner"));
  EXPECT_EQ(w->ritardo->text(), QStringLiteral("5"));
  for (int r = 1; r <= kPositionRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(w->rows.text1[r]->text(), QStringLiteral("%1").arg(r % 10));
    EXPECT_EQ(w->rows.Text1a[r]->text(), QStringLiteral("SYM%1").arg(r));
    EXPECT_EQ(w->rows.sistema[r]->text(), QStringLiteral("Sys, %1").arg(r));
    EXPECT_EQ(w->rows.simbolotol[r]->text(), QStringLiteral("ES 03-27 (%1)").arg(r));
    EXPECT_EQ(w->rows.pezzi[r]->text(), QStringLiteral("1"));
    EXPECT_EQ(w->rows.ora[r]->text(), QStringLiteral("2%1.00").arg(r % 4));
    EXPECT_EQ(w->rows.canale[r]->text(), QString::number(r));
  }
  tick();
  EXPECT_EQ(w->rows.canale[7]->text(), QStringLiteral("07"));
  EXPECT_EQ(w->rows.canale[12]->text(), QStringLiteral("12"));
  EXPECT_EQ(w->rows.text1[7]->text(), QStringLiteral("07"));
}

// A file that ends early empties the boxes it does not reach, as a missing file empties them
// all.
TEST_F(TSServerTest, AShortFileEmptiesTheRowsItLacks) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg_server.txt"),
            "\"Jtrader\",\"3\"\r\n"
            "\"04\",\"ES\",\"Trend\",\"F2\",\"1\",\"22.30\",\"01\"\r\n"
            "\"04\",\"NQ\",\"Swing\"\r\n");
  open();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(w->rows.Text1a[1]->text(), QStringLiteral("ES"));
  EXPECT_EQ(w->rows.canale[1]->text(), QStringLiteral("01"));
  EXPECT_EQ(w->rows.sistema[2]->text(), QStringLiteral("Swing"));
  EXPECT_EQ(w->rows.ora[2]->text(), QString());
  EXPECT_EQ(w->rows.canale[2]->text(), QString());
  for (int r = 3; r <= kPositionRows; ++r) {
    EXPECT_EQ(w->rows.Text1a[r]->text(), QString()) << r;
    EXPECT_EQ(w->rows.text1[r]->text(), QString()) << r;
    EXPECT_EQ(w->rows.pezzi[r]->text(), QStringLiteral("1")) << r;
  }
}

TEST_F(TSServerTest, AFailedSaveIsTold) {
  open();
  // A folder where the file should be.
  const QString path =
      fake.services->paths.forWriting(QString::fromLatin1(kTSServerConfig.savePath));
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_FALSE(w->Command4_Click());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Impossibile salvare la configurazione nel file "
                                       "c:\\vendolin\\vendolin_cfg_Server.txt (") +
                        path + u')'});
}

// No database anywhere: the path dialog shows, the window closes itself and its port is free
// at once, for the window opened next.
TEST_F(TSServerTest, WithoutADatabaseTheDialogShowsTheWindowClosesAndThePortIsFree) {
  dir.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"),
            "\"C:\\Nowhere\\alerts11.mdb\"\r\n");
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
    port = probe.serverPort();
  }
  setting(setting::kServerPort, QString::number(port));
  QPointer<TSServer> v = new TSServer(*fake.services);
  EXPECT_FALSE(v->Form_Load());
  ASSERT_FALSE(v.isNull());  // gone once the program's events run
  EXPECT_FALSE(v->isVisible());
  EXPECT_FALSE(v->sckServer->isListening());
  EXPECT_FALSE(v->Timer3->isActive());
  QTcpServer next;
  EXPECT_TRUE(next.listen(QHostAddress::Any, port)) << next.errorString().toStdString();
  EXPECT_TRUE(fake.dialogs->texts().isEmpty());

  Inputt* dialog = Inputt::shared(*fake.services);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->Text1->text(), QStringLiteral("C:\\Nowhere\\alerts11.mdb"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.isNull());
}

// `Timer1`, which nothing switches on: the database is opened again and the tick switched on;
// the next tick reads the table as it stands.
TEST_F(TSServerTest, TimerOneOpensTheDatabaseAgainAndStartsTheTick) {
  PositionConfigValues v = config();
  watch(v, 1, QStringLiteral("Trend"), QStringLiteral("ES"));
  writeConfig(v);
  open();
  w->Timer1_Timer();
  EXPECT_TRUE(w->Timer3->isActive());
  EXPECT_FALSE(w->Timer1->isActive());
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  EXPECT_EQ(w->rows.Text2a[1]->text(), QStringLiteral("LONG"));
  EXPECT_TRUE(fake.dialogs->texts().isEmpty());
}

// ---- Buttons ----

// The help message's own text; the message and the page are shown as the publisher's
// (tradestationwindows_test.cpp).
TEST(TSServerHelp, TheMessageNamesTheColumnsAndEndsWithABlank) {
  const QString text = TSServer::helpText();
  EXPECT_TRUE(text.contains(
      QStringLiteral("(o per Jtrader il tasto funzione del caso - es. f1, F2 etc...)")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("Tracking center di Trade Station. ")));
  EXPECT_FALSE(text.contains(QStringLiteral("colonna Exe")));
}

// A client is listed with its number and time and logged; the text it sends is listed; the
// number in `utente` disconnects it, told in a box.
TEST_F(TSServerTest, ClientsAreListedAndDisconnectedByNumber) {
  open();
  auto client = connectClient();
  ASSERT_EQ(w->List2->count(), 1);
  EXPECT_TRUE(w->List2->item(0)->text().endsWith(QStringLiteral(" 1   10.30.05")))
      << w->List2->item(0)->text().toStdString();
  EXPECT_TRUE(
      TempDir::read(local("c:\\vendolin\\vendolin_clientconnessi.txt")).contains(" 1   10.30.05"));
  client->send("ciao");
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->List2->count() == 2; }, 10000));
  EXPECT_EQ(w->List2->item(1)->text(), QStringLiteral("ciao"));
  w->utente->setText(QStringLiteral("1"));
  w->Command6->click();
  EXPECT_TRUE(client->waitUntilClosed());
  EXPECT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("utente 1disconnesso")});
}

// `invia`, which nothing calls: "0", a blank and the time to every client, the last one
// listed.
TEST_F(TSServerTest, InviaSendsZeroAndTheTime) {
  open();
  w->invia();
  EXPECT_EQ(listed(w->List1), QStringList{QString()});  // no client yet: nothing was sent
  auto client = connectClient();
  w->invia();
  EXPECT_EQ(heldAfterAMoment(*client, {QStringLiteral("0 10.30.05")}), kGreeting + "0 10.30.05");
  EXPECT_EQ(w->List1->item(1)->text(), QStringLiteral("0 10.30.05"));
}

// ---- The changes sent ----

// Rows 1 and 5 change in one tick: row 1's change is listed and sent, then the window waits
// `ritardo` with the tick off and logs it; only then row 5's change goes, at least 8 seconds
// later, and is waited for and logged in turn.
TEST_F(TSServerTest, TwoChangesOfOneTickGoOutRitardoApartEachLoggedAfterItsWait) {
  PositionConfigValues v = config();
  watch(v, 1, "Trend", "ES");
  watch(v, 5, "Swing", "NQ");
  writeConfig(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000, QStringLiteral("Short 2"));
  open();
  ASSERT_TRUE(loaded);
  auto client = connectClient();

  // What the window shows, has sent and has logged while it waits, and the tick's timer.
  QStringList waits;
  fake.clock->observer = [&](const QString&) {
    const QString state = QStringLiteral("listed %1 logged %2 timer %3")
                              .arg(w->List1->count())
                              .arg(receivedLog().size())
                              .arg(w->Timer3->isActive() ? "on" : "off");
    if (waits.isEmpty() || waits.last() != state) waits.append(state);
  };
  const qint64 start = fake.clock->monotonicMs();
  w->Timer3->start();
  w->Timer3_Timer();
  fake.clock->observer = nullptr;
  EXPECT_EQ(fake.clock->monotonicMs() - start, 16000);
  EXPECT_EQ(waits, (QStringList{QStringLiteral("listed 2 logged 0 timer off"),
                                QStringLiteral("listed 4 logged 2 timer off")}));
  EXPECT_TRUE(w->Timer3->isActive());  // the tick's end switched it on again
  w->Timer3->stop();

  const QString first =
      QStringLiteral("01 A 2026/12/14 10.30.05   Posizione attuale    (4500)   1 LONG");
  const QString second =
      QStringLiteral("05 A 2026/12/14 10.30.13   Posizione attuale    (17000)   -2 SHORT");
  EXPECT_EQ(listed(w->List1),
            (QStringList{QStringLiteral("01 A 10.30.05    BUY 1   (4500)"), first,
                         QStringLiteral("05 A 10.30.13    SELL -2   (17000)"), second}));
  EXPECT_EQ(heldAfterAMoment(*client, {first, second}), kGreeting + toCp1252(first + second));
  EXPECT_EQ(
      receivedLog(),
      (QStringList{QStringLiteral("01 A 2026/12/14 10.30.05     (4500)   BUY  1"), first,
                   QStringLiteral("05 A 2026/12/14 10.30.13     (17000)   SELL  -2"), second}));
  EXPECT_EQ(fake.sound->played, (QStringList{sound(), sound()}));
  // Every tick opens both logs: the executed one is there, empty, as this window executes
  // nothing.
  EXPECT_TRUE(QFile::exists(local(kExecutedLog)));
  EXPECT_EQ(TempDir::read(local(kExecutedLog)), QByteArray());
}

// The database goes away while the window runs and comes back. Its failure is told in the list
// and in a notice that nobody answers, which holds no tick: the next change reaches the client
// within one tick of its commit.
TEST_F(TSServerTest, ADatabaseAwayHoldsNoTick) {
  PositionConfigValues v = config();
  watch(v, 1, "Trend", "ES");
  v.ritardo = QStringLiteral("0.01");
  writeConfig(v);
  open();
  ASSERT_TRUE(loaded);
  auto client = connectClient();
  fake.dialogs->holdBoxes(20000);
  w->Timer3->start();
  const QString away = table->path() + QStringLiteral(".away");
  ASSERT_TRUE(QFile::rename(table->path(), away));
  ASSERT_TRUE(test::runEventsUntil(
      [&] { return fake.dialogs->noticeOpen(QStringLiteral("database")); }, 10000));
  ASSERT_EQ(w->List1->count(), 1);
  EXPECT_TRUE(w->List1->item(0)->text().startsWith(
      QStringLiteral("10.30.05  Il database di Trade Station non si può leggere: ")))
      << w->List1->item(0)->text().toStdString();
  EXPECT_TRUE(w->List1->item(0)->text().contains(QStringLiteral("il file non esiste più")));

  ASSERT_TRUE(QFile::rename(away, table->path()));
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  // The tick the change is listed (and sent) in: the first after the commit.
  test::TimeoutCount ticks(w->Timer3);
  int listedInTick = -1;
  QObject::connect(w->List1->model(), &QAbstractItemModel::rowsInserted, w.get(), [&] {
    if (listedInTick < 0 && w->List1->count() > 1) listedInTick = ticks.count();
  });
  const QByteArray line("01 A 2026/12/14 10.30.05   Posizione attuale    (4500)   1 LONG");
  ASSERT_TRUE(test::runEventsUntil([&] { return client->received == kGreeting + line; }, 10000))
      << client->received.toStdString();
  EXPECT_EQ(listedInTick, 0);
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  EXPECT_EQ(fake.dialogs->notices().size(), 1);
}

// With no client the change is listed, sounded, waited for and logged all the same; with
// "Allarmi sonori" unticked nothing sounds.
TEST_F(TSServerTest, WithoutClientsAChangeIsListedWaitedForAndLogged) {
  PositionConfigValues v = config();
  watch(v, 2, "Trend", "ES");
  writeConfig(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  open();
  w->sounds->setChecked(false);
  const qint64 start = fake.clock->monotonicMs();
  tick();
  EXPECT_EQ(fake.clock->monotonicMs() - start, 8000);
  EXPECT_EQ(w->List1->count(), 2);
  EXPECT_EQ(receivedLog().size(), 2);
  EXPECT_TRUE(fake.sound->played.isEmpty());
  EXPECT_EQ(w->sckServer->intMax(), 0u);
}

// Three clients, the second gone: the first and the third get the line, and the tick goes on.
TEST_F(TSServerTest, AClientThatLeftIsSkipped) {
  PositionConfigValues v = config();
  watch(v, 1, "Trend", "ES");
  v.ritardo = QStringLiteral("0.5");
  writeConfig(v);
  open();
  auto one = connectClient();
  auto two = connectClient();
  auto three = connectClient();
  two->leave();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->sckServer->clients().size() == 2; }, 10000));
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  tick();
  const QString line =
      QStringLiteral("01 A 2026/12/14 10.30.05   Posizione attuale    (4500)   1 LONG");
  EXPECT_EQ(heldAfterAMoment(*one, {line}), kGreeting + toCp1252(line));
  EXPECT_EQ(heldAfterAMoment(*three, {line}), kGreeting + toCp1252(line));
  EXPECT_EQ(two->received, kGreeting);
  EXPECT_EQ(receivedLog().size(), 2);
}

// A change to short 2 on channel "3": the client gets the position line's bytes, nothing
// before or after them; the strategy's record going sends the closing line.
TEST_F(TSServerTest, TheWireCarriesThePositionLineExactly) {
  writeTrendOnChannel3();
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Short 2"));
  open();
  auto client = connectClient();
  tick();
  const QByteArray shortTwo = "03 A 2026/12/14 10.30.05   Posizione attuale    (4500)   -2 SHORT";
  EXPECT_EQ(heldAfterAMoment(*client, {QString::fromLatin1(shortTwo)}), kGreeting + shortTwo);

  table->clear();
  client->received.clear();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 31, 0)));
  tick();
  const QByteArray flat = "03 A 2026/12/14 10.31.00   Posizione attuale    (Flat)   0 FLAT";
  ASSERT_TRUE(client->waitForBytes(flat.size()));
  QTest::qWait(50);
  EXPECT_EQ(client->received, flat);
}

// A tick that finds nothing to send opens both logs all the same: they are there from the
// window's first tick on, empty.
TEST_F(TSServerTest, EveryTickOpensBothLogs) {
  writeConfig(config());
  open();
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(QFile::exists(local(kReceivedLog)));
  ASSERT_FALSE(QFile::exists(local(kExecutedLog)));
  tick();
  for (const char* log : {kReceivedLog, kExecutedLog}) {
    EXPECT_TRUE(QFile::exists(local(log))) << log;
    EXPECT_EQ(TempDir::read(local(log)), QByteArray()) << log;
  }
  EXPECT_EQ(w->List1->count(), 0);
}

// A row closed at its end time and then pointed at another strategy, which is Long 1, lists
// and sends that position at the next tick, as a row filled in anew does.
TEST_F(TSServerTest, ARowPointedAtAnotherStrategySendsItsPosition) {
  PositionConfigValues v = config();
  watch(v, 1, "Trend", "ES");
  v.rows[1].ora = QStringLiteral("10.31");
  v.ritardo = QStringLiteral("0.1");
  writeConfig(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  table->add(QStringLiteral("Swing"), QStringLiteral("NQ"), 17000, QStringLiteral("Long 1"));
  open();
  ASSERT_TRUE(loaded);
  auto client = connectClient();
  tick();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 31, 0)));
  tick();
  const QString opened =
      QStringLiteral("01 A 2026/12/14 10.30.05   Posizione attuale    (4500)   1 LONG");
  const QString closed =
      QStringLiteral("01 A 2026/12/14 10.31.00   Posizione attuale    (Flat)   0 FLAT");
  ASSERT_EQ(heldAfterAMoment(*client, {opened, closed}), kGreeting + toCp1252(opened + closed));

  w->rows.sistema[1]->setText(QStringLiteral("Swing"));
  w->rows.Text1a[1]->setText(QStringLiteral("NQ"));
  w->rows.ora[1]->setText(QStringLiteral("22.30"));
  client->received.clear();
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 32, 0)));
  tick();
  const QString taken =
      QStringLiteral("01 A 2026/12/14 10.32.00   Posizione attuale    (17000)   1 LONG");
  EXPECT_EQ(heldAfterAMoment(*client, {taken}), toCp1252(taken));
  EXPECT_EQ(listed(w->List1).mid(4),
            (QStringList{QStringLiteral("01 A 10.32.00    BUY 1   (17000)"), taken}));
  EXPECT_EQ(w->rows.Text2a[1]->text(), QStringLiteral("LONG"));
}

// A strategy typed into a row counts once the typing ends: "Trend" on the way to "Trend2" takes
// no position of the strategy Trend, and the clients get Trend2's alone.
TEST_F(TSServerTest, AStrategyTypedIntoARowCountsOnceTheTypingEnds) {
  PositionConfigValues v = config();
  v.rows[1].Text1a = QStringLiteral("ES");
  v.ritardo = QStringLiteral("0.1");
  writeConfig(v);
  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 1"));
  table->add(QStringLiteral("Trend2"), QStringLiteral("ES"), 4510, QStringLiteral("Short 1"));
  open();
  ASSERT_TRUE(loaded);
  auto client = connectClient();
  w->show();
  QLineEdit* sistema = w->rows.sistema[1];
  sistema->setFocus();
  QTest::keyClicks(sistema, QStringLiteral("Trend"));
  tick();
  EXPECT_EQ(w->List1->count(), 0);
  EXPECT_EQ(w->rows.Text2a[1]->text(), QStringLiteral("FLAT"));

  QTest::keyClicks(sistema, QStringLiteral("2"));
  QTest::keyClick(sistema, Qt::Key_Return);
  tick();
  const QString line =
      QStringLiteral("01 A 2026/12/14 10.30.05   Posizione attuale    (4510)   -1 SHORT");
  EXPECT_EQ(heldAfterAMoment(*client, {line}), kGreeting + toCp1252(line));
  EXPECT_EQ(w->rows.Text2a[1]->text(), QStringLiteral("SHORT"));
}

// A client that sends junk without pause, from a thread of its own, until it goes.
class JunkClient {
 public:
  explicit JunkClient(quint16 port) {
    thread_ = std::thread([this, port] {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
      if (!socket.waitForConnected(10000)) return;
      QByteArray junk(1000, 'x');
      for (qsizetype i = 0; i < junk.size(); ++i) junk[i] = char(i * 37 % 256);
      while (!stop_ && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(junk);
        static_cast<void>(socket.waitForBytesWritten(100));
      }
    });
  }
  ~JunkClient() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// One client flooding the server with junk never holds the others' messages back: the next
// position change reaches another client at the next tick, and the list shows little of the
// junk, printable only.
TEST_F(TSServerTest, AClientSendingJunkWithoutPauseNeverDelaysTheOthers) {
  writeTrendOnChannel3();
  open();
  w->show();  // its list lays out every line it gets, as on the screen
  auto client = connectClient();
  const JunkClient junk(w->sckServer->serverPort());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->sckServer->intMax() == 2; }, 10000));
  QTest::qWait(3000);  // the junk pours in

  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Short 2"));
  QElapsedTimer sent;
  sent.start();
  w->Timer3->start();
  const QByteArray shortTwo = "03 A 2026/12/14 10.30.05   Posizione attuale    (4500)   -2 SHORT";
  ASSERT_TRUE(client->waitForBytes(kGreeting.size() + shortTwo.size()))
      << "after " << sent.elapsed() << " ms";
  // The tick is due 1.3 s after the timer starts; the junk may not make it much later.
  EXPECT_LT(sent.elapsed(), 2000);
  EXPECT_EQ(client->received, kGreeting + shortTwo);
  w->Timer3->stop();

  const QStringList lines = listed(w->List2);
  EXPECT_LT(lines.size(), 40);
  for (const QString& line : lines) {
    EXPECT_LE(line.size(), 200);
    for (const QChar c : line) EXPECT_TRUE(c.isPrint()) << line.toStdString();
  }
}

// ---- With a real signal-server client ----

// The client window, connected to this window's port, shows each line and moves its row:
// channel 3 to LONG, then to FLAT when the strategy's record goes. Five rows that change in
// one tick with no wait reach it as five whole lines, none merged or lost.
TEST_F(TSServerTest, ASignalServerClientMovesItsRowsOnWhatIsSent) {
  PositionConfigValues v = config();
  watch(v, 3, "Trend", "ES");
  for (int r : {1, 2, 4, 5, 6}) watch(v, r, QStringLiteral("Swing"), QStringLiteral("S%1").arg(r));
  writeConfig(v);
  open();
  ASSERT_TRUE(loaded);

  receivers::TSClientConfigValues c;
  c.platform = QStringLiteral("Jtrader");
  c.listaservers = QStringLiteral("127.0.0.1");
  for (int k = 1; k <= receivers::kChannelRows; ++k) {
    c.rows[k].canale = QStringLiteral("%1").arg(k, 2, 10, QChar(u'0'));
    c.rows[k].posprec = QStringLiteral("0");
    c.rows[k].pezzi = QStringLiteral("1");  // contracts per unit of the line's position
  }
  ASSERT_TRUE(writeRecordsAtomically(
      receivers::tsclientConfigRecords(c),
      fake.services->paths.forWriting(QString::fromLatin1(receivers::kTSClientConfigPath))));
  setting(setting::kClientServerPort, QString::number(w->sckServer->serverPort()));
  receivers::TSClient client(*fake.services);
  client.setAttribute(Qt::WA_DeleteOnClose, false);
  client.Form_Load();
  client.Timer1->stop();
  client.Timer2->stop();
  client.Timer3->stop();
  ASSERT_TRUE(test::runEventsUntil([&] { return !client.oraarrivosegnale.isEmpty(); }, 10000));
  EXPECT_EQ(w->sckServer->intMax(), 1u);
  const auto board = [&client] {
    QStringList out;
    for (const QString& line : listed(client.List1))
      if (line.contains(QStringLiteral("Posizione attuale"))) out.append(line);
    return out;
  };

  // The line the server sent last, as it listed it.
  const auto sentLast = [this] { return w->List1->item(w->List1->count() - 1)->text(); };

  table->add(QStringLiteral("Trend"), QStringLiteral("ES"), 4500, QStringLiteral("Long 2"));
  tick();  // the wait of 8 seconds lets the client take the line
  ASSERT_TRUE(test::runEventsUntil([&] { return board().size() == 1; }, 10000));
  EXPECT_EQ(board(), QStringList{sentLast()});
  EXPECT_TRUE(sentLast().startsWith(QStringLiteral("03 A 2026/12/14 ")));
  EXPECT_TRUE(sentLast().endsWith(QStringLiteral("Posizione attuale    (4500)   2 LONG")));
  EXPECT_EQ(client.rows.posprec[3]->text(), QStringLiteral("1"));

  table->clear();
  tick();
  ASSERT_TRUE(test::runEventsUntil([&] { return board().size() == 2; }, 10000));
  EXPECT_EQ(board().last(), sentLast());
  EXPECT_TRUE(sentLast().endsWith(QStringLiteral("Posizione attuale    (Flat)   0 FLAT")));
  EXPECT_EQ(client.rows.posprec[3]->text(), QStringLiteral("0"));

  // Five changes at once, no wait between them.
  w->ritardo->setText(QStringLiteral("0"));
  w->List1->clear();
  for (int r : {1, 2, 4, 5, 6})
    table->add(QStringLiteral("Swing"), QStringLiteral("S%1").arg(r), 100 + r,
               QStringLiteral("Short 1"));
  const qint64 start = fake.clock->monotonicMs();
  tick();
  EXPECT_EQ(fake.clock->monotonicMs(), start);
  QStringList sent;
  for (int k = 1; k < w->List1->count(); k += 2) sent.append(w->List1->item(k)->text());
  ASSERT_EQ(sent.size(), 5);
  ASSERT_TRUE(test::runEventsUntil([&] { return board().size() >= 7; }, 10000))
      << board().join(u'\n').toStdString();
  QTest::qWait(300);  // a quiet moment: a line too many, or a rest held back, would show
  EXPECT_EQ(board().mid(2), sent);
  for (int r : {1, 2, 4, 5, 6})
    EXPECT_EQ(client.rows.posprec[r]->text(), QStringLiteral("-1")) << r;
}

}  // namespace
}  // namespace vendolin::tsservers
