// The signal-server client on a loopback signal server: the greeting, the messages and what
// they move and execute, the splitting of the stream, the order of messages that arrive during
// a dispatch, the connect buttons, the watchdog, the silence timer and "stop".
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "drivers/drivercontext.h"
#include "support/eventwait.h"
#include "support/loopbacksignalserver.h"
#include "support/paramnames.h"
#include "tsclientfixture.h"
#include "ui/controls.h"

namespace vendolin::receivers {
namespace {

using test::symbolFor;
using test::TSClientFixture;
using vendolin::test::LoopbackSignalServer;
using vendolin::test::runEventsFor;
using vendolin::test::runEventsUntil;
using vendolin::test::StalledListener;

// Position lines of channel 3 as the TradeStation server writes them.
QString line3(const char* word, int second = 5) {
  const char* position = QByteArray(word) == "LONG"    ? "2"
                         : QByteArray(word) == "SHORT" ? "-2"
                                                       : "0";
  return QStringLiteral("03 A 2026/12/14 10.30.%1   Posizione attuale    (10000)   %2 %3")
      .arg(second, 2, 10, QChar(u'0'))
      .arg(QString::fromLatin1(position), QString::fromLatin1(word));
}

class TSClientOnServer : public TSClientFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    setting(setting::kClientServerPort, QString::number(server.port()));
  }

  // Row 3 as a test moves it: two contracts of the platform's instrument, ticked or not; mails
  // go while "Invio segnali via e-mail" is ticked.
  static TSClientConfigValues row3(const QString& tol, bool ticked = true) {
    TSClientConfigValues v = config(tol);
    v.rows[3].execute = ticked;
    v.rows[3].simbolotol = symbolFor(tol);
    v.rows[3].pezzi = QStringLiteral("2");
    v.inviamail = true;
    return v;
  }

  // The window loaded on `v`: its first connection made and the server's greeting handled.
  // The line that tells the server list was not fetched (no vendor site here) is left off.
  void openConnected(const TSClientConfigValues& v) {
    writeConfig(v);
    make();
    w->Form_Load();
    stopTimers();
    ASSERT_TRUE(server.waitForAccepted(1));
    ASSERT_TRUE(runEventsUntil([&] { return !w->oraarrivosegnale.isEmpty(); }, 5000));
    for (int i = w->List1->count() - 1; i >= 0; --i) {
      if (w->List1->item(i)->text().contains(QStringLiteral("Elenco dei Signal Server")))
        delete w->List1->takeItem(i);
    }
    loadShown = fake.dialogs->texts();
  }

  // Forgets what the load and the greeting did.
  void clearRecords() {
    w->List1->clear();
    fake.dialogs->clear();
    fake.desktop->clearTrace();
    fake.sound->played.clear();
    fake.sound->beeps = 0;
    fake.mailer->queued.clear();
  }

  int handled() const { return w->List1->count() + w->List2->count(); }

  // Sends the bytes in one write and lets events run until `messages` more were handled.
  void receive(const QByteArray& bytes, int messages = 1) {
    const int before = handled();
    server.send(bytes);
    ASSERT_TRUE(runEventsUntil([&] { return handled() >= before + messages; }, 5000))
        << handled() - before << " of " << messages;
  }
  void receive(const QString& text) { receive(toCp1252(text)); }

  bool connected() const { return w->tcpClient->state() == QAbstractSocket::ConnectedState; }
  bool unconnected() const { return w->tcpClient->state() == QAbstractSocket::UnconnectedState; }

  QString sound(const char* windowsPath) const {
    return fake.services->paths.toLocal(QString::fromLatin1(windowsPath));
  }
  // The subjects of the mails queued, their encoded words decoded.
  QStringList mailSubjects() const {
    QStringList out;
    for (const auto& q : fake.mailer->queued) {
      const QByteArray& m = q.mail.message;
      const qsizetype at = m.indexOf("\r\nSubject: ") + 11;
      qsizetype end = at;
      while ((end = m.indexOf("\r\n", end)) >= 0 && (m.mid(end + 2, 1) == " ")) end += 2;
      QByteArray subject;
      for (const QByteArray& word : m.mid(at, end - at).simplified().split(' ')) {
        if (word.startsWith("=?UTF-8?B?") && word.endsWith("?="))
          subject += QByteArray::fromBase64(word.mid(10, word.size() - 12));
        else
          subject += (subject.isEmpty() ? "" : " ") + word;
      }
      out.append(QString::fromUtf8(subject));
    }
    return out;
  }
  // The quantities typed into the order tickets, in order.
  QStringList quantities() const {
    QStringList out;
    for (const QString& t : fake.desktop->typed()) {
      if (!t.startsWith(u'{')) out.append(t);
    }
    return out;
  }

  LoopbackSignalServer server;
};

// ---- The greeting and the messages ----

// The greeting: the board with its time, the beep and the connect sound; it is the last
// message and the mail's text; it moves no row and executes nothing.
TEST_F(TSClientOnServer, TheGreeting) {
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  openConnected(row3(QStringLiteral("Jtrader")));
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  Connessione OK")}));
  EXPECT_EQ(w->txtOutput->text(), u"Connessione OK");
  EXPECT_EQ(w->oraarrivosegnale, u"10.00.00");
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.sound->played, QStringList({sound(TSClient::kConnectSound)}));
  EXPECT_EQ(w->messprec, u"Connessione OK");
  EXPECT_EQ(w->messaggio, u"Connessione OK");
  for (int k = 1; k <= kChannelRows; ++k) EXPECT_EQ(w->rows.posprec[k]->text(), u"0") << k;
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(log().isEmpty());
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  EXPECT_TRUE(loadShown.isEmpty());
}

enum class Placed { Nothing, JTraderBuy, JTraderSell, Reverse, TradeOut };

struct MessageCase {
  const char* name;
  const char* tol;
  bool ticked;
  bool chiusura;
  const char* before;  // row 3's position
  const char* word;    // the line's end word
  const char* after;
  std::optional<Colour> colour;  // row 3's box; none: as it was
  Placed placed;
  int logLines;
  bool mailed;
};

class TSClientMessage : public TSClientOnServer,
                        public ::testing::WithParamInterface<MessageCase> {};

