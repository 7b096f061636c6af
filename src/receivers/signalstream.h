#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace vendolin::receivers {

// A signal server sends its texts raw: the greeting "Connessione OK", then one text per
// message, with no delimiter, length or line end, so two texts can arrive joined and one in
// pieces. The client splits the byte stream itself, one byte a character (Windows-1252):
// - the greeting and each text up to and including its first end word are one message each;
// - a rest with no end word (a code message ending in a time, a spreadsheet line ending in a
//   number) is one message once the stream has been quiet for kStreamQuietMs, or has ended;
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
    Overflow,  // the first bytes of a run dropped for want of an end word
    Dropped,   // more bytes of that run
  };
  Kind kind = Kind::Message;
  QByteArray bytes;

  // The bytes as text: one character each, in the Windows-1252 code page.
  QString text() const;
  friend bool operator==(const StreamPiece&, const StreamPiece&) = default;
};

class SignalStream {
 public:
  // Takes the bytes that arrived; gives the messages they complete and the bytes dropped, in
  // stream order.
  QList<StreamPiece> feed(QByteArrayView bytes);
  // The stream has been quiet (or has ended): what is held is a message, or, in a run being
  // dropped, the run's last bytes. Nothing when nothing is held.
  std::optional<StreamPiece> quiet();
  // Bytes held for the next message.
  qsizetype held() const { return held_.size(); }

 private:
  QByteArray held_;
  bool dropping_ = false;
};

}  // namespace vendolin::receivers
