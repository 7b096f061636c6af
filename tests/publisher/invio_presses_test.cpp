// The presses of the manual publishing window: the manual lines of the row buttons and the
// performance line of "Send" in the room files, the list and the manual history, their upload
// to the vendor's site (pyftpdlib on 127.0.0.1), and the orders on JTrader (the recording
// desktop and the shell's double).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "common/settings.h"
#include "platform/dialogs.h"
#include "platform/inet.h"
#include "publisher/invio.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::publisher {
namespace {

using test::FtpReceived;
using test::TempDir;

// The macro player's lines of the window's platform, Jtrader.
QString jtraderLine(const char* macro, const char* quantity, const char* key = nullptr) {
  QString line = QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\Jtrader\\") +
                 QLatin1String(macro) + QStringLiteral(" /EN /VN2:") + QLatin1String(quantity) +
                 QStringLiteral(" /VT2:vendolinc");
  if (key) line += QStringLiteral(" /VT3:") + QLatin1String(key);
  return line;
}

// A line as one record of a room file: in double quotes, CR LF.
QByteArray record(const QByteArray& line) { return '"' + line + "\"\r\n"; }

class InvioPressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("it_IT")));
    fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)));
    // JTrader: "Window 1", whose function key opens the ticket "Trade (1)".
    fake.desktop->addWindow(QStringLiteral("Window 1"), {10, 40});
    fake.desktop->setOnEvents([this] {
      if (ticketOpen_) return;
      for (const QString& line : fake.desktop->trace())
        if (line.startsWith(QStringLiteral("keys \"{F"))) {
          fake.desktop->addWindow(QStringLiteral("Trade (1)"), {320, 210});
          ticketOpen_ = true;
          return;
        }
    });
    // The time each pause waited with the busy picture shown.
    fake.clock->observer = [this](const QString& what) {
      const QStringList words = what.split(u' ');
      if (w && words.size() == 2 && (words[0] == u"sleep" || words[0] == u"wait") &&
          w->Image2->isVisible() && !w->Image1->isVisible())
        busyMs += words[1].toInt();
    };
  }
  void TearDown() override {
    fake.clock->observer = nullptr;
    QLocale::setDefault(QLocale::c());
  }

  void open() {
    w = std::make_unique<Invio>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Form_Load();
    w->show();
  }
  // Row n publishes to `room` and `channel` with the key `key`.
  void setRow(int n, const char* room, const char* channel, const char* key) {
    w->VUQbox[n]->setText(QString::fromLatin1(room));
    w->canale[n]->setText(QString::fromLatin1(channel));
    w->Text1a[n]->setText(QString::fromLatin1(key));
  }
  void setExecution(bool esegui, bool conferma) {
    w->esegui->setChecked(esegui);
    w->conferma->setChecked(conferma);
  }
  QStringList list() const {
    QStringList lines;
    for (int k = 0; k < w->List1->count(); ++k) lines.append(w->List1->item(k)->text());
    return lines;
  }
  QStringList started() const {
    QStringList lines;
    for (const auto& s : fake.shell->started) lines.append(s.commandLine);
    return lines;
  }
  // The keys sent to JTrader but the clearing "{DEL}", as the trace shows them.
  QStringList typedOnJTrader() const {
    QStringList keys;
    for (const QString& line : fake.desktop->inputTrace())
      if (line.startsWith(QStringLiteral("keys \"")) && line != u"keys \"{DEL}\"")
        keys.append(line);
    return keys;
  }
  // A file under "c:\vendolin\" ("vuq10/03.txt"), as bytes; empty when missing.
  QByteArray local(const QString& relative) const {
    return TempDir::read(dir.file(QStringLiteral("drive_c/vendolin/") + relative));
  }
  bool localExists(const QString& relative) const {
    return QFile::exists(dir.file(QStringLiteral("drive_c/vendolin/") + relative));
  }

  TempDir dir;
  test::FakeServices fake{dir.path()};
  std::unique_ptr<Invio> w;
  int busyMs = 0;

 private:
  bool ticketOpen_ = false;
};