// A position line of channel 3: board line without time, beep and the position sound; the row
// moves (and is coloured) whether or not it is ticked; a ticked row executes its change on
// the platform and mails the line; a flat line on Strategy Runner is the Trade-out, also on a
// flat row; "No chiusura posizioni " leaves a flat line at moving the row.
TEST_P(TSClientMessage, MovesTheRowAndExecutes) {
  const MessageCase& c = GetParam();
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  openConnected(row3(QString::fromLatin1(c.tol), c.ticked));
  w->chiusura->setChecked(c.chiusura);
  w->rows.posprec[3]->setText(QString::fromLatin1(c.before));
  const Colour before = ui::backColour(w->rows.posprec[3]);
  clearRecords();

  const QString line = line3(c.word);
  receive(line);
  EXPECT_EQ(board(), QStringList({line}));
  EXPECT_EQ(w->txtOutput->text(), line);
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.sound->played, QStringList({sound(TSClient::kPositionSound)}));
  EXPECT_EQ(w->rows.posprec[3]->text(), QString::fromLatin1(c.after));
  EXPECT_EQ(w->posiz[3]->text(), QString::fromLatin1(c.after));
  EXPECT_EQ(ui::backColour(w->rows.posprec[3]), c.colour.value_or(before));
  EXPECT_EQ(w->values.simb, 3);
  EXPECT_EQ(w->values.tol, QString::fromLatin1(c.tol));

  // The button each order ends on: the ticket's buy (170, 380) or first sell click (344, 360)
  // in "Trade (1)" at (320, 210); Reverse and Trade-out of the Strategy Runner window at
  // (100, 50).
  const QStringList input = fake.desktop->inputTrace();
  const bool jtrader = input.contains(QStringLiteral("move 170,60"));  // "Window 1"
  const bool sell = input.contains(QStringLiteral("move 664,570"));
  EXPECT_EQ(jtrader && !sell, c.placed == Placed::JTraderBuy);
  EXPECT_EQ(jtrader && sell, c.placed == Placed::JTraderSell);
  EXPECT_EQ(input.contains(QStringLiteral("move 150,55")), c.placed == Placed::Reverse);
  EXPECT_EQ(input.contains(QStringLiteral("move 140,54")), c.placed == Placed::TradeOut);
  if (c.placed == Placed::Nothing) {
    EXPECT_TRUE(input.isEmpty()) << input.join(u'\n').toStdString();
  }
  if (jtrader) {
    EXPECT_EQ(quantities(), QStringList({"2"}));
  }
  EXPECT_EQ(log().size(), c.logLines);
  if (c.logLines > 0) {
    EXPECT_TRUE(log().back().endsWith(QStringLiteral("    ") + line)) << log().back().toStdString();
  }
  EXPECT_EQ(mailSubjects(),
            c.mailed ? QStringList({QStringLiteral("mario - ") + line}) : QStringList());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty()) << fake.dialogs->texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientMessage,
    ::testing::Values(MessageCase{"jtrader_long_buys", "Jtrader", true, false, "0", "LONG", "2",
                                  colour::kGreen, Placed::JTraderBuy, 1, true},
                      MessageCase{"jtrader_flat_sells", "Jtrader", true, false, "2", "FLAT", "0",
                                  std::nullopt, Placed::JTraderSell, 1, true},
                      MessageCase{"long_again_places_nothing", "Jtrader", true, false, "2", "LONG",
                                  "2", colour::kGreen, Placed::Nothing, 0, false},
                      MessageCase{"unticked_moves_and_colours", "Jtrader", false, false, "0",
                                  "SHORT", "-2", colour::kRed, Placed::Nothing, 0, false},
                      MessageCase{"srunner_short_reverses", "Strategy Runner", true, false, "2",
                                  "SHORT", "-2", colour::kRed, Placed::Reverse, 0, true},
                      MessageCase{"srunner_flat_trades_out", "Strategy Runner", true, false, "2",
                                  "FLAT", "0", std::nullopt, Placed::TradeOut, 0, false},
                      MessageCase{"srunner_flat_on_a_flat_row_trades_out", "Strategy Runner", true,
                                  false, "0", "FLAT", "0", std::nullopt, Placed::TradeOut, 0,
                                  false},
                      MessageCase{"srunner_unticked_flat_moves_only", "Strategy Runner", false,
                                  false, "2", "FLAT", "0", std::nullopt, Placed::Nothing, 0, false},
                      MessageCase{"chiusura_flat_moves_only", "Strategy Runner", true, true, "2",
                                  "FLAT", "0", std::nullopt, Placed::Nothing, 0, false},
                      MessageCase{"chiusura_keeps_openings", "Strategy Runner", true, true, "-2",
                                  "LONG", "2", colour::kGreen, Placed::Reverse, 0, true}),
    vendolin::test::ByName());

// Channel 15, the server's test channel: its own list, row 15 moves; a ticked row 15 (only a
// saved configuration ticks it) executes, and the test channel is never mailed.
TEST_F(TSClientOnServer, TheTestChannel) {
  TSClientConfigValues v = row3(QStringLiteral("T3"));
  v.rows[15].execute = true;
  v.rows[15].pezzi = QStringLiteral("1");
  v.rows[15].simbolotol = QStringLiteral("FIB");
  openConnected(v);
  clearRecords();
  const QString line =
      QStringLiteral("15 A 2026/12/14 10.31.00   Posizione attuale    (1)   1 LONG");
  receive(line);
  EXPECT_TRUE(board().isEmpty());
  ASSERT_EQ(w->List2->count(), 1);
  EXPECT_EQ(w->List2->item(0)->text(), line);
  EXPECT_EQ(w->rows.posprec[15]->text(), u"1");
  EXPECT_EQ(fake.shell->started.size(), 1);
  EXPECT_EQ(log().size(), 1);
  EXPECT_EQ(w->messaggio, u"Connessione OK");  // not the test channel's line
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  w->Command1->click();  // "Cancella Segnali" keeps the test channel's list
  EXPECT_EQ(w->List2->count(), 1);
}

// Messages that name no row or carry no position are shown and kept, and move nothing: a code
// message and a free text ending in a time (rests, once the stream is quiet), a channel beyond
// 15, channel 0.
TEST_F(TSClientOnServer, MessagesThatMoveNothing) {
  openConnected(row3(QStringLiteral("Jtrader")));
  clearRecords();
  const QStringList messages = {QStringLiteral("01 SB 10.32.07"),
                                QStringLiteral("ciao a tutti 10.32.08"),
                                QStringLiteral("16 A 2026/12/14 10.30.05 LONG"),
                                QStringLiteral("00 A 2026/12/14 10.30.05 SHORT")};
  for (const QString& m : messages) receive(m);
  EXPECT_EQ(board(), messages);
  EXPECT_EQ(w->messprec, messages.back());
  EXPECT_EQ(w->values.segnaleinterotrim, messages.back());
  for (int k = 1; k <= kChannelRows; ++k) EXPECT_EQ(w->rows.posprec[k]->text(), u"0") << k;
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(log().isEmpty());
}

