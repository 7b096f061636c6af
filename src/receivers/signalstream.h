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
// pieces. Every message begins in a form of its own (a position line's head, a code message of
// the button panel, the greeting) or follows a quiet. The client splits the byte stream itself,
// one byte a character (Windows-1252):
// - a message whole by its form ends there, whatever follows it in its arrival, and the bytes
//   after it begin the next message (`endsByItsForm`): a position line of the servers, whose
//   last piece the form makes certain (its end word after the position it names, or, on the
//   spreadsheet's line of a whole position other than 1, -1 and 0, the number the text in
//   brackets reads as and a blank: "(-3) -3 " ends after "-3 "), the greeting, and a code
//   message, which ends with its time of day;
// - any other message that begins in a form of its own ends at its end word ("LONG", "SHORT",
//   "FLAT") when the end word ends its arrival or what follows it in the arrival begins a
//   message; an end word followed in its arrival by more text that begins no message ends
//   nothing; a text that begins in no form (the button panel's free text "10 contratti LONG da
//   chiudere 9.30.00") ends where the next message begins, at a quiet, or, once it ends with a
//   blank and the time of day, where what follows it in its arrival begins a message;
// - a message also ends where the next one begins in a form of its own: a position line's head
//   (a channel of one or two digits, " A ", a date and a blank, or " A ", the blank of an empty
//   date, the time of day and a blank) or a code message of the button panel (two digits, a
//   blank, "SB", "SS", "DB" or "DS", a blank and the time of day);
// - what is held without its end is handed on once the stream has been quiet for as long as
//   it may wait (`restWait`): kStreamQuietMs for a form's rest that awaits nothing more,
//   kStreamTextMs for a text that begins in no form (written at once, it arrives whole within
//   that time over a slow link), kStreamCutMs for a rest that awaits its end (`awaitsItsEnd`:
//   cut inside an end word, a position line before the last piece its form makes certain, a
//   form cut short, a channel's first digits among them), since a line's pieces can come that
//   far apart (a piece sent again);
// - digits held from before a pause (a quiet of kStreamQuietMs or more) join digits after it
//   into one channel only when they are surely a message's beginning (the stream's first bytes,
//   or the bytes right after a message handed on whole) and the two make a line's head (or a
//   code message): such a channel cut short waits for its rest as long as any other cut. Other
//   digits (those after a piece cut short) never join the digits after a pause: what was held
//   ends at the pause, as at a quiet;
// - a rest handed on without its end is whole only as one of the messages servers send without
//   an end word (the button panel's texts, which end with a blank and the time of day, and the
//   spreadsheet's line of a whole position other than 1, -1 and 0) that awaits nothing more;
//   any other was cut short and is incomplete: shown, never executed (`restKind`); a run of
//   them in one arrival is told once (`joinIncompleteRuns`);
// - a message cut short stays open: the pieces that go on it, read together with it as one
//   message, are its tail, incomplete, up to the piece that completes it, and they are that
//   and nothing else; a piece that begins the next message where the cut one ended, or that
//   breaks the form the cut one began, is read by itself, however long after the cut it comes.
//   A piece of digits alone that came after a cut joins nothing: handed on at its quiet, it is
//   over, and what comes after it, however late, is read by itself. Where bytes alone cannot
//   tell (such digits, then after a pause within their wait a line whose channel they could
//   begin; or the digits of a message's beginning, handed on at their quiet, then such a line),
//   the later piece is the tail, so neither moves a row and both are told;
// - nothing is held beyond kMostHeldBytes: a run that reaches it without an end word is
//   dropped, up to and including its next end word (or up to where the next form begins, or
//   the next quiet); the piece after it that begins in no form is its tail.
inline constexpr qsizetype kMostHeldBytes = 4096;
inline constexpr int kStreamQuietMs = 200;
inline constexpr int kStreamTextMs = 1500;
inline constexpr int kStreamCutMs = 3000;

// The words that end a message, compared exactly (case-sensitive).
inline constexpr const char* kMessageEndWords[] = {"LONG", "SHORT", "FLAT", "Connessione OK"};