// The vendor's site served by pyftpdlib with a login, logging the files it receives; the room
// folders 04, 10 and 11 are there.
class InvioUploadTest : public InvioPressTest {
 protected:
  void SetUp() override {
    InvioPressTest::SetUp();
    for (const char* room : {"vuq04", "vuq10", "vuq11"})
      ASSERT_TRUE(QDir().mkpath(site.file(QStringLiteral("top/vuq/") + QLatin1String(room))));
    vendor = test::serveVendorSite(fake.services->settings, site.path(),
                                   logs.file(QStringLiteral("vendor.jsonl")));
    ASSERT_TRUE(vendor);
  }
  QList<FtpReceived> received() const {
    return test::ftpReceived(logs.file(QStringLiteral("vendor.jsonl")));
  }
  QByteArray remote(const QString& relative) const {
    return TempDir::read(site.file(QStringLiteral("top/vuq/") + relative));
  }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(vendor->port()); }

  TempDir site;
  TempDir logs;
  std::unique_ptr<test::LocalServer> vendor;
};

// "F" on row 3 (room 10, channel 03, key F2): the line in the list, in the three files of the
// room folder vuq10 and in the manual history, byte for byte; the three files reach the same
// folder of the vendor's site; nothing is asked or executed, and nothing goes to the root of
// drive C:. A message in Windows-1252 then replaces the current line and grows the others.
TEST_F(InvioUploadTest, FlatPublishesTheRoomFilesAndTheHistory) {
  open();
  setRow(3, "10", "03", "F2");
  w->Flat[3]->click();

  const QByteArray flat = "03 M  2026/12/14 10.30.05  F2  Posizione Attuale FLAT";
  EXPECT_EQ(list(), QStringList{QString::fromLatin1(flat)});
  for (const char* f :
       {"vuq10/03.txt", "vuq10/C_03.txt", "vuq10/C_T.txt", "vendolin_segnali_manuali.txt"})
    EXPECT_EQ(local(QLatin1String(f)), record(flat)) << f;
  EXPECT_EQ(received(), (QList<FtpReceived>{{"top/vuq/vuq10/03.txt", record(flat)},
                                            {"top/vuq/vuq10/C_03.txt", record(flat)},
                                            {"top/vuq/vuq10/C_T.txt", record(flat)}}));
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("drive_c/C_03.txt"))));
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("drive_c/C_T.txt"))));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(started().isEmpty());
  EXPECT_EQ(fake.clock->sleptMs() + fake.clock->waitedMs(), 0);
  EXPECT_EQ((QStringList{w->file2, w->file3, w->file4, w->file6}),
            (QStringList{"03.txt", "c:\\vendolin\\vuq10\\03.txt", "C_03.txt", "C_T.txt"}));
  EXPECT_EQ(w->vuq, w->VUQbox[3]);
  EXPECT_EQ(w->simbolo, QStringLiteral("F2"));
  EXPECT_EQ(w->contratti, QStringLiteral("-1"));
  EXPECT_TRUE(w->Image1->isVisible());
  EXPECT_FALSE(w->Image2->isVisible());

  w->sistema[3]->setText(QStringLiteral("Uscita più tardi"));
  w->Mex[3]->click();
  const QByteArray mex = "03 M  2026/12/14 10.30.05  F2  Uscita pi\xf9 tardi";
  EXPECT_EQ(local(QStringLiteral("vuq10/C_03.txt")), record(mex));
  EXPECT_EQ(local(QStringLiteral("vuq10/03.txt")), record(flat) + record(mex));
  EXPECT_EQ(local(QStringLiteral("vendolin_segnali_manuali.txt")), record(flat) + record(mex));
  for (const char* f : {"vuq10/03.txt", "vuq10/C_03.txt", "vuq10/C_T.txt"})
    EXPECT_EQ(remote(QLatin1String(f)), local(QLatin1String(f))) << f;
  EXPECT_EQ(w->contratti, QStringLiteral("-1"));  // a message leaves it as it was
  EXPECT_EQ(received().size(), 6);

  // `eseguiupload` sends the three files the last press named once more.
  w->eseguiupload();
  EXPECT_EQ(received().size(), 9);
  EXPECT_EQ(received().last(), (FtpReceived{"top/vuq/vuq10/C_T.txt", record(flat) + record(mex)}));
}