// ---- The stream ----

// Joined in one write, split across writes, a hundred lines in one write: each line is one
// message, handled in order.
TEST_F(TSClientOnServer, LinesJoinedAndSplitAreHandledInOrder) {
  openConnected(row3(QStringLiteral("T3")));
  clearRecords();
  QStringList expected;

  receive(toCp1252(line3("LONG", 1) + line3("SHORT", 2)), 2);
  expected << line3("LONG", 1) << line3("SHORT", 2);

  QSignalSpy arrivals(w->tcpClient, &QTcpSocket::readyRead);
  const QByteArray split = toCp1252(line3("FLAT", 3));
  server.send(split.left(20));
  ASSERT_TRUE(runEventsUntil([&] { return arrivals.count() > 0; }, 5000));
  EXPECT_EQ(board(), expected);  // half a line is no message
  receive(split.mid(20));
  expected << line3("FLAT", 3);

  QByteArray hundred;
  for (int i = 0; i < 100; ++i) {
    const QString line = line3(i % 2 ? "SHORT" : "LONG", i % 60);
    hundred += toCp1252(line);
    expected << line;
  }
  receive(hundred, 100);
  EXPECT_EQ(board(), expected);
  QStringList logged;
  for (const QString& l : log()) logged.append(l.section(QStringLiteral("    "), 1));
  EXPECT_EQ(logged, expected);
  EXPECT_EQ(fake.shell->started.size(), expected.size());
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
}

struct StreamCase {
  const char* name;
  QList<QByteArray> writes;  // each one written 400 ms after the one before
  QStringList board;
  const char* row2;
  const char* row3;
};

class TSClientStream : public TSClientOnServer, public ::testing::WithParamInterface<StreamCase> {};

// Every server line is a message of its own: a line ends where the next line or code message
// begins, also when it has no end word (the spreadsheet server's line of a position other than
// 1, -1 and 0); and a line whose last piece comes 400 ms later is still one line.
TEST_P(TSClientStream, EachLineIsAMessageOfItsOwn) {
  const StreamCase& c = GetParam();
  TSClientConfigValues v = row3(QStringLiteral("T3"));
  v.rows[2].pezzi = QStringLiteral("1");
  openConnected(v);
  clearRecords();
  for (qsizetype i = 0; i < c.writes.size(); ++i) {
    if (i > 0) runEventsFor(400);
    server.send(c.writes[i]);
  }
  ASSERT_TRUE(runEventsUntil([&] { return handled() >= c.board.size(); }, 5000)) << handled();
  runEventsFor(300);  // nothing more comes of it
  EXPECT_EQ(board(), c.board);
  EXPECT_EQ(w->rows.posprec[2]->text(), QString::fromLatin1(c.row2));
  EXPECT_EQ(w->rows.posprec[3]->text(), QString::fromLatin1(c.row3));
  // Row 3 is ticked: its change is executed once, and logged with its own line.
  const bool row3Moved = QByteArray(c.row3) != "0";
  EXPECT_EQ(fake.shell->started.size(), row3Moved ? 1 : 0);
  ASSERT_EQ(log().size(), row3Moved ? 1 : 0);
  if (row3Moved) {
    EXPECT_TRUE(log()[0].endsWith(c.board.back())) << log()[0].toStdString();
  }
}

const QByteArray kNumberLine2 = "02 A 14/12/2026 10.30.05 Posizione attuale (2) 2 ";
const QByteArray kOneLong3 = "03 A 14/12/2026 10.30.05 Posizione attuale (1) 1 LONG";
const QByteArray kShort3 = "03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   -1 SHORT";

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientStream,
    ::testing::Values(
        StreamCase{"number_line_and_long_line_in_one_arrival",
                   {kNumberLine2 + kOneLong3},
                   {QString::fromLatin1(kNumberLine2), QString::fromLatin1(kOneLong3)},
                   "2",
                   "2"},
        StreamCase{"short_in_two_pieces_400_ms_apart",
                   {kShort3.chopped(2), "RT"},
                   {QString::fromLatin1(kShort3)},
                   "0",
                   "-2"},
        StreamCase{"greeting_joined_to_a_line",
                   {"Connessione OK" + kOneLong3},
                   {QStringLiteral("10.00.00  Connessione OK"), QString::fromLatin1(kOneLong3)},
                   "0",
                   "2"},
        StreamCase{"code_message_then_a_line",
                   {"00 SB 10.32.07" + kShort3},
                   {QStringLiteral("00 SB 10.32.07"), QString::fromLatin1(kShort3)},
                   "0",
                   "-2"},
        // The button panel's free text, its time after it: the end word inside ends nothing,
        // and the whole text moves no row (row 3 once bought on "03 contratti LONG").
        StreamCase{"a_free_text_holding_an_end_word",
                   {"03 contratti LONG da chiudere 9.30.00"},
                   {QStringLiteral("03 contratti LONG da chiudere 9.30.00")},
                   "0",
                   "0"}),
    vendolin::test::ByName());

// A run with no end of message is dropped at 4 KB and told once; the lines after it are handled.
TEST_F(TSClientOnServer, ARunWithoutAnEndIsDroppedAndTold) {
  openConnected(row3(QStringLiteral("T3"), false));
  clearRecords();
  server.send(QByteArray(10'000, 'x') + "xx LONG");
  receive(toCp1252(line3("SHORT")), 2);
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  Dati del Signal Server scartati: 4096 "
                                                 "caratteri senza fine di messaggio"),
                                  line3("SHORT")}));
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
}

// A rest cut short never moves a row or places an order: cut by the end of the connection
// ("...   -2 " without its end word was once read as 2 contracts short) or by a pause inside a
// line (the part before the pause was once executed and the end word that followed lost), or
// by the next line's beginning. It is shown and logged as incomplete, and so is the tail that
// comes after it: "2 SHORT", the rest of row 3's line, once sold on row 2. A whole line with no
// end word still executes.
struct CutCase {
  const char* name;
  const char* before;          // the row's position
  QList<QByteArray> pieces;    // sent with a pause after each but the last
  bool connectionEnds;         // the server closes after the last piece
  QList<QByteArray> incomplete;  // the rests told as incomplete, in board order
  QList<QByteArray> messages;    // the messages on the board after them
  const char* after;           // the row's position afterwards
  int orders;                  // macro lines started
};

