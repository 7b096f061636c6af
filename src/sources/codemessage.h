#pragma once

#include <QString>

namespace vendolin::sources {

// The ten senders of the button panel's code messages: its five buttons, the four order codes
// of a signal file, and `invia` (any other file code, and the price-alarm engine).
enum class CodeSender {
  Buy,         // "BUY"
  Sell,        // "SELL"
  DoubleBuy,   // "Doppio BUY"
  DoubleSell,  // "Doppio Sell"
  Send,        // "SEND": the free text
  SB,          // file code "SB"
  SS,          // file code "SS"
  DB,          // file code "DB"
  DS,          // file code "DS"
  Invia,       // `invia`
};

// The window values a code message is made of.
struct CodeValues {
  QString servizio;      // number of the signal file (1 to 50), or "1" from the alarm engine
  QString segnalealtro;  // the signal file's text after its code, or the engine's order text
  QString txtSendData;   // the free text of "SEND", as the box held it when pressed
};

// The code message `messaggiocodice`, sent unchanged to each client and listed on the board;
// `time` is the time of day when it is built ("9.05.03"):
//   "BUY" "00 SB" " " time        "SELL" "00 SS" " " time
//   "Doppio BUY" "00 DB" " " time "Doppio Sell" "00 DS" " " time
//   "SEND" txtSendData " " time
//   SB, SS, DB, DS: NN " " code " " time ("07 SB 9.05.03")
//   invia: "0" servizio segnalealtro " " time, the "0" whatever the number ("012Ciao 9.05.03")
// Code messages are no position lines and keep this form.
QString messaggiocodice(CodeSender sender, const CodeValues& values, const QString& time);

// NN: `servizio` as it stands, with a "0" in front when its value is 9 or less ("01" to
// "09", then "10" to "50").
QString serviceNumber(const QString& servizio);

// `auto`: the sender of a signal file's code, compared exactly (letter case included) with
// "SB", "SS", "DB" and "DS"; any other code goes to `invia`.
CodeSender senderForCode(const QString& segnale);

// The buttons empty `txtSendData` once they have sent to the client entries; the senders of
// signal files and of the engine never touch it.
bool emptiesSendBox(CodeSender sender);

}  // namespace vendolin::sources