// A press while another program holds the channel's current-line file for 5 s: the channel
// file, "C_T.txt" and the history take the line at once; the current-line file takes it within
// seconds of the release and goes to the vendor's site as it then is; one notice names the
// holder meanwhile and goes once the file is free.
TEST_F(InvioUploadTest, APressWhileTheCurrentLineIsHeldIsWrittenAndSentOnceTheFileIsFree) {
  open();
  setRow(3, "10", "03", "F2");
  w->Flat[3]->click();
  const QByteArray flat = "03 M  2026/12/14 10.30.05  F2  Posizione Attuale FLAT";
  const QString current =
      fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\vuq10\\C_03.txt"));
  test::LockHolder holder;
  ASSERT_TRUE(holder.hold(fake.services->fileLocks, current, 5));
  QElapsedTimer since;
  since.start();
  w->vendi[3]->click();
  const QByteArray sell = "03 M  2026/12/14 10.30.05  F2  SELL -1 : Posizione attuale SHORT";
  EXPECT_EQ(local(QStringLiteral("vuq10/C_03.txt")), record(flat));
  EXPECT_EQ(local(QStringLiteral("vuq10/03.txt")), record(flat) + record(sell));
  EXPECT_EQ(local(QStringLiteral("vendolin_segnali_manuali.txt")), record(flat) + record(sell));
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].contains(QStringLiteral("il programma \"flock\"")))
      << fake.dialogs->notices()[0].toStdString();

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return remote(QStringLiteral("vuq10/C_03.txt")) == record(sell); }, 25000));
  EXPECT_LT(since.elapsed(), 15000);  // the 5 s hold, and 10 s at most after it
  EXPECT_EQ(local(QStringLiteral("vuq10/C_03.txt")), record(sell));
  EXPECT_TRUE(list().last().endsWith(QStringLiteral(" Riga corrente scritta nel file "
                                                    "c:\\vendolin\\vuq10\\C_03.txt (%1), ora libero")
                                         .arg(current)))
      << list().join(u'\n').toStdString();
  const QString kind = QStringLiteral("file in uso: c:\\vendolin\\vuq10\\C_03.txt (%1)").arg(current);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.dialogs->noticeOpen(kind); }, 5000));
}

// Each of the nine buttons on row 3 (key F2, contracts 2, price 1.2500, stop 0.0050, target
// 1,3), execution ticked and confirmation unticked: the line, the quantity left in
// `contratti`, the target box afterwards and the order, executed without a question and
// followed by the 8-second pause with the busy picture.
struct ButtonCase {
  const char* name;
  RowControls<QPushButton> Invio::*button;
  const char* text;
  const char* contratti;
  const char* target;
  QStringList started;
  QStringList keys;  // typed on JTrader
  bool paused;
};

class InvioButtonTest : public InvioPressTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(InvioButtonTest, PublishesAndExecutesItsOrder) {
  const ButtonCase& c = GetParam();
  open();
  setRow(3, "10", "03", "F2");
  w->contratt[3]->setText(QStringLiteral("2"));
  w->price[3]->setText(QStringLiteral("1.2500"));
  w->tickstop[3]->setText(QStringLiteral("0.0050"));
  w->target[3]->setText(QStringLiteral("1,3"));
  w->sistema[3]->setText(QStringLiteral("Chiudere"));
  w->contratti = QStringLiteral("7");
  setExecution(true, false);
  (w.get()->*c.button)[3]->click();

  ASSERT_FALSE(list().isEmpty());
  EXPECT_EQ(list().first(),
            QStringLiteral("03 M  2026/12/14 10.30.05  F2  ") + QString::fromUtf8(c.text));
  EXPECT_EQ(w->contratti, QString::fromLatin1(c.contratti));
  EXPECT_EQ(w->target[3]->text(), QString::fromLatin1(c.target));
  if (w->target[3]->text() != u"1,3") {  // the priced presses leave the target's preview
    EXPECT_TRUE(w->Text1->text().endsWith(QStringLiteral(" Buy/Sell Exit at: ") + c.target))
        << w->Text1->text().toStdString();
  }
  EXPECT_EQ(started(), c.started);
  EXPECT_EQ(typedOnJTrader(), c.keys);
  EXPECT_EQ(busyMs, c.paused ? 8000 : 0);
  EXPECT_EQ(fake.dialogs->texts().filter(QStringLiteral("Eseguo")), QStringList());
  EXPECT_TRUE(w->Image1->isVisible());
}