class TSClientCutRest : public TSClientOnServer, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TSClientCutRest, IsShownAndLoggedAndNeverExecuted) {
  const CutCase& c = GetParam();
  // Row 2 ticked as well: a tail that begins with "2 " must not reach it.
  TSClientConfigValues v = row3(QStringLiteral("T3"));
  v.rows[2].execute = true;
  v.rows[2].pezzi = QStringLiteral("1");
  openConnected(v);
  w->rows.posprec[3]->setText(QString::fromLatin1(c.before));
  clearRecords();
  for (qsizetype i = 0; i < c.pieces.size(); ++i) {
    const int before = handled();
    server.send(c.pieces[i]);
    if (i + 1 == c.pieces.size()) break;
    // The pause: the quiet hands on what was held.
    ASSERT_TRUE(runEventsUntil([&] { return handled() > before; }, 5000));
  }
  if (c.connectionEnds) server.dropClients();
  const int expected = static_cast<int>(c.incomplete.size() + c.messages.size());
  ASSERT_TRUE(runEventsUntil([&] { return handled() >= expected; }, 5000)) << handled();
  QTest::qWait(300);  // nothing more comes of it

  QStringList board;
  QStringList logged;
  for (const QByteArray& rest : c.incomplete) {
    const QString line = QStringLiteral("10.00.00  Messaggio incompleto dal Signal Server, non "
                                        "eseguito: ") +
                         fromCp1252(rest);
    board << line;
    logged << line;
  }
  for (const QByteArray& m : c.messages) board << fromCp1252(m);
  EXPECT_EQ(this->board(), board);
  EXPECT_EQ(w->rows.posprec[3]->text(), QString::fromLatin1(c.after));
  for (int k = 1; k <= kChannelRows; ++k) {
    if (k != 3) {
      EXPECT_EQ(w->rows.posprec[k]->text(), u"0") << k;
    }
  }
  EXPECT_EQ(fake.shell->started.size(), c.orders);
  QStringList received;
  const QString path = fake.services->paths.toLocal(QString::fromLatin1(kReceivedSignalsLog));
  RecordReader reader(fromCp1252(vendolin::test::TempDir::read(path)));
  while (std::optional<QStringList> record = reader.nextRecord()) received.append(record->join(u','));
  EXPECT_EQ(received, logged);
}

const QByteArray kShortLine = "03 A 2026/12/14 10.30.05   Posizione attuale    (10000)   -2 SHORT";
const QByteArray kLongLine = "03 A 2026/12/14 10.30.09   Posizione attuale    (10000)   2 LONG";
const QByteArray kSpreadsheetLine = "03 A 14/12/26 10.30.05 Posizione attuale (2) 2 ";
// Row 2's spreadsheet line for -2, which ends without an end word.
const QByteArray kRow2MinusTwo = "02 A 14/12/2026 10.30.05 Posizione attuale (-2) -2 ";

INSTANTIATE_TEST_SUITE_P(
    Table, TSClientCutRest,
    ::testing::Values(
        CutCase{"end_word_cut_by_the_end_of_the_connection", "2", {kShortLine.chopped(5)}, true,
                {kShortLine.chopped(5)}, {}, "2", 0},
        CutCase{"channel_alone_cut_by_the_end_of_the_connection", "2", {"03 A "}, true,
                {"03 A "}, {}, "2", 0},
        CutCase{"line_cut_by_a_pause", "2", {kShortLine.chopped(5), "SHORT"}, false,
                {kShortLine.chopped(5), "SHORT"}, {}, "2", 0},
        CutCase{"a_late_tail_moves_no_row", "2", {kShortLine.chopped(7), "2 SHORT"}, false,
                {kShortLine.chopped(7), "2 SHORT"}, {}, "2", 0},
        CutCase{"a_late_tail_then_a_whole_line", "2",
                {kShortLine.chopped(7), "2 SHORT" + kShortLine}, false,
                {kShortLine.chopped(7), "2 SHORT"}, {kShortLine}, "-2", 1},
        CutCase{"line_cut_where_the_next_begins", "2", {kShortLine.chopped(5) + kShortLine},
                false, {kShortLine.chopped(5)}, {kShortLine}, "-2", 1},
        // The late "2 " completes row 2's line: the whole line after it is a message.
        CutCase{"a_whole_line_after_a_late_tail", "0",
                {kRow2MinusTwo.chopped(2), "2 ", kLongLine}, false,
                {kRow2MinusTwo.chopped(2), "2 "}, {kLongLine}, "2", 1},
        CutCase{"a_whole_spreadsheet_line_executes", "0", {kSpreadsheetLine}, false, {},
                {kSpreadsheetLine}, "4", 1},
        CutCase{"a_whole_spreadsheet_line_before_the_end", "0", {kSpreadsheetLine}, true, {},
                {kSpreadsheetLine}, "4", 1}),
    vendolin::test::ByName());

// A line cut short by the end of its connection leaves nothing open: the next connection's
// greeting is the greeting, not the rest of that line.
TEST_F(TSClientOnServer, TheNextConnectionBeginsAnew) {
  openConnected(row3(QStringLiteral("T3")));
  clearRecords();
  QSignalSpy arrivals(w->tcpClient, &QTcpSocket::readyRead);
  server.send(QByteArray("03 A 2026/12/1"));
  ASSERT_TRUE(runEventsUntil([&] { return arrivals.count() > 0; }, 5000));
  server.dropClients();
  ASSERT_TRUE(runEventsUntil([&] { return handled() == 1; }, 5000));
  w->Timer2_Timer();  // the loss, and a new connection
  ASSERT_TRUE(server.waitForAccepted(2));
  ASSERT_TRUE(runEventsUntil([&] { return handled() == 3; }, 5000));
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  Messaggio incompleto dal Signal "
                                                 "Server, non eseguito: 03 A 2026/12/1"),
                                  QStringLiteral("10.00.00  CONNESSIONE PERSA"),
                                  QStringLiteral("10.00.00  Connessione OK")}));
  EXPECT_EQ(fake.sound->played.back(), sound(TSClient::kConnectSound));
}