// One piece of the stream, in stream order: a message, or bytes dropped.
struct StreamPiece {
  enum class Kind {
    Message,
    Overflow,    // the first bytes of a run dropped for want of an end word
    Dropped,     // more bytes of that run
    Incomplete,  // a rest cut short, or the tail of one: shown, never executed
  };
  Kind kind = Kind::Message;
  QByteArray bytes;
  // How many pieces cut short in a row this one tells as one (joinIncompleteRuns).
  int pieces = 1;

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
// Against a position line's head: a channel of one or two digits, " A ", a date (three groups
// of one to four digits separated by "/", "." or "-") and a blank ("03 A 2026/12/14 ",
// "02 A 14/12/2026 ", "1 A 2026/12/14 ", the MetaStock server's channel as typed), or with the
// date empty, its blank, the time of day and a blank ("1 A  16.53.12 ": the MetaStock server's
// line before its first tick has dated it).
FormMatch matchPositionHead(QByteArrayView text);
// Against a code message of the button panel: two digits, a blank, "SB", "SS", "DB" or "DS",
// a blank and the time of day ("00 SB 10.32.07", "07 DS 9.05.03").
FormMatch matchCodeMessage(QByteArrayView text);

// A rest that is the beginning of a form cut short: a position line's head, a code message or
// the greeting.
bool formCutShort(QByteArrayView rest);

// A rest that awaits its end: the greeting cut short; a blank and the first letters of an end
// word; a form cut short; a position line before the last piece its form makes certain (its
// end word, or on the spreadsheet's line of a whole position other than 1, -1 and 0 the
// number its brackets read as and a blank: `endsByItsForm`).
bool awaitsItsEnd(QByteArrayView rest);

// The spreadsheet server's line for a whole position other than 1, -1 and 0, which carries no
// end word: the row, " A ", the date, " ", the time of day, " Posizione attuale (", the cell's
// text, ") ", the position the cell's text reads as and one blank. A position line cut short
// ("...   -2 " of "...   -2 SHORT", "(-25) -2 " of "(-25) -25 ") is no such line.
bool isWholeNumberLine(QStringView text);
// The text is a message whole by its form, which ends it whatever follows:
// - a position line (its head, then " Posizione attuale ") that ends with the last piece its
//   form makes certain: TradeStation's and the MetaStock server's "   (", the price, ")   ",
//   the position and its end word (a number of its sign, or "Long", "Short", "Flat", or on a
//   flat line the channel as the line begins with it); the spreadsheet's "(", the cell's text,
//   ") ", the position the cell's text reads as, a blank and the word of 1, -1 or 0 (none for
//   any other whole position);
// - the greeting "Connessione OK";
// - a code message of the button panel, which ends with its time of day.
bool endsByItsForm(QByteArrayView text);
// The text ends with a blank and the time of day, as the button panel's texts do (" 9.05.03").
bool endsWithBlankAndTime(QByteArrayView text);
// The text begins a message in a form of its own, whole or cut short where the text ends: a
// position line's head (at a message's beginning its channel may have three digits), a code
// message or the greeting.
bool beginsMessage(QByteArrayView text);
// How a rest without an end word is handed on, at a quiet or where the next message begins: as
// a message when it is whole (it ends with a blank and the time of day and awaits nothing more,
// as the button panel's texts do, or it is a whole spreadsheet number line), else as
// incomplete.
StreamPiece::Kind restKind(const QByteArray& rest);

// The pieces of one arrival as they are told: two or more pieces cut short in a row (a run of
// broken heads, "03 A 2026/12/14 03 A 2026/12/14 ...") are one piece, their bytes joined and
// `pieces` counting them, so such a run is told once.
QList<StreamPiece> joinIncompleteRuns(QList<StreamPiece> pieces);

class SignalStream {
 public:
  // Takes the bytes of one arrival, which came `quietBeforeMs` after the one before it (a
  // quiet of that length first, as quiet() takes it); gives the messages they complete and the
  // bytes dropped, in stream order.
  QList<StreamPiece> feed(QByteArrayView bytes, int quietBeforeMs = 0);
  // The stream has been quiet for `ms` since its last arrival: what is held is handed on once
  // it has waited as long as it may (restWait), as a message, an incomplete one, or, in a run
  // being dropped, the run's last bytes. Nothing when nothing is due.
  std::optional<StreamPiece> quiet(int ms = kStreamCutMs);
  // The stream has ended (its connection closed): what is held is handed on whatever it waits
  // for, and the bytes of the next connection begin anew, no tail of this one's last piece.
  std::optional<StreamPiece> end();
  // Bytes held and not yet handed on.
  qsizetype held() const { return held_.size() - handedOn_; }
  // How long after the last arrival a quiet hands on what is held; none when nothing is held.
  std::optional<int> restWait() const;

 private:
  // How a message ends: at its end word (or whole by its form), at a code message's time of
  // day, where the next message begins, at a quiet it has waited out, or at a pause before
  // digits its channel's digits would join.
  enum class End { EndWord, TimeOfDay, NextForm, Quiet, Pause };
  struct Start {
    qsizetype at;
    // A pause between two digits of its channel, after what was handed on; 0 when none.
    qsizetype pause;
  };
  // Where the next message begins in what is held, the message in progress ending there.
  std::optional<Start> nextMessageStart() const;
  // The end word that ends what is held ends a message, `following` coming after it in its
  // arrival.
  bool endWordEnds(QByteArrayView following) const;
  // The message in progress ends at `end` (of held_), as `how` says: the piece of it not yet
  // handed on, of the kind the message and the stream's state give it. A piece that does not
  // complete a rest cut short is read by itself; a rest cut short at a quiet stays open for a
  // tail that completes it.
  std::optional<StreamPiece> finish(qsizetype end, End how);
  // Drops the first bytes held, with what was handed on of them and the pauses among them.
  void forget(qsizetype bytes);

  // The message in progress from its beginning; its first `handedOn_` bytes were handed on
  // already, as a rest cut short.
  QByteArray held_;
  qsizetype handedOn_ = 0;
  // The message in progress goes on one whose beginning was forgotten at the bound.
  bool restOfEarlier_ = false;
  // What is held began right after a message handed on whole, or with the stream: its first
  // bytes are surely a message's beginning, so its channel's digits join those after a pause.
  bool fresh_ = true;
  bool dropping_ = false;
  // The last piece handed on ended a run of dropped bytes: the next piece that begins in none
  // of the forms is its tail.
  bool afterDrop_ = false;
  // Where in held_ bytes arrived after a pause (a quiet of at least kStreamQuietMs).
  QList<qsizetype> pauses_;
  bool paused_ = false;
};

}  // namespace vendolin::receivers
