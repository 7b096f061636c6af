#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

#include "common/colours.h"
#include "platform/alertsdatabase.h"

namespace vendolin::tsservers {

// The TradeStation windows watch eighteen strategies, one per row (`numerosimboli`).
inline constexpr int kPositionRows = 18;

// The watched-strategy row `rigastrategia` of the two TradeStation windows as the position scan
// reads and writes it: the row's boxes as plain values. A window reads its controls into one,
// the scan changes it, and the window shows it again.
struct PositionRow {
  QString canale;      // channel, two digits
  QString text1;       // room, two digits
  QString Text1a;      // TradeStation symbol; "SIMBOLO" or empty: the row is not in use
  QString sistema;     // strategy name, or its beginning
  QString pezzi;       // contracts per unit of the strategy's position
  QString simbolotol;  // platform symbol (JTrader key or Strategy Runner window title)
  QString ora;         // end time "hh.mm"
  QString Text2a;      // shown position: "LONG", "SHORT" or "FLAT"
  QString pos;         // size of the shown position, without sign
  QString prezzoin;    // price of the strategy's record
  QString posizioneprecedente;  // the remembered signed position (hidden); empty counts as 0
  Colour Text2aColour = colour::kWindowBackground;
  Colour posColour = colour::kWindowBackground;
  Colour oraColour = colour::kWindowBackground;

  friend bool operator==(const PositionRow&, const PositionRow&) = default;
};

// The colours the scan gives a row: green long, red short, and the desktop's colour for a row
// past its end time (the colour of the Windows desktop the windows were drawn on, teal).
inline constexpr Colour kLongColour = colour::kGreen;
inline constexpr Colour kShortColour = colour::kRed;
inline constexpr Colour kDesktopColour = colour::kDesktop;

// What a row remembers besides its boxes: the position the table showed for the row's strategy
// while the row was past its end time. The row stays flat while the table shows that same
// position of that strategy, also after midnight. The memory belongs to the strategy and symbol
// the row watched: a row pointed at another strategy or symbol starts afresh, taking the new
// strategy's position.
struct RowMemory {
  std::optional<double> setAside;  // signed units, as the table shows them
  QString sistema;                 // the strategy text and the symbol it was set aside for
  QString simbolo;

  friend bool operator==(const RowMemory&, const RowMemory&) = default;
};

// A change of a row's position, as the scan leaves it for the window's change steps.
struct PositionChange {
  int row = 0;          // `simb`
  QString channel;      // the row's channel: its channel box once padded
  QString room;         // the row's room box (the publisher); empty in the signal server
  QString vuq;          // "vuq" followed by `room`
  QString simbolo;      // the row's TradeStation symbol
  QString sistem;       // the row's strategy text
  QString simbolotoll;  // the row's platform symbol
  double contratti = 0;  // the numeric value of the row's `pezzi`
  double posizione = 0;  // the new signed position
  double variazione = 0;  // the signed change, never 0
  QString segnale;      // "BUY" or "SELL"
  bool chiudi = false;
  bool inverti = false;
  bool apri = false;
  QString price;        // the record's price text, "Flat" when the row closes
  QString word;         // the position word the row shows: "LONG", "SHORT" or "FLAT"
  QString data;         // the tick's date, yyyy/mm/dd
  // The change came from the first scan that read the table after it was opened: it holds the
  // positions the strategies had then, not a change seen while watching.
  bool firstScan = false;

  friend bool operator==(const PositionChange&, const PositionChange&) = default;
};

// The end-time rule: the row takes its record while the time of day (hour and minute) is
// before the end time "hh.mm"; from the end time's minute until midnight it does not. An end
// time "h.mm" counts as "0h.mm"; any other length, an empty one included, is never taken.
bool withinEndTime(const QString& ora, const QTime& now);

// The position text of a record: "Long" or "Short" (read by their first three letters, "Lon"
// and "Sho") and the number of units, the whole number that follows the word and its blank
// ("Long 12" is 12 units). A number of more than nine digits, or none, counts as 0 units; any
// other word is no position.
enum class PositionSide { None, Long, Short };
struct PositionText {
  PositionSide side = PositionSide::None;
  double units = 0;  // a whole number from 0 to 999,999,999

  // The signed units: positive long, negative short, 0 otherwise.
  double signedUnits() const;
  friend bool operator==(const PositionText&, const PositionText&) = default;
};
PositionText readPositionText(const QString& text);

// The change from the remembered position `previous` to `posizione`, with the macro builders'
// flags, set in this order (a later one may set a flag an earlier one left, none is reset):
// `chiudi` when the position is not 0 and the change is smaller than the remembered one,
// `apri` when the position turns to the other side by more than the remembered size, `chiudi`
// when the change undoes the remembered position, `inverti` when the position is half the
// change.
struct ChangeFlags {
  double variazione = 0;
  bool chiudi = false;
  bool inverti = false;
  bool apri = false;

  friend bool operator==(const ChangeFlags&, const ChangeFlags&) = default;
};
ChangeFlags changeFlags(double posizione, double previous);

// No record for the row: the remembered position is closed (`chiudi` when there was one).
ChangeFlags noRecordChange(double previous);

// The price text of a row that closes for want of a record or at its end time.
inline const QString kFlatPrice = QStringLiteral("Flat");

// The four lines of a change, the time of day ("H.mm.ss") read anew for each; numbers as the
// system writes them. Texts that come from the table or the boxes lose line breaks and double
// quotes, so that a line stays one record of its log.
//   rigasegnale:        "03 A 2026/12/14 10.30.05     (4500,25)   BUY  2"
//   rigaposizione:      "03 A 2026/12/14 10.30.05   Posizione attuale    (4500,25)   2 LONG"
//   rigalistasegnale:   "03 A 10.30.05    BUY 2   (4500,25)"
//   rigalistaposizione: "03 A 10.30.05   Posizione attuale 2 LONG   (4500,25)"
QString rigasegnale(const PositionChange& change, const QString& time,
                    const QLocale& locale = QLocale());
QString rigaposizione(const PositionChange& change, const QString& time,
                      const QLocale& locale = QLocale());
QString rigalistasegnale(const PositionChange& change, const QString& time,
                         const QLocale& locale = QLocale());
QString rigalistaposizione(const PositionChange& change, const QString& time,
                           const QLocale& locale = QLocale());

// A channel or room text of one character gets a leading "0"; any other stays as it is.
QString paddedTwoDigits(const QString& text);

// The row is in use when its TradeStation symbol is neither "SIMBOLO" nor empty and its
// strategy text is not empty.
bool rowInUse(const PositionRow& row);

// The scan of one row against the records of a read of the table (none when the read failed).
// Pads the channel and room boxes; a row not in use shows FLAT on the window colour; a failed
// read changes nothing else. The row's record is the first, in the table's order, whose
// "System" begins with the strategy text and whose "symbol" equals the symbol (letter case
// counts). Its position, `pezzi` times the table's units, is compared with the remembered one;
// with no record the remembered position closes. Past its end time the row is flat: a
// remembered position closes once, and the position the table shows is set aside in `memory`
// for the row's strategy and symbol (a row pointed elsewhere takes its new strategy's position).
// Gives the change when the position moved, with the fields the row knows (`row`, `room`,
// `vuq`, `data` and `firstScan` are the tick's); the row's boxes show the outcome.
std::optional<PositionChange> scanRow(PositionRow& row, RowMemory& memory,
                                      const QList<AlertsRecord>* records, const QTime& now,
                                      const QLocale& locale = QLocale());

}  // namespace vendolin::tsservers