// A real network joins a line and the next line's first byte in one read, and brings the rest
// a moment later: the spreadsheet's line of row 4 for -3, whole by its form, goes at once,
// and the "1" after it begins row 10's line, whose rest comes 400 ms later. Then row 12's line
// cut between the digits of its channel, its rest a second later. Each row moves once.
TEST_F(TSClientOnServer, ALineAndTheNextLinesFirstByteInOneRead) {
  TSClientConfigValues v = config(QStringLiteral("T3"));
  for (const int n : {4, 10, 12}) {
    v.rows[n].execute = true;
    v.rows[n].simbolotol = QStringLiteral("R%1").arg(n);
    v.rows[n].pezzi = QStringLiteral("1");
  }
  openConnected(v);
  clearRecords();
  const QByteArray row4 = "04 A 14/12/2026 10.30.05 Posizione attuale (-3) -3 ";
  const QByteArray row10 = "10 A 14/12/2026 10.30.25 Posizione attuale (1) 1 LONG";
  const QByteArray row12 = "12 A 2026/12/14 10.30.30   Posizione attuale    (4500)   -1 SHORT";
  receive(row4 + row10.left(1));
  EXPECT_EQ(board(), QStringList({QString::fromLatin1(row4)}));
  runEventsFor(400);
  receive(row10.mid(1));
  server.send(row12.left(1));
  runEventsFor(1000);
  receive(row12.mid(1));
  runEventsFor(300);  // nothing more comes of it
  const QStringList lines = {QString::fromLatin1(row4), QString::fromLatin1(row10),
                             QString::fromLatin1(row12)};
  EXPECT_EQ(board(), lines);
  EXPECT_EQ(w->rows.posprec[4]->text(), u"-3");
  EXPECT_EQ(w->rows.posprec[10]->text(), u"1");
  EXPECT_EQ(w->rows.posprec[12]->text(), u"-1");
  ASSERT_EQ(fake.shell->started.size(), 3);
  EXPECT_TRUE(fake.shell->started[0].commandLine.endsWith(u"/VT3:R4"));
  EXPECT_TRUE(fake.shell->started[1].commandLine.endsWith(u"/VT3:R10"));
  EXPECT_TRUE(fake.shell->started[2].commandLine.endsWith(u"/VT3:R12"));
  ASSERT_EQ(log().size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(log()[i].endsWith(lines[i])) << log()[i].toStdString();
}

// One write of repeated line heads, each broken by the next: the run is told once on the board
// and in the received-signals log, with its length; the line after it goes.
TEST_F(TSClientOnServer, ARunOfBrokenHeadsIsToldOnce) {
  openConnected(row3(QStringLiteral("T3")));
  clearRecords();
  QByteArray heads;
  for (int i = 0; i < 400; ++i) heads += "03 A 2026/12/14 ";
  receive(heads + toCp1252(line3("SHORT")), 2);
  const QString told = QStringLiteral(
      "10.00.00  Messaggi incompleti dal Signal Server, non "
      "eseguiti: 400 messaggi, 6400 caratteri");
  EXPECT_EQ(board(), QStringList({told, line3("SHORT")}));
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
  const QString path = fake.services->paths.toLocal(QString::fromLatin1(kReceivedSignalsLog));
  RecordReader reader(fromCp1252(vendolin::test::TempDir::read(path)));
  QStringList received;
  while (std::optional<QStringList> record = reader.nextRecord())
    received.append(record->join(u','));
  EXPECT_EQ(received, QStringList({told}));
}

// A line that arrives while an order waits its row's delay waits for that order, then runs on
// its own values: the buy of 2 goes first, then the sell of 4.
TEST_F(TSClientOnServer, AMessageDuringADelayWaitsForTheOrder) {
  TSClientConfigValues v = row3(QStringLiteral("Jtrader"));
  v.rows[3].delay = QStringLiteral("3");
  openConnected(v);
  clearRecords();
  bool waited = false;
  duringNextEvents([&] {
    server.send(line3("SHORT", 6));
    waited = runEventsUntil([&] { return w->messagesWaiting() == 1; }, 5000);
    EXPECT_EQ(board(), QStringList({line3("LONG", 5)}));
    EXPECT_TRUE(log().isEmpty());
  });
  receive(line3("LONG", 5));
  ASSERT_TRUE(runEventsUntil([&] { return log().size() == 2; }, 5000));
  EXPECT_TRUE(waited);
  EXPECT_EQ(board(), QStringList({line3("LONG", 5), line3("SHORT", 6)}));
  EXPECT_TRUE(log()[0].endsWith(line3("LONG", 5)));
  EXPECT_TRUE(log()[1].endsWith(line3("SHORT", 6)));
  EXPECT_EQ(quantities(), QStringList({"2", "4"}));
  EXPECT_GE(fake.clock->waitedMs(), 6000);  // each order waited its delay
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
}

// A line whose order goes at once (no delay, no question) is started before the window shows
// the line: its board line and its row's position follow the macro player's start or the
// driver's hand-over, and the sounds come once its macro player has started. One whose order
// waits first (its delay, its question) shows the line and sounds before it waits; a window
// driver's order sounds before its hand-over.
struct SoundOrderCase {
  const char* name;
  const char* tol;
  const char* delay;
  bool conferma;
  QStringList trace;  // the sounds ("beep", "play"), the start, and the window's "board", "row"
};

class TSClientSoundOrder : public TSClientOnServer,
                           public ::testing::WithParamInterface<SoundOrderCase> {};

TEST_P(TSClientSoundOrder, TheOrderStartsBeforeTheWindowShowsTheLine) {
  const SoundOrderCase& c = GetParam();
  TSClientConfigValues v = row3(QString::fromLatin1(c.tol));
  v.rows[3].delay = QString::fromLatin1(c.delay);
  v.conferma = c.conferma;
  openConnected(v);
  fake.dialogs->answerYesNo(kAnswerYes);
  fake.traceSoundsAndStarts();
  vendolin::test::RecordingDesktop* desktop = fake.desktop;
  QObject::connect(w->List1->model(), &QAbstractItemModel::rowsInserted, w.get(),
                   [desktop] { desktop->note(QStringLiteral("board")); });
  QObject::connect(w->rows.posprec[3], &QLineEdit::textChanged, w.get(),
                   [desktop] { desktop->note(QStringLiteral("row")); });
  clearRecords();
  receive(line3("LONG", 5));
  ASSERT_TRUE(runEventsUntil([&] { return log().size() == 1; }, 5000));
  QStringList trace;
  for (const QString& line : fake.desktop->trace())
    if (line == u"beep" || line.startsWith(u"play ") || line.startsWith(u"start ") ||
        line == u"board" || line == u"row")
      trace.append(line.section(u' ', 0, 0));
  EXPECT_EQ(trace, c.trace);
  EXPECT_EQ(board(), QStringList{line3("LONG", 5)});
  EXPECT_EQ(w->rows.posprec[3]->text(), u"2");
}

INSTANTIATE_TEST_SUITE_P(
    Orders, TSClientSoundOrder,
    ::testing::Values(
        SoundOrderCase{"MacroAtOnce", "T3", "", false, {"start", "board", "row", "beep", "play"}},
        SoundOrderCase{
            "MacroAfterADelay", "T3", "1", false, {"board", "row", "beep", "play", "start"}},
        SoundOrderCase{
            "MacroAfterTheQuestion", "T3", "", true, {"board", "row", "beep", "play", "start"}},
        SoundOrderCase{"WindowDriver", "Jtrader", "", false, {"beep", "play", "board", "row"}}),
    vendolin::test::ByName());

// A macro player that cannot start is told on the board after the line whose order it was,
// though the start came first; nothing is logged as executed, and the row moves all the same.
TEST_F(TSClientOnServer, AStartThatFailsIsToldAfterItsLine) {
  openConnected(row3(QStringLiteral("T3")));
  fake.shell->succeed = false;
  clearRecords();
  receive(line3("LONG", 5));
  ASSERT_TRUE(runEventsUntil([&] { return board().size() == 2; }, 5000));
  EXPECT_EQ(board()[0], line3("LONG", 5));
  EXPECT_TRUE(board()[1].contains(QStringLiteral("non è stato eseguito")));
  EXPECT_TRUE(log().isEmpty());
  EXPECT_EQ(w->rows.posprec[3]->text(), u"2");
}

// An order whose platform window is not found is told in a notice that nobody answers and on
// the board; the next line is handled and its order reaches the platform at once.
TEST_F(TSClientOnServer, AnOrderNotFoundHoldsNoMessage) {
  openConnected(row3(QStringLiteral("Jtrader"), true));
  clearRecords();
  fake.dialogs->holdBoxes(20000);
  const WindowHandle jtrader = fake.desktop->findWindow(QStringLiteral("Window 1"));
  ASSERT_NE(jtrader, kNoWindow);
  fake.desktop->removeWindow(jtrader);
  receive(line3("LONG", 1));
  ASSERT_TRUE(runEventsUntil(
      [&] { return fake.dialogs->noticeOpen(QString::fromLatin1(kDriverNoticeKind)); }, 5000));
  EXPECT_TRUE(log().isEmpty());
  EXPECT_TRUE(quantities().isEmpty());

  // A box held open would hold the next message beyond these waits.
  fake.desktop->addWindow(QStringLiteral("Window 1"), {10, 40});
  receive(line3("SHORT", 2));
  ASSERT_TRUE(runEventsUntil([&] { return log().size() == 1; }, 5000));
  EXPECT_EQ(quantities(), QStringList{QStringLiteral("4")});
  EXPECT_EQ(fake.dialogs->boxes(), QStringList());
  EXPECT_FALSE(fake.dialogs->heldTooLong());
  ASSERT_EQ(fake.dialogs->notices().size(), 1);
  EXPECT_TRUE(fake.dialogs->notices()[0].startsWith(QStringLiteral("Attenzione Finestra ")));
  const QStringList failed = board().filter(QStringLiteral("L'ordine del canale 3 non è stato "
                                                           "eseguito: "));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].startsWith(QStringLiteral("10.00.00  ")));
  EXPECT_EQ(w->rows.posprec[3]->text(), u"-2");
}