// clang-format off
const ButtonCase kButtons[] = {
    {"priced_buy", &Invio::buyy, "BUY 2 contratti at: 1.2500  stop at: 1,245", "2", "1,255",
     {}, {"keys \"{F2}\" wait", "keys \"2\""}, true},
    {"priced_sell", &Invio::selll, "Sell 2 contratti at: 1.2500  stop at: 1,255", "2", "1,245",
     {jtraderLine("JTSS_S.mxe", "2", "F2")}, {}, true},
    {"exit", &Invio::exit, "Exit at: 1,3", "2", "1,3", {jtraderLine("JTSS_S.mxe", "2", "F2")}, {}, true},
    {"status_buy", &Invio::compra, "BUY 1 : Posizione attuale LONG", "1", "1,3",
     {jtraderLine("JTSB_S.mxe", "1", "F2")}, {}, true},
    {"status_sell", &Invio::vendi, "SELL -1 : Posizione attuale SHORT", "1", "1,3",
     {jtraderLine("JTSS_S.mxe", "1", "F2")}, {}, true},
    {"flat", &Invio::Flat, "Posizione Attuale FLAT", "-1", "1,3", {}, {}, false},
    {"hidden_long", &Invio::LONGG, "Posizione Attuale LONG", "-1", "1,3", {}, {}, false},
    {"hidden_short", &Invio::SHORT, "Posizione Attuale SHORT", "-1", "1,3", {}, {}, false},
    {"message", &Invio::Mex, "Chiudere", "7", "1,3", {}, {}, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Buttons, InvioButtonTest, ::testing::ValuesIn(kButtons), test::ByName{});

// Execution × confirmation × answer × key, for the status buy (macro player) and the priced
// buy (JTrader's ticket): what is asked, started, typed and said, and whether the pause ran.
struct OrderCase {
  const char* name;
  RowControls<QPushButton> Invio::*button;
  bool esegui;
  bool conferma;
  int answer;  // 0: none scripted
  const char* key;
  QStringList started;
  QStringList keys;
  bool asked;
  bool paused;
  const char* told;  // the message and list line of an order not executed
};

class InvioOrderTest : public InvioPressTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(InvioOrderTest, ExecutesAsTicked) {
  const OrderCase& c = GetParam();
  open();
  setRow(3, "10", "03", c.key);
  w->contratt[3]->setText(QStringLiteral("2"));
  setExecution(c.esegui, c.conferma);
  if (c.answer) fake.dialogs->answerYesNo(c.answer);
  (w.get()->*c.button)[3]->click();

  QStringList asked = fake.dialogs->texts().filter(QStringLiteral("Eseguo l'ordine ?"));
  EXPECT_EQ(asked.size(), c.asked ? 1 : 0);
  EXPECT_EQ(started(), c.started);
  EXPECT_EQ(typedOnJTrader(), c.keys);
  EXPECT_EQ(busyMs, c.paused ? 8000 : 0);
  if (c.asked) {
    EXPECT_EQ(w->scelta, QString::number(c.answer));
  }
  const QStringList told = fake.dialogs->texts().filter(QStringLiteral("non è stato eseguito"));
  if (c.told) {
    EXPECT_EQ(told, QStringList{QStringLiteral("Attenzione: l'ordine della riga 3 non è stato "
                                               "eseguito: ") +
                                QString::fromUtf8(c.told) + u'.'});
    EXPECT_EQ(list().filter(QStringLiteral("Ordine")),
              QStringList{QStringLiteral("10.30.05 Ordine della riga 3 non eseguito: ") +
                          QString::fromUtf8(c.told)});
  } else {
    EXPECT_EQ(told, QStringList());
    EXPECT_EQ(list().filter(QStringLiteral("Ordine")), QStringList());
  }
  EXPECT_TRUE(w->Image1->isVisible());
  EXPECT_FALSE(w->Image2->isVisible());
}

const QString kStatusBuyF2 = jtraderLine("JTSB_S.mxe", "1", "F2");
const QStringList kTicketKeys = {"keys \"{F2}\" wait", "keys \"2\""};
const char* const kNoKey = "manca il tasto di JTrader (colonna Key)";

// clang-format off
const OrderCase kOrders[] = {
    // name                               button          esegui conferma answer     key   started                          keys         asked  paused told
    {"status_buy_key_F2_yes",            &Invio::compra, true,  true,  kAnswerYes, "F2", {kStatusBuyF2},                  {},          true,  true,  nullptr},
    {"status_buy_no_key_yes",            &Invio::compra, true,  true,  kAnswerYes, "",   {jtraderLine("JTSB.mxe", "1")},  {},          true,  true,  nullptr},
    {"status_buy_answer_no",             &Invio::compra, true,  true,  kAnswerNo,  "F2", {},                              {},          true,  false, nullptr},
    {"status_buy_execution_unticked",    &Invio::compra, false, true,  0,          "F2", {},                              {},          false, false, nullptr},
    {"status_buy_confirmation_unticked", &Invio::compra, true,  false, 0,          "F2", {kStatusBuyF2},                  {},          false, true,  nullptr},
    {"priced_buy_key_F2_yes",            &Invio::buyy,   true,  true,  kAnswerYes, "F2", {},                              kTicketKeys, true,  true,  nullptr},
    {"priced_buy_no_key_yes",            &Invio::buyy,   true,  true,  kAnswerYes, "",   {},                              {},          true,  true,  kNoKey},
    {"priced_buy_answer_no",             &Invio::buyy,   true,  true,  kAnswerNo,  "F2", {},                              {},          true,  false, nullptr},
    {"priced_buy_confirmation_unticked", &Invio::buyy,   true,  false, 0,          "F2", {},                              kTicketKeys, false, true,  nullptr},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Orders, InvioOrderTest, ::testing::ValuesIn(kOrders), test::ByName{});

// The exit closes the row's last priced position: after a sell it buys back; on a row with no
// priced press, or after a buy, it sells. A macro line that cannot start is told.
TEST_F(InvioPressTest, ExitClosesTheRowsLastPricedSide) {
  open();
  setRow(1, "10", "01", "F2");
  setRow(2, "10", "02", "F3");
  for (int n : {1, 2}) w->contratt[n]->setText(QStringLiteral("2"));
  w->selll[1]->click();  // execution unticked: nothing is executed
  setExecution(true, false);
  w->exit[1]->click();
  w->exit[2]->click();
  w->buyy[2]->click();
  w->exit[2]->click();
  EXPECT_EQ(started(),
            (QStringList{jtraderLine("JTSB_S.mxe", "2", "F2"), jtraderLine("JTSS_S.mxe", "2", "F3"),
                         jtraderLine("JTSS_S.mxe", "2", "F3")}));

  // A quantity that is not a whole number never reaches the player.
  w->contratt[1]->setText(QStringLiteral("1,5"));
  w->exit[1]->click();
  EXPECT_EQ(started().size(), 3);
  EXPECT_EQ(fake.dialogs->texts().filter(QStringLiteral("riga 1 non è stato eseguito")).size(), 1);
  EXPECT_EQ(list().filter(QStringLiteral("Ordine della riga 1 non eseguito")).size(), 1);
}

// A priced buy whose JTrader is not there: the driver tells the user, the list keeps it, and
// the pause follows all the same.
TEST_F(InvioPressTest, APricedBuyThatDidNotGoIsListed) {
  fake.desktop->removeWindow(fake.desktop->findWindow(QStringLiteral("Window 1")));
  open();
  setRow(3, "10", "03", "F2");
  w->contratt[3]->setText(QStringLiteral("2"));
  setExecution(true, false);
  w->buyy[3]->click();
  EXPECT_EQ(typedOnJTrader(), QStringList());
  const QStringList told = fake.dialogs->texts().filter(QStringLiteral("Window 1"));
  EXPECT_EQ(told.size(), 1) << fake.dialogs->texts().join(u'\n').toStdString();
  const QStringList listed = list().filter(QStringLiteral("Ordine della riga 3 non eseguito: "));
  ASSERT_EQ(listed.size(), 1) << list().join(u'\n').toStdString();
  EXPECT_TRUE(listed[0].contains(QStringLiteral("Window 1"))) << listed[0].toStdString();
  EXPECT_EQ(busyMs, 8000);
}

// A window closed during a press's pause: the press ends there, and the press that waited for
// it never runs.
TEST_F(InvioPressTest, AWindowClosedDuringAPauseEndsItsPresses) {
  bool closed = false;
  fake.desktop->setOnEvents([this, &closed] {
    if (closed || !w->Image2->isVisible()) return;
    closed = true;
    w->vendi[1]->click();  // waits for the running press
    w.reset();
  });
  open();
  setRow(1, "10", "01", "F2");
  setExecution(true, false);
  w->compra[1]->click();
  EXPECT_TRUE(closed);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(started(), QStringList{jtraderLine("JTSB_S.mxe", "1", "F2")});
  EXPECT_LT(busyMs, 8000);
}

// A press's macro start waits for the desktop another process holds, and the window closes
// during the press's pause: the start is tried when the turn comes, and that it could not start
// is told in a notice (no box over a window that has gone, nothing read of it).
TEST_F(InvioPressTest, AStartThatFailsAfterItsWindowClosedIsToldInANotice) {
  FileTurns other(dir.path());
  ASSERT_TRUE(other.tryTake(Shared::Desktop));
  fake.shell->succeed = false;
  bool closed = false;
  fake.desktop->setOnEvents([this, &closed] {
    if (closed || !w->Image2->isVisible()) return;
    closed = true;
    w.reset();
    fake.dialogs->setWindowOnScreen(false);
  });
  open();
  setRow(1, "10", "01", "F2");
  setExecution(true, false);
  w->compra[1]->click();
  ASSERT_TRUE(closed);
  EXPECT_EQ(fake.services->handOvers.pending(), 1);
  other.give(Shared::Desktop);
  ASSERT_TRUE(test::runEventsUntil([&] { return fake.services->handOvers.pending() == 0; }, 5000));
  EXPECT_TRUE(fake.dialogs->boxes().isEmpty()) << fake.dialogs->texts().join(u'\n').toStdString();
  const QStringList notices = fake.dialogs->notices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral(
      "Attenzione: l'ordine della riga 1 non è stato eseguito: Impossibile avviare")))
      << notices[0].toStdString();
}

