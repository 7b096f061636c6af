#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vendolin::receivers {

// A channel row holds the position the window believes the user has on the row's instrument,
// in signed contracts (positive long, negative short, 0 flat). Every road that moves a row
// (the trading-room poll, the signal-server message, the manual "L", "S" and "F") turns a
// target direction into the change to trade with `calcolavariazione`.

// The direction of a received position line: +1 long, -1 short, 0 flat, or a number of times
// the row's contracts. The position letter is the line's second-to-last character: "N" (of
// "LONG") +1, "R" (of "SHORT") -1, "A" (of "FLAT") 0, compared exactly. A line that ends with a
// whole number and one blank (the spreadsheet server's line for sizes other than 1, -1 and 0:
// "... 2 ", "... -2 ") gives that whole signed number, standing alone after a blank or at the
// start of the line, in plain digits (at most 15, so it is exact). Anything else carries no
// position: no value. A position is always a finite whole number.
std::optional<double> positionDirection(QStringView line);

// The value the trading-room receiver's download test (TSClient's hidden `Command10`) reads from
// a room line: the line's second-to-last character, "N" as "1", "R" as "-1", "A" as "0", any
// other character as itself; empty for a line of fewer than two characters. The position the
// test works out is the row's contracts times the number the value reads as (0 for a letter).
QString positionLetterValue(QStringView line);

// The change of position `calcolavariazione` works out, with the flags the macro lines read.
struct Variazione {
  double contratti = 0;   // the row's contracts
  double posizione = 0;   // the target position: contracts times direction
  double variazione = 0;  // target minus the previous position
  int chiudi = 0;         // the change closes the position, or reduces it without closing it
  int inverti = 0;        // the change exactly reverses the position
  int apri = 0;           // the change crosses zero

  friend bool operator==(const Variazione&, const Variazione&) = default;
};

// The arithmetic on numbers: `pezzi` the row's contracts, `previous` its position.
Variazione calcolavariazione(double pezzi, double previous, double direction);

// The same on a row's boxes, read as boxes are (the leading number, else 0).
Variazione calcolavariazione(QStringView pezzi, QStringView posprec, double direction);

// A position as a row box holds it: whole numbers without decimals ("-2", "0", "3"),
// fractions with "." ("1.5"), so that reading the box gives the number back (to its 15
// significant digits).
QString positionText(double position);

// The roads that move a row.
enum class PositionRoad {
  TradingRoomPoll,      // the position letter of the room's current line
  ManualButton,         // "L", "S", "F": +1, -1, 0
  SignalServerMessage,  // the position letter of a signal server's message
};

// What one road does with a row: the change, the row's new position text when the road
// rewrites it (the poll only when the position changes; the buttons and the messages always,
// "F" writing "0"), and the quantity of the order: the size of the change on the automatic
// roads, the row's contracts on the buttons.
struct RowMove {
  Variazione change;
  std::optional<QString> posprec;
  double contratti = 0;
};

RowMove moveRow(PositionRoad road, QStringView pezzi, QStringView posprec, double direction);

}  // namespace vendolin::receivers
