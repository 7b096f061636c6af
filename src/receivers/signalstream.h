#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vendolin::receivers {

// A signal server sends its texts raw: the greeting "Connessione OK", then one text per
// message, with no delimiter, length or line end, so two texts can arrive joined and one in
// pieces. The client splits the byte stream itself, one byte a character (Windows-1252):
// - the greeting and each text up to and including its first end word are one message each;
// - a message also ends where the next one begins in a form of its own: a position line's
//   head (two digits, " A ", a date and a blank) or a code message of the button panel (two
//   digits, a blank, "SB", "SS", "DB" or "DS", a blank and the time of day);
// - a rest with no end word (a code message ending in a time, a spreadsheet line ending in a
//   number) is one message once the stream has been quiet for kStreamQuietMs, or has ended;
//   a rest that awaits its end (`awaitsItsEnd`: cut inside an end word, a position line
//   before its last piece, a form cut short) waits until the stream has been quiet for
//   kStreamCutMs, since a line's pieces can come that far apart (a piece sent again);
//   a rest without an end word that would carry a position and is no whole line of the one
//   kind that servers send without one (`isWholeNumberLine`), handed on at a quiet, at the end
//   of the connection or where the next message begins, was cut short: it is handed on as
//   incomplete and never executed;
// - nothing is held beyond kMostHeldBytes: a run that reaches it without an end word is
//   dropped, up to and including its next end word (or up to where the next form begins, or
//   the next quiet).
inline constexpr qsizetype kMostHeldBytes = 4096;
inline constexpr int kStreamQuietMs = 200;
inline constexpr int kStreamCutMs = 3000;

// The words that end a message, compared exactly (case-sensitive).
inline constexpr const char* kMessageEndWords[] = {"LONG", "SHORT", "FLAT", "Connessione OK"};

// One piece of the stream, in stream order: a message, or bytes dropped.
struct StreamPiece {
  enum class Kind {
    Message,
    Overflow,    // the first bytes of a run dropped for want of an end word
    Dropped,     // more bytes of that run
    Incomplete,  // a rest cut short that would carry a position: shown, never executed
  };
  Kind kind = Kind::Message;
  QByteArray bytes;

  // The bytes as text: one character each, in the Windows-1252 code page.
  QString text() const;
  friend bool operator==(const StreamPiece&, const StreamPiece&) = default;
};

// How a text stands against one of the forms a message begins with.
enum class FormMatch {
  None,   // the text does not begin with the form
  Begun,  // the text is the form's beginning, cut short
  Whole,  // the text begins with the whole form
};
// Against a position line's head: two digits, " A ", a date (three groups of one to four
// digits separated by "/", "." or "-") and a blank ("03 A 2026/12/14 ", "02 A 14/12/2026 ").
FormMatch matchPositionHead(QByteArrayView text);
// Against a code message of the button panel: two digits, a blank, "SB", "SS", "DB" or "DS",
// a blank and the time of day ("00 SB 10.32.07", "07 DS 9.05.03").
FormMatch matchCodeMessage(QByteArrayView text);

// A rest that awaits its end: the greeting cut short; a blank and the first letters of an end
// word; a form cut short; a position line before its last piece, which is its end word except
// on the spreadsheet's line of a whole position other than 1, -1 and 0, which ends with
// ") ", the number and a blank.
bool awaitsItsEnd(QByteArrayView rest);

// The spreadsheet server's line for a whole position other than 1, -1 and 0, which carries no
// end word: the row in two digits, " A ", the date, " ", the time of day, " Posizione attuale
// (", the cell's text, ") ", the position and one blank. A position line cut short ("...   -2 "
// of "...   -2 SHORT") is no such line.
bool isWholeNumberLine(QStringView text);
// How a rest without an end word is handed on, at a quiet or where the next message begins: as
// a message, or as incomplete when it would carry a position and is no whole line.
StreamPiece::Kind restKind(const QByteArray& rest);

class SignalStream {
 public:
  // Takes the bytes that arrived; gives the messages they complete and the bytes dropped, in
  // stream order.
  QList<StreamPiece> feed(QByteArrayView bytes);
  // The stream has been quiet (or has ended): what is held is a message (or an incomplete one),
  // or, in a run being dropped, the run's last bytes. Nothing when nothing is held.
  std::optional<StreamPiece> quiet();
  // Bytes held for the next message.
  qsizetype held() const { return held_.size(); }
  // What is held is a rest that awaits its end (awaitsItsEnd): a short quiet does not end it.
  bool awaitsEnd() const { return !dropping_ && awaitsItsEnd(held_); }

 private:
  QByteArray held_;
  bool dropping_ = false;
};

}  // namespace vendolin::receivers
