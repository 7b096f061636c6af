#include "receivers/signalstream.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/cp1252.h"
#include "receivers/positions.h"

namespace vendolin::receivers {
namespace {

// A form is a row of elements, each one to a few characters of a set. A variable element is
// never followed by one that takes its characters, so the longest run is the only reading.
struct Element {
  std::string_view chars;
  int least;
  int most;
};

constexpr std::string_view kDigits = "0123456789";

// clang-format off
// A position line's head: the channel, " A ", the date in three groups of digits and a blank
// ("03 A 2026/12/14 ", "02 A 14/12/2026 ").
constexpr Element kPositionHead[] = {
    {kDigits, 2, 2}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {" ", 1, 1}};
// A code message of the button panel: the channel, a blank, the order code "SB", "SS", "DB" or
// "DS", a blank and the time of day ("00 SB 10.32.07", "07 DS 9.05.03").
constexpr Element kCodeMessage[] = {
    {kDigits, 2, 2}, {" ", 1, 1}, {"SD", 1, 1}, {"SB", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 2}, {".", 1, 1}, {kDigits, 2, 2}, {".", 1, 1}, {kDigits, 2, 2}};
// clang-format on

template <std::size_t N>
constexpr qsizetype shortest(const Element (&form)[N]) {
  qsizetype n = 0;
  for (const Element& e : form) n += e.least;
  return n;
}
template <std::size_t N>
constexpr qsizetype longest(const Element (&form)[N]) {
  qsizetype n = 0;
  for (const Element& e : form) n += e.most;
  return n;
}

struct Matched {
  FormMatch match;
  qsizetype length;  // of the whole form
};

template <std::size_t N>
Matched matchForm(const Element (&form)[N], QByteArrayView text) {
  qsizetype at = 0;
  for (const Element& e : form) {
    int n = 0;
    while (n < e.most && at < text.size() && e.chars.find(text[at]) != std::string_view::npos) {
      ++n;
      ++at;
    }
    // Text that ends within the form is its beginning, cut short.
    if (n < e.least) return {at == text.size() ? FormMatch::Begun : FormMatch::None, 0};
  }
  return {FormMatch::Whole, at};
}

// Where a form that ends with the last byte held begins; none when no form ends there.
template <std::size_t N>
std::optional<qsizetype> formEndingAtLast(const Element (&form)[N], const QByteArray& held) {
  if (form[N - 1].chars.find(held.back()) == std::string_view::npos) return std::nullopt;
  for (qsizetype length = shortest(form); length <= longest(form) && length <= held.size();
       ++length) {
    const Matched m = matchForm(form, QByteArrayView(held).last(length));
    if (m.match == FormMatch::Whole && m.length == length) return held.size() - length;
  }
  return std::nullopt;
}

std::optional<qsizetype> nextMessageStart(const QByteArray& held) {
  if (std::optional<qsizetype> at = formEndingAtLast(kPositionHead, held)) return at;
  return formEndingAtLast(kCodeMessage, held);
}

// Bytes kept when a run is dropped: an end word or a form that has begun arriving can still be
// seen.
constexpr qsizetype kLongestEnd = [] {
  qsizetype most = std::max(longest(kPositionHead), longest(kCodeMessage));
  for (const char* word : kMessageEndWords)
    most = std::max(most, static_cast<qsizetype>(std::char_traits<char>::length(word)));
  return most;
}();
constexpr qsizetype kKeptOnDrop = kLongestEnd - 1;
static_assert(kKeptOnDrop < kMostHeldBytes);

bool endsWithEndWord(const QByteArray& held) {
  // Every end word ends in one of these letters: most bytes need no comparison.
  const char last = held.back();
  if (last != 'G' && last != 'T' && last != 'K') return false;
  return std::any_of(std::begin(kMessageEndWords), std::end(kMessageEndWords),
                     [&](const char* word) { return held.endsWith(word); });
}

// Ends with ") ", a number other than 1, -1 and 0, and a blank: the spreadsheet's line of such
// a position is whole without an end word.
bool endsWithOtherNumber(QByteArrayView rest) {
  if (!rest.endsWith(' ')) return false;
  qsizetype begin = rest.size() - 1;
  while (begin > 0 &&
         std::string_view("0123456789.,-").find(rest[begin - 1]) != std::string_view::npos)
    --begin;
  if (!rest.first(begin).endsWith(") ")) return false;
  bool ok = false;
  const double value =
      rest.sliced(begin, rest.size() - 1 - begin).toByteArray().replace(',', '.').toDouble(&ok);
  return ok && value != 1 && value != -1 && value != 0;
}

}  // namespace

QString StreamPiece::text() const { return fromCp1252(bytes); }

FormMatch matchPositionHead(QByteArrayView text) { return matchForm(kPositionHead, text).match; }

FormMatch matchCodeMessage(QByteArrayView text) { return matchForm(kCodeMessage, text).match; }

bool awaitsItsEnd(QByteArrayView rest) {
  if (rest.isEmpty()) return false;
  const QByteArrayView greeting("Connessione OK");
  if (rest.size() < greeting.size() && greeting.startsWith(rest)) return true;
  for (const char* word : {"LONG", "SHORT", "FLAT"}) {
    const QByteArrayView end(word);
    for (qsizetype n = 1; n < end.size(); ++n) {
      const QByteArrayView begun = end.first(n);
      if (rest == begun ||
          (rest.endsWith(begun) && rest.size() > n && rest[rest.size() - n - 1] == ' '))
        return true;
    }
  }
  if (matchCodeMessage(rest) == FormMatch::Begun) return true;
  switch (matchPositionHead(rest)) {
    case FormMatch::None:
      return false;
    case FormMatch::Begun:
      return true;
    case FormMatch::Whole:
      return !endsWithOtherNumber(rest);
  }
  return false;
}

bool isWholeNumberLine(QStringView text) {
  static const QRegularExpression line(
      QStringLiteral("^[0-9]{2} A .+ [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2} Posizione attuale \\(.*\\) "
                     "(-?[0-9]{1,15}) $"),
      QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = line.match(text.toString());
  if (!match.hasMatch()) return false;
  // 1, -1 and 0 come with their end word: such a line without it was cut short.
  const qlonglong position = match.capturedView(1).toLongLong();
  return position != 1 && position != -1 && position != 0;
}

StreamPiece::Kind restKind(const QByteArray& rest) {
  // A rest that moves no row (a code message, any text without a position) is a message as it
  // is; one that would move a row must be a whole line, or it was cut short.
  const QString text = fromCp1252(rest);
  const bool cut = positionDirection(text).has_value() && !isWholeNumberLine(text);
  return cut ? StreamPiece::Kind::Incomplete : StreamPiece::Kind::Message;
}

QList<StreamPiece> SignalStream::feed(QByteArrayView bytes) {
  QList<StreamPiece> pieces;
  for (const char byte : bytes) {
    held_.append(byte);
    if (endsWithEndWord(held_)) {
      pieces.append({dropping_ ? StreamPiece::Kind::Dropped : StreamPiece::Kind::Message,
                     std::exchange(held_, QByteArray())});
      dropping_ = false;
    } else if (const std::optional<qsizetype> next = nextMessageStart(held_)) {
      // The next message begins: what came before it is a message of its own, or the end of
      // a run being dropped.
      if (*next > 0) {
        const QByteArray rest = held_.first(*next);
        pieces.append({dropping_ ? StreamPiece::Kind::Dropped : restKind(rest), rest});
        held_.remove(0, *next);
      }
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
  if (!std::exchange(dropping_, false)) piece.kind = restKind(piece.bytes);
  return piece;
}

}  // namespace vendolin::receivers
