#include "receivers/signalstream.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/cp1252.h"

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
  const StreamPiece piece{dropping_ ? StreamPiece::Kind::Dropped : StreamPiece::Kind::Message,
                          std::exchange(held_, QByteArray())};
  dropping_ = false;
  return piece;
}

}  // namespace vendolin::receivers