// Two rooms with the same channel each keep their own current-line and all-channels files, here
// and on the site; a "Send" on one room, after a press on the other, sends its own room's
// files again.
TEST_F(InvioUploadTest, TwoRoomsOfOneChannelKeepTheirOwnLines) {
  open();
  setRow(1, "10", "03", "F2");
  setRow(2, "11", "03", "F3");
  w->compra[1]->click();
  w->vendi[2]->click();
  const QByteArray buy = "03 M  2026/12/14 10.30.05  F2  BUY 1 : Posizione attuale LONG";
  const QByteArray sell = "03 M  2026/12/14 10.30.05  F3  SELL -1 : Posizione attuale SHORT";
  for (const auto& [room, line] : {std::pair{"vuq10", buy}, std::pair{"vuq11", sell}})
    for (const char* f : {"/03.txt", "/C_03.txt", "/C_T.txt"}) {
      const QString file = QLatin1String(room) + QLatin1String(f);
      EXPECT_EQ(local(file), record(line)) << file.toStdString();
      EXPECT_EQ(remote(file), record(line)) << file.toStdString();
    }

  w->gain[1]->setText(QStringLiteral("4"));
  w->valoretick[1]->setText(QStringLiteral("10"));
  w->contratt[1]->setText(QStringLiteral("1"));
  w->Send[1]->click();
  const QByteArray perf = "03 M 2026/12/14 10.30.05  F2  4 tick  pari a 40 euro";
  EXPECT_EQ(received().mid(6),
            (QList<FtpReceived>{{"top/vuq/vuq10/03_perf.txt", record(perf)},
                                {"top/vuq/vuq10/C_03.txt", record(buy)},
                                {"top/vuq/vuq10/C_T.txt", record(buy)},
                                {"top/vuq/vuq10/03.txt", record(buy) + record(perf)},
                                {"top/vuq/vuq10/C_03.txt", record(buy)},
                                {"top/vuq/vuq10/C_T.txt", record(buy)}}));
  EXPECT_EQ(remote(QStringLiteral("vuq11/C_03.txt")), record(sell));
  EXPECT_EQ(local(QStringLiteral("vendolin_segnali_manuali.txt")), record(buy) + record(sell));
  EXPECT_EQ(list(), (QStringList{QString::fromLatin1(buy), QString::fromLatin1(sell),
                                 QString::fromLatin1(perf)}));
}