// Step 20 mails the message it follows, while "Invio segnali via e-mail" is ticked only: the
// text a "Disconnect" left in `messaggio` is never mailed for a line.
TEST_F(TSClientOnServer, ALineMailsItselfOnlyWhileMailIsTicked) {
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  TSClientConfigValues v = row3(QStringLiteral("T3"));
  v.inviamail = false;
  openConnected(v);
  w->Command7_Click();  // "Disconnect"
  w->Command7_Click();  // "Connect"
  w->Timer2->stop();
  w->Timer2_Timer();
  ASSERT_TRUE(server.waitForAccepted(2));
  ASSERT_TRUE(runEventsUntil([&] { return w->messprec == u"Connessione OK"; }, 5000));
  EXPECT_EQ(w->messaggio, u"CONNESSIONE PERSA");
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  clearRecords();
  receive(line3("LONG"));
  EXPECT_EQ(fake.shell->started.size(), 1);
  EXPECT_TRUE(fake.mailer->queued.isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  w->inviamail->setChecked(true);
  receive(line3("SHORT"));
  EXPECT_EQ(mailSubjects(), QStringList({QStringLiteral("mario - ") + line3("SHORT")}));
}

// ---- The connection ----

// The watchdog by the socket's state, the server stopped and started again: connected, it shows
// the server's address and "Disconnect"; closed, it tells the loss (board with time, sound, one
// mail per loss) and makes an attempt; while an attempt is under way it makes no other.
TEST_F(TSClientOnServer, TheWatchdog) {
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  setting(setting::kTransferConnectTimeout, QStringLiteral("0.5"));
  openConnected(row3(QStringLiteral("Jtrader")));
  clearRecords();
  w->listaservers->setEditText(QStringLiteral("Server del fornitore"));
  auto shows = [&](const char* caption, bool picture) {
    EXPECT_EQ(w->Command7->text(), QString::fromLatin1(caption));
    EXPECT_EQ(w->cmdConnect->text(), QString::fromLatin1(caption));
    EXPECT_EQ(w->Image1->isVisibleTo(w.get()), picture);
    EXPECT_EQ(w->Image2->isVisibleTo(w.get()), !picture);
  };

  w->Timer2_Timer();  // connected
  shows("Disconnect", true);
  EXPECT_EQ(w->listaservers->currentText(), u"127.0.0.1");
  EXPECT_TRUE(board().isEmpty());

  const quint16 port = server.port();
  server.stop();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  w->Timer2_Timer();  // closed: the loss, and an attempt that the stopped server refuses
  shows("Connect", false);
  EXPECT_EQ(board(), QStringList({QStringLiteral("10.00.00  CONNESSIONE PERSA")}));
  EXPECT_EQ(w->txtOutput->text(), u"10.00.00  CONNESSIONE PERSA");
  EXPECT_EQ(fake.sound->played, QStringList({sound(TSClient::kDisconnectSound)}));
  EXPECT_EQ(mailSubjects(), QStringList({QStringLiteral("mario - CONNESSIONE PERSA")}));
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));

  fake.clock->advanceMs(4000);
  w->Timer2_Timer();  // closed again: another line and attempt, no other mail
  EXPECT_EQ(board().size(), 2);
  EXPECT_EQ(board().back(), u"10.00.04  CONNESSIONE PERSA");
  EXPECT_EQ(fake.mailer->queued.size(), 1);
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));

  // An attempt under way (a server that never answers): the loss is told, no new attempt.
  StalledListener stalled;
  ASSERT_NE(stalled.port(), 0);
  setting(setting::kClientServerPort, QString::number(stalled.port()));
  w->Timer2_Timer();
  ASSERT_FALSE(unconnected());
  QSignalSpy states(w->tcpClient, &QTcpSocket::stateChanged);
  w->Timer2_Timer();
  shows("Connect", false);
  EXPECT_EQ(board().size(), 4);
  EXPECT_TRUE(states.isEmpty());  // the same attempt goes on
  // It is abandoned at the connect time limit.
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));

  // The server back: the next tick connects, the one after shows it.
  ASSERT_TRUE(server.listen(port));
  setting(setting::kClientServerPort, QString::number(port));
  w->Timer2_Timer();
  ASSERT_TRUE(server.waitForAccepted(2));
  ASSERT_TRUE(runEventsUntil([&] { return board().back().endsWith(u"Connessione OK"); }, 5000));
  w->Timer2_Timer();
  shows("Disconnect", true);

  // A new loss after a message: one more mail.
  server.dropClients();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  w->Timer2_Timer();
  w->Timer2_Timer();
  EXPECT_EQ(fake.mailer->queued.size(), 2);
}

