#include "receivers/signalstream.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/cp1252.h"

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
// ("03 A 2026/12/14 ", "02 A 14/12/2026 ", "1 A 2026/12/14 ").
constexpr Element kPositionHead[] = {
    {kDigits, 1, 2}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {" ", 1, 1}};
// A message's own beginning as a position line: its head, the channel of up to three digits
// (a channel box of three characters stays as typed; the row is its first two).
constexpr Element kLineHead[] = {
    {kDigits, 1, 3}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {" ", 1, 1}};
// A code message of the button panel: the channel, a blank, the order code "SB", "SS", "DB" or
// "DS", a blank and the time of day ("00 SB 10.32.07", "07 DS 9.05.03").
constexpr Element kCodeMessage[] = {
    {kDigits, 2, 2}, {" ", 1, 1}, {"SD", 1, 1}, {"SB", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 2}, {".", 1, 1}, {kDigits, 2, 2}, {".", 1, 1}, {kDigits, 2, 2}};
// How the button panel's texts end: a blank and the time of day (" 9.05.03", " 10.32.07").
constexpr Element kBlankAndTime[] = {
    {" ", 1, 1}, {kDigits, 1, 2}, {".", 1, 1}, {kDigits, 2, 2}, {".", 1, 1}, {kDigits, 2, 2}};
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

// Where a form that ends with the last byte held begins, the longest one (a channel of two
// digits rather than its last digit alone); none when no form ends there.
template <std::size_t N>
std::optional<qsizetype> formEndingAtLast(const Element (&form)[N], QByteArrayView held) {
  if (held.isEmpty() || form[N - 1].chars.find(held.back()) == std::string_view::npos)
    return std::nullopt;
  for (qsizetype length = std::min(longest(form), held.size()); length >= shortest(form);
       --length) {
    const Matched m = matchForm(form, held.last(length));
    if (m.match == FormMatch::Whole && m.length == length) return held.size() - length;
  }
  return std::nullopt;
}

std::optional<qsizetype> nextMessageStart(const QByteArray& held) {
  // What is held is a line's head itself (its channel may have three digits): nothing before.
  if (const Matched m = matchForm(kLineHead, held);
      m.match == FormMatch::Whole && m.length == held.size())
    return 0;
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

constexpr QByteArrayView kGreeting = "Connessione OK";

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

bool beginsMessage(QByteArrayView text) {
  if (text.isEmpty()) return false;
  return matchForm(kLineHead, text).match != FormMatch::None ||
         matchCodeMessage(text) != FormMatch::None || text.startsWith(kGreeting) ||
         kGreeting.startsWith(text);
}

bool formCutShort(QByteArrayView rest) {
  if (rest.isEmpty()) return false;
  return (rest.size() < kGreeting.size() && kGreeting.startsWith(rest)) ||
         matchCodeMessage(rest) == FormMatch::Begun ||
         matchForm(kLineHead, rest).match == FormMatch::Begun;
}

bool awaitsItsEnd(QByteArrayView rest) {
  if (rest.isEmpty()) return false;
  if (formCutShort(rest)) return true;
  for (const char* word : {"LONG", "SHORT", "FLAT"}) {
    const QByteArrayView end(word);
    for (qsizetype n = 1; n < end.size(); ++n) {
      const QByteArrayView begun = end.first(n);
      if (rest == begun ||
          (rest.endsWith(begun) && rest.size() > n && rest[rest.size() - n - 1] == ' '))
        return true;
    }
  }
  // A position line before its last piece.
  return matchForm(kLineHead, rest).match == FormMatch::Whole && !endsWithOtherNumber(rest);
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
  // The messages servers send without an end word: the button panel's texts, which end with the
  // time of day, and the spreadsheet's line of a position other than 1, -1 and 0. Anything else
  // without one was cut short: what it says is not known.
  const bool buttonPanelText = !awaitsItsEnd(rest) && formEndingAtLast(kBlankAndTime, rest);
  const bool whole = buttonPanelText || isWholeNumberLine(fromCp1252(rest));
  return whole ? StreamPiece::Kind::Message : StreamPiece::Kind::Incomplete;
}

StreamPiece SignalStream::piece(QByteArray bytes, End end) {
  using Kind = StreamPiece::Kind;
  Kind kind = Kind::Message;
  // Every message begins in a form of its own or follows a quiet: right after a message cut
  // short, a piece that begins in none is the rest of that message; so is any piece after a
  // form cut short ("4" of "41 A ...", which "1 A ..." goes on).
  const bool tail = !dropping_ && afterCut_ && (cutInForm_ || !beginsMessage(bytes));
  if (dropping_)
    kind = Kind::Dropped;
  else if (tail)
    kind = Kind::Incomplete;
  else if (end != End::EndWord)
    kind = restKind(bytes);
  dropping_ = false;
  afterCut_ = kind == Kind::Dropped || (kind == Kind::Incomplete && !tail);
  cutInForm_ = afterCut_ && kind == Kind::Incomplete && formCutShort(bytes);
  return {kind, std::move(bytes)};
}

bool SignalStream::endWordEnds(QByteArrayView following) const {
  // A run being dropped ends at its next end word. A message ends at its end word only when it
  // began in a form of its own (a text that begins in none, the button panel's free text or
  // the tail of a cut line, goes on to the quiet or to the next message's beginning), and only
  // where its arrival ends or the next message begins: inside a text that goes on in the same
  // arrival, the end word is a word of that text.
  if (!dropping_ && !beginsMessage(held_)) return false;
  return following.isEmpty() || beginsMessage(following);
}

QList<StreamPiece> SignalStream::feed(QByteArrayView bytes) {
  QList<StreamPiece> pieces;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    held_.append(bytes[i]);
    if (endsWithEndWord(held_) && endWordEnds(bytes.sliced(i + 1))) {
      pieces.append(piece(std::exchange(held_, QByteArray()), End::EndWord));
    } else if (const std::optional<qsizetype> next = nextMessageStart(held_)) {
      // The next message begins: what came before it is a message of its own, or the end of
      // a run being dropped.
      if (*next > 0) {
        pieces.append(piece(held_.first(*next), End::NextForm));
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
      afterCut_ = true;
      cutInForm_ = false;
    }
  }
  return pieces;
}

std::optional<StreamPiece> SignalStream::quiet() {
  if (held_.isEmpty()) return std::nullopt;
  return piece(std::exchange(held_, QByteArray()), End::Quiet);
}

std::optional<StreamPiece> SignalStream::end() {
  std::optional<StreamPiece> rest = quiet();
  afterCut_ = false;
  cutInForm_ = false;
  return rest;
}

}  // namespace vendolin::receivers