// A press asked for while another waits for its upload runs after it, on the texts its row had
// at its click; a change of the first row's boxes meanwhile (its preview included) changes
// nothing of the running press.
TEST_F(InvioUploadTest, TwoQuickPressesEachPublishTheirOwnRow) {
  open();
  setRow(1, "10", "01", "F2");
  setRow(2, "11", "02", "F3");
  w->sistema[2]->setText(QStringLiteral("Secondo"));
  bool clicked = false;
  QObject::connect(w->Inet1, &Inet::StateChanged, w.get(), [this, &clicked] {
    if (clicked) return;
    clicked = true;
    w->Mex[2]->click();
    w->VUQbox[1]->setText(QStringLiteral("11"));
    w->Text1a[1]->setText(QStringLiteral("F9"));
    w->contratt[1]->setText(QStringLiteral("5"));
  });
  w->Flat[1]->click();

  ASSERT_TRUE(clicked);
  const QByteArray flat = "01 M  2026/12/14 10.30.05  F2  Posizione Attuale FLAT";
  const QByteArray mex = "02 M  2026/12/14 10.30.05  F3  Secondo";
  EXPECT_EQ(list(), (QStringList{QString::fromLatin1(flat), QString::fromLatin1(mex)}));
  EXPECT_EQ(received(), (QList<FtpReceived>{{"top/vuq/vuq10/01.txt", record(flat)},
                                            {"top/vuq/vuq10/C_01.txt", record(flat)},
                                            {"top/vuq/vuq10/C_T.txt", record(flat)},
                                            {"top/vuq/vuq11/02.txt", record(mex)},
                                            {"top/vuq/vuq11/C_02.txt", record(mex)},
                                            {"top/vuq/vuq11/C_T.txt", record(mex)}}));
  EXPECT_FALSE(localExists(QStringLiteral("vuq11/01.txt")));
  EXPECT_EQ(local(QStringLiteral("vendolin_segnali_manuali.txt")), record(flat) + record(mex));
  EXPECT_EQ(w->vuq, w->VUQbox[2]);
}