// The warnings Qt writes while one lives.
class QtWarnings {
 public:
  QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::note); }
  ~QtWarnings() { qInstallMessageHandler(previous_); }
  static QStringList& seen() {
    static QStringList lines;
    return lines;
  }

 private:
  static void note(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) seen().append(text);
  }
  QtMessageHandler previous_;
};

// Losing the server and connecting again, every way it happens, writes no warning of Qt's: the
// watchdog's attempts while the server is away, an attempt abandoned at the time limit, the
// server back, "Disconnect" and "Connect", and the silence timer's reconnection.
TEST_F(TSClientOnServer, ReconnectingWritesNoWarnings) {
  setting(setting::kTransferConnectTimeout, QStringLiteral("0.3"));
  openConnected(row3(QStringLiteral("T3")));
  QtWarnings::seen().clear();
  const QtWarnings warnings;

  const quint16 port = server.port();
  server.stop();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  for (int i = 0; i < 2; ++i) {
    w->Timer2_Timer();
    ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  }
  StalledListener stalled;
  ASSERT_NE(stalled.port(), 0);
  setting(setting::kClientServerPort, QString::number(stalled.port()));
  w->Timer2_Timer();
  w->Timer2_Timer();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  ASSERT_TRUE(server.listen(port));
  setting(setting::kClientServerPort, QString::number(port));
  w->Timer2_Timer();
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
  w->Timer2_Timer();

  w->Command7_Click();  // "Disconnect"
  w->Timer3_Timer();
  w->Command7_Click();  // "Connect"
  w->Timer2->stop();
  w->Timer2_Timer();
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
  fake.clock->advanceMs(10 * 60 * 1000);
  w->Timer3_Timer();  // ten minutes of silence: closed and opened again
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
  server.dropClients();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  w->Timer2_Timer();
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
  EXPECT_EQ(QtWarnings::seen(), QStringList());
}

// An attempt to a host that does not answer is abandoned at the transfers' connect time limit.
TEST_F(TSClientOnServer, AnAttemptIsAbandonedAtTheConnectTimeLimit) {
  openConnected(row3(QStringLiteral("Jtrader")));
  setting(setting::kTransferConnectTimeout, QStringLiteral("0.3"));
  StalledListener stalled;
  ASSERT_NE(stalled.port(), 0);
  setting(setting::kClientServerPort, QString::number(stalled.port()));
  QElapsedTimer t;
  t.start();
  w->connectToServer();
  EXPECT_EQ(w->tcpClient->state(), QAbstractSocket::ConnectingState);
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  EXPECT_GE(t.elapsed(), 250);
}

// `client/server_port` is read at each attempt: edited while the window runs, the next attempt
// goes to the new port. One that is no port is told once (the watchdog's attempts go on, to
// 1001, in a notice and a board line, never a box), and again only after it was mended.
TEST_F(TSClientOnServer, ThePortIsReadAtEachAttempt) {
  openConnected(row3(QStringLiteral("T3")));
  clearRecords();
  LoopbackSignalServer moved;
  ASSERT_TRUE(moved.listen());
  setting(setting::kClientServerPort, QString::number(moved.port()));
  server.dropClients();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  w->Timer2_Timer();
  EXPECT_TRUE(moved.waitForAccepted(1));
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));

  for (const char* written : {"porta", "70000"}) {
    SCOPED_TRACE(written);
    setting(setting::kClientServerPort, QString::fromLatin1(written));
    moved.dropClients();
    ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
    fake.dialogs->clear();
    w->List1->clear();
    for (int tick = 0; tick < 2; ++tick) {
      w->Timer2_Timer();
      runEventsUntil([&] { return unconnected(); }, 5000);
    }
    EXPECT_TRUE(fake.dialogs->boxes().isEmpty());
    const QStringList notices = fake.dialogs->notices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'|').toStdString();
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Porta del Signal Server non valida: ") +
                                      QString::fromLatin1(written) +
                                      QStringLiteral(" (voce client/server_port del file ")))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].endsWith(u"; si usa la porta 1001.")) << notices[0].toStdString();
    int told = 0;
    for (int i = 0; i < w->List1->count(); ++i)
      told += w->List1->item(i)->text().contains(u"Porta del Signal Server non valida") ? 1 : 0;
    EXPECT_EQ(told, 1);
    // Mended: the next attempt goes to the port now written (whatever answered on 1001).
    setting(setting::kClientServerPort, QString::number(moved.port()));
    w->tcpClient->abort();
    const int before = moved.accepted();
    w->Timer2_Timer();
    EXPECT_TRUE(moved.waitForAccepted(before + 1));
    ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
  }
}

