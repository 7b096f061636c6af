#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

#include "common/colours.h"
#include "common/textrecord.h"

class QHostAddress;

namespace vendolin::receivers {

// ---- The list of signal servers ----

// The list the signal-server client fetches from the vendor's site at each load: entries
// (`voceserver`) of two text fields, the name the list shows and the server's address (numeric
// or a host name), one text-file record each.
inline constexpr auto kServerListPath = "c:\\vendolin\\servers.txt";
// The remote file: "/", the vendor's top folder, then this.
inline constexpr auto kServerListRemoteTail = "/mdb-database/_vendolin/servers.txt";
// The list keeps at most this many entries of the file, the first ones; "Server locale" comes
// before them.
inline constexpr int kMaxServers = 100;

struct ServerEntry {
  QString name;
  QString address;
  friend bool operator==(const ServerEntry&, const ServerEntry&) = default;
};

// The entries of a server list, in file order, at most kMaxServers. The fields are read in
// sequence, two to an entry; a name left without an address at the end is dropped.
QList<ServerEntry> readServerList(RecordReader& reader);

// The address of "Server locale": the computer's first IPv4 address that is not a loopback
// one, of those given (the system lists them); "127.0.0.1" when there is none.
QString localIpAddress(const QList<QHostAddress>& addresses);

// The board line of a server list that could not be fetched: the time, "  Elenco dei Signal
// Server non scaricato: " and why.
QString serverListFailedLine(const QTime& time, const QString& reason);

// The port the client connects to, from its setting: 1001 when empty; none for a text that is
// no port (a number from 1 to 65535, blanks around it allowed).
inline constexpr quint16 kSignalServerPort = 1001;
std::optional<quint16> clientServerPort(const QString& setting);

// ---- The connection and the messages ----

// The text of a lost connection: on the board, in `txtOutput` and as the mail's text.
inline const QString kConnectionLost = QStringLiteral("CONNESSIONE PERSA");

// A board line that carries its time: the time of day, two blanks and the text.
QString timedBoardLine(const QTime& time, const QString& text);

// Where a message goes on the window: on the board with its time (the greeting, which begins
// with "Co", and any message whose ninth character from the end, or first when it is shorter,
// is "O"), on the board alone, or, for the server's test channel "15", on the list of its own.
enum class MessageBoard { BoardWithTime, Board, TestChannel };
MessageBoard messageBoard(QStringView message);

// The row a message selects: its first two characters read leniently ("03" and "3 " both
// give 3), a whole number from 1 to 15. None for the greeting or anything else.
std::optional<int> messageRow(QStringView message);

// The minutes since midnight of a time of day as lines carry it ("9.05.07" or "10.00.59"):
// the hour and the minutes read leniently, seconds left out; 0 for an empty text.
double minutesOfDay(QStringView time);

// The silence timer's test: at least `gap` minutes (read leniently; empty is 0) between the
// minutes of the last message `last` (empty when none came yet) and those of `now`, the
// difference taken modulo a day, so that a silence across midnight counts its own length.
bool silenceReached(QStringView last, QStringView now, QStringView gap);

// The board line of bytes the client dropped: a run of kMostHeldBytes with no end of message.
QString droppedRunLine(const QTime& time);
// The board line of a rest cut short (by a pause or the end of the connection) that would have
// moved a row: it is shown as it arrived, and not executed.
QString incompleteMessageLine(const QTime& time, const QString& rest);
// The board line of a run of `pieces` pieces cut short in a row in one arrival (`characters`
// characters in all), told once instead of once a piece.
QString incompleteRunLine(const QTime& time, int pieces, qsizetype characters);

// ---- The platform box ----

// What a new text of the platform box sets, compared exactly: the connection watchdog on for
// "Jtrader" and "Strategy Runner" only (off for any other text); the offsets read from the
// platform's coordinate file; "No chiusura posizioni " shown for "Strategy Runner" only.
struct PlatformHandling {
  enum class Offsets { None, JTrader, SRunner };
  bool watchdog = false;
  Offsets offsets = Offsets::None;
  bool showsChiusura = false;
  friend bool operator==(const PlatformHandling&, const PlatformHandling&) = default;
};
PlatformHandling platformHandling(QStringView platform);

// ---- The Strategy Runner position feed ----

// The DDE topic of the feed: "Excel|[" + workbook + "]" + sheet.
QString feedTopic(const QString& workbook, const QString& sheet);
// The cell of row k's position as the window is drawn: "R" + (k + 2) + "C17".
QString feedCellDesign(int row);

// What a new value of a row's linked box does on Strategy Runner: the box shows the number
// read from the value (read leniently: an empty or non-numeric value is 0), the row's position
// becomes that number times the row's contracts, and the box is coloured by it: green above 0,
// red below, the desktop's colour at 0. A product too large for a number counts as 0.
struct FeedMirror {
  QString boxText;
  QString posprec;
  Colour colour;
  friend bool operator==(const FeedMirror&, const FeedMirror&) = default;
};
FeedMirror feedMirror(QStringView pezzi, QStringView cell);

// The text the feed mails with each mirrored change.
inline const QString kBracketMailText = QStringLiteral("Operazione eseguita da bracket di SR");

}  // namespace vendolin::receivers