// A site that refuses the login: the list names the file, the host and the reason, the other
// files are not tried, and the press goes on: the manual history and the order.
TEST_F(InvioUploadTest, ARefusedLoginIsListedAndTheOrderStillGoes) {
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorFtpPassword),
                                   QStringLiteral("wrong"));
  open();
  setRow(3, "10", "03", "F2");
  setExecution(true, false);
  w->compra[3]->click();

  const QByteArray line = "03 M  2026/12/14 10.30.05  F2  BUY 1 : Posizione attuale LONG";
  const QStringList shown = list();
  ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
  EXPECT_EQ(shown[0], QString::fromLatin1(line));
  EXPECT_TRUE(shown[1].startsWith(
      QStringLiteral("10.30.05 Invio di c:\\vendolin\\vuq10\\03.txt (") +
      fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\vuq10\\03.txt")) +
      QStringLiteral(") a ") + host() +
      QStringLiteral(" non riuscito: accesso negato: nome utente o "
                     "password errati")))
      << shown[1].toStdString();
  EXPECT_TRUE(shown[1].endsWith(QStringLiteral("(altri 2 file non inviati a questo server)")));
  EXPECT_EQ(received(), QList<FtpReceived>());
  EXPECT_EQ(local(QStringLiteral("vuq10/C_03.txt")), record(line));
  EXPECT_EQ(local(QStringLiteral("vendolin_segnali_manuali.txt")), record(line));
  EXPECT_EQ(started(), QStringList{jtraderLine("JTSB_S.mxe", "1", "F2")});
}

// "Send" before any press: the performance file and the channel file go, each after its
// write; the current-line and all-channels files, never named, are not tried.
TEST_F(InvioUploadTest, SendBeforeAnyPressSendsItsTwoFiles) {
  open();
  setRow(2, "04", "02", "F3");
  w->gain[2]->setText(QStringLiteral("6"));
  w->valoretick[2]->setText(QStringLiteral("10"));
  w->contratt[2]->setText(QStringLiteral("3"));
  w->Send[2]->click();
  const QByteArray perf = "02 M 2026/12/14 10.30.05  F3  6 tick  pari a 180 euro";
  EXPECT_EQ(received(), (QList<FtpReceived>{{"top/vuq/vuq04/02_perf.txt", record(perf)},
                                            {"top/vuq/vuq04/02.txt", record(perf)}}));
  EXPECT_EQ(list(), QStringList{QString::fromLatin1(perf)});
}

// "Send": the performance line from the row's boxes, into the performance and channel files of
// its room; no current-line or all-channels file, no manual history, no question.
struct SendCase {
  const char* name;
  const char* gain;
  const char* valoretick;
  const char* contratt;
  const char* after;  // what follows the key
};

class InvioSendTest : public InvioPressTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(InvioSendTest, PublishesThePerformanceLine) {
  const SendCase& c = GetParam();
  open();
  setRow(2, "04", "02", "F3");
  w->gain[2]->setText(QString::fromUtf8(c.gain));
  w->valoretick[2]->setText(QString::fromUtf8(c.valoretick));
  w->contratt[2]->setText(QString::fromUtf8(c.contratt));
  setExecution(true, true);
  w->Send[2]->click();

