#include "receivers/signalstream.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <utility>

#include "common/cp1252.h"
#include "receivers/positions.h"

namespace vendolin::receivers {
namespace {

// Bytes kept when a run is dropped: an end word that has begun arriving can still be seen.
constexpr qsizetype kLongestEndWord = [] {
  qsizetype longest = 0;
  for (const char* word : kMessageEndWords)
    longest = std::max(longest, static_cast<qsizetype>(std::char_traits<char>::length(word)));
  return longest;
}();
constexpr qsizetype kKeptOnDrop = kLongestEndWord - 1;
static_assert(kKeptOnDrop < kMostHeldBytes);

bool endsWithEndWord(const QByteArray& held) {
  // Every end word ends in one of these letters: most bytes need no comparison.
  const char last = held.back();
  if (last != 'G' && last != 'T' && last != 'K') return false;
  return std::any_of(std::begin(kMessageEndWords), std::end(kMessageEndWords),
                     [&](const char* word) { return held.endsWith(word); });
}

}  // namespace

QString StreamPiece::text() const { return fromCp1252(bytes); }

bool isWholeNumberLine(QStringView text) {
  static const QRegularExpression line(
      QStringLiteral("^[0-9]{2} A .+ [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2} Posizione attuale \\(.*\\) "
                     "-?[0-9]{1,15} $"),
      QRegularExpression::DotMatchesEverythingOption);
  return line.match(text.toString()).hasMatch();
}

QList<StreamPiece> SignalStream::feed(QByteArrayView bytes) {
  QList<StreamPiece> pieces;
  for (const char byte : bytes) {
    held_.append(byte);
    if (endsWithEndWord(held_)) {
      pieces.append({dropping_ ? StreamPiece::Kind::Dropped : StreamPiece::Kind::Message,
                     std::exchange(held_, QByteArray())});
      dropping_ = false;
    } else if (held_.size() >= kMostHeldBytes) {
      // No message is this long: the run is dropped up to its next end word, keeping only
      // the bytes that may begin one.
      pieces.append({dropping_ ? StreamPiece::Kind::Dropped : StreamPiece::Kind::Overflow,
                     held_.first(held_.size() - kKeptOnDrop)});
      held_ = held_.last(kKeptOnDrop);
      dropping_ = true;
    }
  }
  return pieces;
}

std::optional<StreamPiece> SignalStream::quiet() {
  if (held_.isEmpty()) return std::nullopt;
  StreamPiece piece{StreamPiece::Kind::Dropped, std::exchange(held_, QByteArray())};
  if (!std::exchange(dropping_, false)) {
    // A rest that moves no row (a code message, any text without a position) is a message as
    // it is; one that would move a row must be a whole line, or it was cut short.
    const QString text = piece.text();
    const bool cut = positionDirection(text).has_value() && !isWholeNumberLine(text);
    piece.kind = cut ? StreamPiece::Kind::Incomplete : StreamPiece::Kind::Message;
  }
  return piece;
}

}  // namespace vendolin::receivers
