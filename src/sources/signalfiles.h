#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

#include "sources/alarmboxes.h"

namespace vendolin::sources {

// The signal files TradeStation's strategies write for the button panel: "ts", a number from
// 1 to 50 without a leading zero, and ".txt", in the installation folder. Plain text in the
// Windows-1252 code page: a two-letter order code, then a text, normally ended by a line end.
inline constexpr int kSignalFiles = 50;
inline constexpr int kCodeLength = 2;
// Characters of the text read after the code; the rest of the file is ignored.
inline constexpr int kTextLength = 50;
// Bytes read of a signal file (one byte is one character in its code page).
inline constexpr int kSignalFileBytes = kCodeLength + kTextLength;

// "ts7.txt".
QString signalFileName(int number);
// The number of a signal file's name: "ts" + 1 to 50 + ".txt", letter case ignored as on
// Windows; none for any other name ("ts07.txt", "ts51.txt").
std::optional<int> signalFileNumber(QStringView fileName);

// What a signal file says: its code `segnale` and its text `segnalealtro`.
struct SignalFileText {
  QString segnale;
  QString segnalealtro;

  friend bool operator==(const SignalFileText&, const SignalFileText&) = default;
};

// Reads a signal file's first bytes (at most `kSignalFileBytes` are looked at): the first two
// characters are the code, up to 50 further characters the text. A text cut at 50 characters
// loses its last two; a shorter one loses its line end (CR LF, or LF alone) and nothing else.
// None for fewer than two characters: a file still being written, or no signal.
std::optional<SignalFileText> readSignalText(const QByteArray& firstBytes);

// The text rules of a signal file's text, every rule in this order (several can apply, a later
// one writing over an earlier one's box); positions count from 1, comparisons are exact:
//   1-13 "Long on Stop "           Text104 = number from 14; Combo101 ">="; Combo102 "BUY"
//   1-14 "Short on Stop "          Text104 = number from 15; Combo101 "<="; Combo102 "SELL"
//   7-12 "TARGET"                  Text1005 = number from 14
//   6-11 "TARGET"                  Text1005 = number from 13
//   1-16 "Ordine annullato"        Text104, Combo101, Combo102 and Text4 emptied
//   1-11 "Close Long "             Text4 = the text from 12, as it stands
//   1-12 "Close Short "            Text4 = the text from 13, as it stands
//   1-22 "Posizione attuale LONG"  Text1000 = the text from 19 ("LONG" and what follows)
//   1-23 "Posizione attuale SHORT" Text1000 = the text from 19
//   1-22 "Posizione attuale FLAT"  Text1000 = the text from 19
// A number is the lenient value of the rest (`textValue`) written as the system writes a
// number (`numberText` in `locale`).
AlarmBoxWrites textRules(const QString& segnalealtro, const QLocale& locale = QLocale());

}  // namespace vendolin::sources