  const QByteArray line = "02 M 2026/12/14 10.30.05  F3  " + QByteArray(c.after);
  ASSERT_FALSE(list().isEmpty());
  EXPECT_EQ(list().first(), QString::fromUtf8(line));
  EXPECT_EQ(local(QStringLiteral("vuq04/02_perf.txt")), record(line));
  EXPECT_EQ(local(QStringLiteral("vuq04/02.txt")), record(line));
  EXPECT_FALSE(localExists(QStringLiteral("vuq04/C_02.txt")));
  EXPECT_FALSE(localExists(QStringLiteral("vuq04/C_T.txt")));
  EXPECT_FALSE(localExists(QStringLiteral("vendolin_segnali_manuali.txt")));
  EXPECT_EQ(fake.dialogs->texts().filter(QStringLiteral("Eseguo")), QStringList());
  EXPECT_EQ(busyMs, 0);
  EXPECT_EQ((QStringList{w->file2, w->file3}),
            (QStringList{"02.txt", "c:\\vendolin\\vuq04\\02.txt"}));
  EXPECT_EQ(w->vuq, w->VUQbox[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvioSendTest,
    ::testing::Values(SendCase{"row_2", "6", "10", "3", "6 tick  pari a 180 euro"},
                      SendCase{"tick_value_with_a_decimal_comma", "5", "12,5", "1",
                               "5 tick  pari a 62,5 euro"},
                      SendCase{"negative_gain", "-3", "10", "1", "-3 tick  pari a -30 euro"},
                      SendCase{"empty_contracts", "6", "10", "", "6 tick  pari a 0 euro"},
                      SendCase{"empty_gain", "", "10", "3", " tick  pari a  euro"}),
    test::ByName{});

// A press after midnight carries its own day, whatever the load or a preview computed before.
TEST_F(InvioPressTest, APressAfterMidnightTakesTodaysDate) {
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58)));
  open();
  setRow(1, "10", "01", "F2");
  w->contratt[1]->setText(QStringLiteral("1"));  // a preview before midnight
  ASSERT_EQ(w->data, QStringLiteral("2026/12/14"));
  fake.clock->setNow(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 5)));
  w->Flat[1]->click();
  w->Mex[1]->click();
  const QByteArray flat = "01 M  2026/12/15 0.00.05  F2  Posizione Attuale FLAT";
  const QByteArray mex = "01 M  2026/12/15 0.00.05  F2  ";
  EXPECT_EQ(local(QStringLiteral("vuq10/01.txt")), record(flat) + record(mex));
  EXPECT_EQ(w->data, QStringLiteral("2026/12/15"));
}

// A room or channel that could name a place outside the room folders: the row is refused
// before anything is written or sent (no site is even asked for), the list says why, and the
// order still goes as asked.
TEST_F(InvioPressTest, RoomsAndChannelsThatAreNotDigitsAreRefused) {
  open();
  setRow(1, "..\\x", "01", "F2");
  setRow(2, "10", "0/1", "F2");
  setExecution(true, false);
  w->Flat[1]->click();
  w->compra[2]->click();
  w->Send[1]->click();

  EXPECT_EQ(list(),
            (QStringList{
                "01 M  2026/12/14 10.30.05  F2  Posizione Attuale FLAT",
                "10.30.05 Riga 1 non pubblicata: room \"..\\x\" non valida: servono solo cifre, o "
                "nessuna",
                "0/1 M  2026/12/14 10.30.05  F2  BUY 1 : Posizione attuale LONG",
                "10.30.05 Riga 2 non pubblicata: canale \"0/1\" non valido: servono solo cifre",
                "01 M 2026/12/14 10.30.13  F2   tick  pari a  euro",
                "10.30.13 Riga 1 non pubblicata: room \"..\\x\" non valida: servono solo cifre, o "
                "nessuna"}));
  EXPECT_FALSE(QDir(dir.file(QStringLiteral("drive_c/vendolin"))).exists());
  EXPECT_FALSE(QDir(dir.file(QStringLiteral("drive_c/x"))).exists());
  EXPECT_EQ(started(), QStringList{jtraderLine("JTSB_S.mxe", "1", "F2")});
}

}  // namespace
}  // namespace vendolin::publisher
