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
// - a rest with no end word (a code message ending in a time, a spreadsheet line ending in a
//   number) is one message once the stream has been quiet for kStreamQuietMs, or has ended;
//   but a rest that would carry a position and is no whole line of the one kind that servers
//   send without an end word (`isWholeNumberLine`) was cut short, by a pause or by the end of
//   the connection, and is handed on as incomplete: it is never executed;
// - nothing is held beyond kMostHeldBytes: a run that reaches it without an end word is
//   dropped, up to and including its next end word (or the next quiet).
inline constexpr qsizetype kMostHeldBytes = 4096;
inline constexpr int kStreamQuietMs = 200;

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

// The spreadsheet server's line for a whole position other than 1, -1 and 0, which carries no
// end word: the row in two digits, " A ", the date, " ", the time of day, " Posizione attuale
// (", the cell's text, ") ", the position and one blank. A position line cut short ("...   -2 "
// of "...   -2 SHORT") is no such line.
bool isWholeNumberLine(QStringView text);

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

 private:
  QByteArray held_;
  bool dropping_ = false;
};

}  // namespace vendolin::receivers