// "Connect" arms the watchdog, whose tick connects; "Disconnect" closes at once, tells it
// without time and keeps the connection closed: neither the silence timer nor a new platform
// reconnects until "Connect".
TEST_F(TSClientOnServer, DisconnectHoldsUntilConnect) {
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  openConnected(row3(QStringLiteral("Jtrader")));
  w->showConnection(true);
  w->Timer2->start();
  clearRecords();

  w->Command7_Click();  // "Disconnect"
  EXPECT_TRUE(unconnected());
  EXPECT_FALSE(w->Timer2->isActive());
  EXPECT_EQ(w->Command7->text(), u"Connect");
  EXPECT_TRUE(w->Image2->isVisibleTo(w.get()));
  EXPECT_EQ(board(), QStringList({QStringLiteral("CONNESSIONE PERSA")}));
  EXPECT_EQ(w->txtOutput->text(), u"CONNESSIONE PERSA");
  EXPECT_EQ(fake.sound->played,
            QStringList({sound(TSClient::kTryConnectSound), sound(TSClient::kDisconnectSound)}));
  EXPECT_EQ(mailSubjects(), QStringList({QStringLiteral("mario - CONNESSIONE PERSA")}));
  EXPECT_EQ(w->remoteHost, u"127.0.0.1");

  fake.clock->advanceMs(10 * 60 * 1000);  // ten minutes of silence
  w->Timer3_Timer();
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  runEventsUntil([] { return false; }, 300);
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_TRUE(unconnected());
  EXPECT_FALSE(w->Timer2->isActive());

  // "Connect" with no platform chosen says so and still arms the watchdog; nothing connects yet.
  w->piattaforma->setEditText(QStringLiteral("Scegli la Piattaforma di TOL"));
  fake.dialogs->clear();
  w->Command7_Click();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Selezionare una piattaforma di trading")}));
  EXPECT_TRUE(w->Timer2->isActive());
  EXPECT_TRUE(unconnected());
  w->Timer2->stop();
  w->Timer2_Timer();
  ASSERT_TRUE(server.waitForAccepted(2));
  ASSERT_TRUE(runEventsUntil([&] { return connected(); }, 5000));
}

// The silence timer reopens the connection once the last message is `gapreconnect` clock
// minutes old, seconds left out; the greeting of the new connection is a message again.
TEST_F(TSClientOnServer, TheSilenceTimerReconnects) {
  openConnected(row3(QStringLiteral("T3")));
  EXPECT_EQ(w->gapreconnect->text(), u"4");
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 59)));
  receive(line3("LONG"));
  EXPECT_EQ(w->oraarrivosegnale, u"10.00.59");
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 3, 59)));
  w->Timer3_Timer();
  runEventsUntil([] { return false; }, 200);
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_TRUE(connected());
  fake.clock->setNow(QDateTime(QDate(2026, 12, 14), QTime(10, 4, 0)));
  w->Timer3_Timer();
  ASSERT_TRUE(server.waitForAccepted(2));
  ASSERT_TRUE(runEventsUntil([&] { return w->oraarrivosegnale == u"10.04.00"; }, 5000));
  EXPECT_TRUE(connected());
}

// "stop" switches the watchdog off and leaves the connection; after a loss only the silence
// timer connects again.
TEST_F(TSClientOnServer, StopLeavesTheConnection) {
  openConnected(row3(QStringLiteral("Jtrader")));
  w->Timer2->start();
  w->Command12_Click();
  EXPECT_FALSE(w->Timer2->isActive());
  EXPECT_TRUE(connected());
  EXPECT_EQ(w->Command7->text(), u"Disconnect");
  server.dropClients();
  ASSERT_TRUE(runEventsUntil([&] { return unconnected(); }, 5000));
  fake.clock->advanceMs(4 * 60 * 1000);
  w->Timer3_Timer();
  ASSERT_TRUE(server.waitForAccepted(2));
  EXPECT_FALSE(w->Timer2->isActive());
}

// On "Jtrader" the silence timer brings "Window 1" to the front through the driver queue: asked
// for in the middle of an order, it waits for the order's last click.
TEST_F(TSClientOnServer, RaisingWindow1WaitsForTheDriver) {
  openConnected(row3(QStringLiteral("Jtrader")));
  clearRecords();
  w->Timer3_Timer();
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"raise 1", "show 1"}));

  fake.desktop->clearTrace();
  duringNextEvents([&] { w->Timer3_Timer(); });
  receive(line3("LONG"));
  ASSERT_EQ(log().size(), 1);
  const QStringList input = fake.desktop->inputTrace();
  ASSERT_GE(input.size(), 4);
  EXPECT_EQ(input.mid(input.size() - 4),
            QStringList({"move 490,590", "click", "raise 1", "show 1"}));
  EXPECT_EQ(input.count(QStringLiteral("show 1")), 2);  // the driver's own, then the timer's
}

// "Connect" takes its host from the box: the chosen entry's address, else the text typed.
TEST_F(TSClientOnServer, ConnectTakesTheChosenServer) {
  openConnected(row3(QStringLiteral("Jtrader")));
  w->Command12_Click();
  w->Command7->setText(QStringLiteral("Connect"));
  w->listaservers->setCurrentIndex(0);  // "Server locale"
  w->Command7_Click();
  EXPECT_EQ(w->remoteHost, w->indirizziserver[0]);
  EXPECT_FALSE(w->remoteHost.isEmpty());
  EXPECT_TRUE(unconnected());  // closed: the watchdog's next tick connects
  w->listaservers->setEditText(QStringLiteral("192.168.1.20"));
  w->Command7_Click();
  EXPECT_EQ(w->remoteHost, u"192.168.1.20");
  w->Timer2->stop();
}

// The hidden buttons: "Reset" arms the watchdog, Command8 sends the user's name and a test
// text, and the hidden connect button takes its host from the hidden box.
TEST_F(TSClientOnServer, TheHiddenButtons) {
  dir.write(QStringLiteral("drive_c/vendolin/_vendolin/nomeutente.txt"), "\"mario\"\r\n");
  setting(setting::kClientDefaultServer, QStringLiteral("segnali.example.com"));
  openConnected(row3(QStringLiteral("Jtrader")));
  w->Command2_Click();
  EXPECT_TRUE(w->Timer2->isActive());
  w->Command8_Click();
  ASSERT_TRUE(runEventsUntil([&] { return server.received().size() == 23; }, 5000));
  EXPECT_EQ(server.received(), "mario123456789123456789");

  w->cmdConnect->setText(QStringLiteral("Connect"));
  w->server->setText(QStringLiteral("vendolin"));
  w->cmdConnect_Click();
  EXPECT_EQ(w->remoteHost, u"segnali.example.com");
  w->server->setText(QStringLiteral("10.1.2.3"));
  w->cmdConnect_Click();
  EXPECT_EQ(w->remoteHost, u"10.1.2.3");
  EXPECT_TRUE(unconnected());  // "Connect" closes; the watchdog's tick connects

  // `connetti` connects to the box's server with the connected display.
  w->Timer2->stop();
  w->connetti();
  EXPECT_EQ(w->remoteHost, u"127.0.0.1");
  EXPECT_EQ(w->Command7->text(), u"Disconnect");
  EXPECT_TRUE(w->Timer2->isActive());
  ASSERT_TRUE(server.waitForAccepted(2));
}

}  // namespace
}  // namespace vendolin::receivers
