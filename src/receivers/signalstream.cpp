#include "receivers/signalstream.h"

#include <QLocale>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/cp1252.h"
#include "common/textvalue.h"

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
// The same head with the date empty: the channel, " A ", the date's blank, the time of day and
// a blank ("1 A  16.53.12 ").
constexpr Element kUndatedPositionHead[] = {
    {kDigits, 1, 2}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 2}, {".", 1, 1}, {kDigits, 2, 2}, {".", 1, 1}, {kDigits, 2, 2}, {" ", 1, 1}};
// A message's own beginning as a position line: its head, the channel of up to three digits
// (a channel box of three characters stays as typed; the row is its first two).
constexpr Element kLineHead[] = {
    {kDigits, 1, 3}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {"/.-", 1, 1}, {kDigits, 1, 4}, {" ", 1, 1}};
constexpr Element kUndatedLineHead[] = {
    {kDigits, 1, 3}, {" ", 1, 1}, {"A", 1, 1}, {" ", 1, 1}, {" ", 1, 1},
    {kDigits, 1, 2}, {".", 1, 1}, {kDigits, 2, 2}, {".", 1, 1}, {kDigits, 2, 2}, {" ", 1, 1}};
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
  qsizetype length;   // of the whole form
  qsizetype channel;  // of its first element, the channel
};

template <std::size_t N>
Matched matchForm(const Element (&form)[N], QByteArrayView text) {
  qsizetype at = 0;
  qsizetype channel = 0;
  for (const Element& e : form) {
    int n = 0;
    while (n < e.most && at < text.size() && e.chars.find(text[at]) != std::string_view::npos) {
      ++n;
      ++at;
    }
    // Text that ends within the form is its beginning, cut short.
    if (n < e.least) return {at == text.size() ? FormMatch::Begun : FormMatch::None, 0, 0};
    if (channel == 0) channel = n;
  }
  return {FormMatch::Whole, at, channel};
}

// The better of two readings: whole before begun before none.
Matched either(const Matched& a, const Matched& b) {
  return static_cast<int>(a.match) >= static_cast<int>(b.match) ? a : b;
}

// A message's beginning as a position line, dated or not.
Matched matchLineHead(QByteArrayView text) {
  return either(matchForm(kLineHead, text), matchForm(kUndatedLineHead, text));
}

struct Found {
  qsizetype at;
  qsizetype channel;
};

// Where a form that ends with the last byte held begins, the longest one that `accept`s
// (a channel of two digits rather than its last digit alone); none when no form ends there.
template <std::size_t N, typename Accept>
std::optional<Found> formEndingAtLast(const Element (&form)[N], QByteArrayView held,
                                      const Accept& accept) {
  if (held.isEmpty() || form[N - 1].chars.find(held.back()) == std::string_view::npos)
    return std::nullopt;
  for (qsizetype length = std::min(longest(form), held.size()); length >= shortest(form);
       --length) {
    const Matched m = matchForm(form, held.last(length));
    if (m.match == FormMatch::Whole && m.length == length &&
        accept(held.size() - length, m.channel))
      return Found{held.size() - length, m.channel};
  }
  return std::nullopt;
}
template <std::size_t N>
std::optional<Found> formEndingAtLast(const Element (&form)[N], QByteArrayView held) {
  return formEndingAtLast(form, held, [](qsizetype, qsizetype) { return true; });
}

// Bytes kept when a run is dropped: an end word or a form that has begun arriving can still be
// seen.
constexpr qsizetype kLongestEnd = [] {
  qsizetype most =
      std::max({longest(kPositionHead), longest(kUndatedPositionHead), longest(kCodeMessage)});
  for (const char* word : kMessageEndWords)
    most = std::max(most, static_cast<qsizetype>(std::char_traits<char>::length(word)));
  return most;
}();
constexpr qsizetype kKeptOnDrop = kLongestEnd - 1;
constexpr qsizetype kLongestHead = std::max(longest(kLineHead), longest(kUndatedLineHead));
static_assert(kKeptOnDrop < kMostHeldBytes);

constexpr QByteArrayView kGreeting = "Connessione OK";

bool endsWithEndWord(const QByteArray& held) {
  // Every end word ends in one of these letters: most bytes need no comparison.
  const char last = held.back();
  if (last != 'G' && last != 'T' && last != 'K') return false;
  return std::any_of(std::begin(kMessageEndWords), std::end(kMessageEndWords),
                     [&](const char* word) { return held.endsWith(word); });
}

// What is held is a whole code message, which ends with its time of day.
bool isCodeMessage(QByteArrayView held) {
  const Matched m = matchForm(kCodeMessage, held);
  return m.match == FormMatch::Whole && m.length == held.size();
}

// ---- What a position line's form makes certain of its end ----

constexpr QByteArrayView kLabel = "Posizione attuale ";
// The label begins within the time of day and its blanks after the head ("10.30.05   ").
constexpr qsizetype kLabelReach = 16 + kLabel.size();

// A number as the servers write a position: a sign, digits, and a decimal separator with
// digits; none for anything else.
std::optional<double> positionNumber(QByteArrayView field, bool wholeOnly) {
  qsizetype i = field.startsWith('-') ? 1 : 0;
  const qsizetype digitsFrom = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  const qsizetype digits = i - digitsFrom;
  if (digits == 0) return std::nullopt;
  if (wholeOnly) {
    // The clients read at most 15 digits.
    if (i != field.size() || digits > 15) return std::nullopt;
  } else if (i < field.size()) {
    if (field[i] != '.' && field[i] != ',') return std::nullopt;
    const qsizetype fraction = ++i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == fraction || i != field.size()) return std::nullopt;
  }
  return field.toByteArray().replace(',', '.').toDouble();
}

// The spreadsheet server writes the number its cell's text reads as: shown as a cell shows a
// number (under a decimal comma or a decimal point), else read leniently.
bool readsAs(QByteArrayView cell, double position) {
  static const QLocale kDecimalComma(QLocale::Italian, QLocale::Italy);
  const QString text = fromCp1252(cell.toByteArray());
  const auto same = [&](std::optional<double> value) {
    return value && (*value == 0 ? 0.0 : *value) == position;
  };
  return same(shownValue(text, kDecimalComma)) || same(shownValue(text, QLocale::c())) ||
         same(textValue(text));
}

// The end word a position's sign calls for.
QByteArrayView wordOf(double position) {
  if (position > 0) return "LONG";
  if (position < 0) return "SHORT";
  return "FLAT";
}

// TradeStation's and the MetaStock server's position and end word agree: a number of the
// word's sign, the word in capitals only at its first letter, or, on the MetaStock server's
// flat line, the channel as the line begins with it.
bool positionAgrees(QByteArrayView field, QByteArrayView word, QByteArrayView channel) {
  if (word == "LONG" && field == "Long") return true;
  if (word == "SHORT" && field == "Short") return true;
  if (word == "FLAT" && (field == "Flat" || field == channel)) return true;
  const std::optional<double> position = positionNumber(field, false);
  return position && wordOf(*position) == word;
}

// The spreadsheet's position: the whole number its cell's text reads as, then the word of 1,
// -1 or 0, and no word for any other.
bool cellPositionAgrees(QByteArrayView cell, QByteArrayView field, QByteArrayView word) {
  const std::optional<double> position = positionNumber(field, true);
  if (!position || !readsAs(cell, *position)) return false;
  const bool worded = *position == 1 || *position == -1 || *position == 0;
  return worded ? word == wordOf(*position) : word.isEmpty();
}

// A position line whole by its form (endsByItsForm).
bool isWholePositionLine(QByteArrayView held) {
  const char last = held.back();
  if (last != ' ' && last != 'G' && last != 'T') return false;
  const Matched head = matchLineHead(held);
  if (head.match != FormMatch::Whole) return false;
  const qsizetype label = QByteArrayView(held)
                              .sliced(head.length)
                              .first(std::min(kLabelReach, held.size() - head.length))
                              .indexOf(kLabel);
  if (label < 0) return false;
  const qsizetype labelEnd = head.length + label + kLabel.size();
  // The end word, then the position before it; or, without one, the position and a blank.
  QByteArrayView word;
  for (const char* w : {"LONG", "SHORT", "FLAT"})
    if (held.endsWith(w)) word = w;
  const qsizetype fieldEnd = held.size() - 1 - (word.isEmpty() ? 0 : word.size());
  if (fieldEnd <= labelEnd || held[fieldEnd] != ' ') return false;
  qsizetype fieldBegin = fieldEnd;
  while (fieldBegin > labelEnd && held[fieldBegin - 1] != ' ') --fieldBegin;
  if (fieldBegin == fieldEnd) return false;
  const QByteArrayView field = held.sliced(fieldBegin, fieldEnd - fieldBegin);
  const QByteArrayView beforeField = held.first(fieldBegin);
  const QByteArrayView afterLabel = held.sliced(labelEnd, fieldBegin - labelEnd);
  // TradeStation's and the MetaStock server's: "   (", the price, ")   ".
  if (afterLabel.size() >= 8 && afterLabel.startsWith("   (") && beforeField.endsWith(")   "))
    return !word.isEmpty() && positionAgrees(field, word, held.first(head.channel));
  // The spreadsheet's: "(", the cell's text, ") ".
  if (afterLabel.size() >= 3 && afterLabel.startsWith('(') && beforeField.endsWith(") "))
    return cellPositionAgrees(afterLabel.sliced(1, afterLabel.size() - 3), field, word);
  return false;
}

}  // namespace

QString StreamPiece::text() const { return fromCp1252(bytes); }

FormMatch matchPositionHead(QByteArrayView text) {
  return either(matchForm(kPositionHead, text), matchForm(kUndatedPositionHead, text)).match;
}

FormMatch matchCodeMessage(QByteArrayView text) { return matchForm(kCodeMessage, text).match; }

bool beginsMessage(QByteArrayView text) {
  if (text.isEmpty()) return false;
  return matchLineHead(text).match != FormMatch::None ||
         matchCodeMessage(text) != FormMatch::None || text.startsWith(kGreeting) ||
         kGreeting.startsWith(text);
}

bool formCutShort(QByteArrayView rest) {
  if (rest.isEmpty()) return false;
  return (rest.size() < kGreeting.size() && kGreeting.startsWith(rest)) ||
         matchCodeMessage(rest) == FormMatch::Begun ||
         matchLineHead(rest).match == FormMatch::Begun;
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
  // A position line before the last piece its form makes certain.
  return matchLineHead(rest).match == FormMatch::Whole && !isWholePositionLine(rest);
}

bool isWholeNumberLine(QStringView text) {
  // 1, -1 and 0 come with their end word: such a line without it was cut short.
  if (!text.endsWith(u' ')) return false;
  const QByteArray bytes = toCp1252(text.toString());
  return !bytes.isEmpty() && isWholePositionLine(bytes);
}

bool endsByItsForm(QByteArrayView text) {
  if (text.isEmpty()) return false;
  return text == kGreeting || isCodeMessage(text) || isWholePositionLine(text);
}

bool endsWithBlankAndTime(QByteArrayView text) {
  return formEndingAtLast(kBlankAndTime, text).has_value();
}

StreamPiece::Kind restKind(const QByteArray& rest) {
  // The messages servers send without an end word: the button panel's texts, which end with the
  // time of day, and the spreadsheet's line of a position other than 1, -1 and 0. Anything else
  // without one was cut short: what it says is not known.
  const bool buttonPanelText = !awaitsItsEnd(rest) && endsWithBlankAndTime(rest);
  const bool whole = buttonPanelText || isWholeNumberLine(fromCp1252(rest));
  return whole ? StreamPiece::Kind::Message : StreamPiece::Kind::Incomplete;
}

QList<StreamPiece> joinIncompleteRuns(QList<StreamPiece> pieces) {
  QList<StreamPiece> told;
  bool joining = false;
  for (StreamPiece& piece : pieces) {
    if (piece.kind == StreamPiece::Kind::Incomplete && joining) {
      told.back().bytes += piece.bytes;
      told.back().pieces += piece.pieces;
      continue;
    }
    joining = piece.kind == StreamPiece::Kind::Incomplete;
    told.append(std::move(piece));
  }
  return told;
}

std::optional<int> SignalStream::restWait() const {
  if (held() == 0) return std::nullopt;
  if (dropping_) return kStreamQuietMs;
  // The message in progress from its beginning, a rest cut short with its tail so far
  // included.
  if (awaitsItsEnd(held_)) return kStreamCutMs;
  if (!beginsMessage(held_)) return kStreamTextMs;
  return kStreamQuietMs;
}

std::optional<SignalStream::Start> SignalStream::nextMessageStart() const {
  // Bytes handed on as a rest cut short are that message's and begin nothing, unless they are
  // its very beginning, a channel cut short.
  const auto accept = [&](qsizetype at, qsizetype) { return at == 0 || at >= handedOn_; };
  // What is held is a line's head itself (its channel may have three digits): nothing before.
  std::optional<Found> first;
  if (const Matched m = matchLineHead(held_);
      m.match == FormMatch::Whole && m.length == held_.size())
    first = Found{0, m.channel};
  const auto take = [&](const std::optional<Found>& found) {
    if (found && (!first || found->at < first->at)) first = found;
  };
  take(formEndingAtLast(kPositionHead, held_, accept));
  take(formEndingAtLast(kUndatedPositionHead, held_, accept));
  take(formEndingAtLast(kCodeMessage, held_, accept));
  // What arrived after a pause, or after a rest cut short, begins a line's head there, its
  // channel of up to three digits.
  const auto headAfter = [&](qsizetype boundary) {
    const Matched m = matchLineHead(QByteArrayView(held_).sliced(boundary));
    if (m.match == FormMatch::Whole && m.length == held_.size() - boundary &&
        accept(boundary, m.channel))
      take(Found{boundary, m.channel});
  };
  for (const qsizetype p : pauses_) headAfter(p);
  if (handedOn_ > 0) headAfter(handedOn_);
  if (!first) return std::nullopt;
  // A pause between two digits of its channel, after what was handed on; none where the
  // channel is surely a message's beginning.
  if (fresh_ && handedOn_ == 0 && first->at == 0) return Start{0, 0};
  qsizetype pause = 0;
  for (const qsizetype p : pauses_)
    if (first->at < p && p < first->at + first->channel && p > handedOn_) pause = p;
  return Start{first->at, pause};
}

void SignalStream::forget(qsizetype bytes) {
  held_.remove(0, bytes);
  handedOn_ = std::max<qsizetype>(0, handedOn_ - bytes);
  QList<qsizetype> kept;
  for (const qsizetype p : pauses_)
    if (p > bytes) kept.append(p - bytes);
  pauses_ = kept;
}

std::optional<StreamPiece> SignalStream::finish(qsizetype end, End how) {
  using Kind = StreamPiece::Kind;
  const QByteArray message = held_.first(end);
  const bool dropped = dropping_;
  const bool whole = !dropping_ && (how == End::EndWord || how == End::TimeOfDay ||
                                    restKind(message) == Kind::Message);
  // A piece is a cut message's tail only when it completes it: one that does not is read by
  // itself, and the cut one is over.
  if (end > handedOn_ && handedOn_ > 0 && !dropping_ && !restOfEarlier_ && !whole) {
    const qsizetype cut = handedOn_;
    forget(cut);
    fresh_ = false;
    return finish(end - cut, how);
  }
  std::optional<StreamPiece> out;
  bool stays = false;
  if (end > handedOn_) {
    Kind kind = Kind::Dropped;
    if (!dropping_) {
      // Every message begins in a form of its own or follows a quiet: the rest of a message
      // whose beginning was handed on (or forgotten at the bound) is its tail, and so is a
      // piece right after dropped bytes that begins in no form.
      const bool tail = handedOn_ > 0 || restOfEarlier_ || (afterDrop_ && !beginsMessage(message));
      kind = whole && !tail ? Kind::Message : Kind::Incomplete;
      // Cut short by a quiet or a pause, it stays open for a tail that completes it; but a
      // piece of digits alone that came after a cut and waited out its quiet is over.
      const QByteArrayView piece = QByteArrayView(message).sliced(handedOn_);
      const bool lateDigits = !fresh_ && std::all_of(piece.begin(), piece.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
      stays = (how == End::Pause || (how == End::Quiet && !lateDigits)) && !whole;
    }
    out = StreamPiece{kind, message.sliced(handedOn_)};
  }
  dropping_ = false;
  fresh_ = false;
  if (stays) {
    handedOn_ = end;
    afterDrop_ = false;
    return out;
  }
  forget(end);
  restOfEarlier_ = false;
  afterDrop_ = dropped;
  // What follows a message handed on whole surely begins the next one.
  fresh_ = out && out->kind == Kind::Message;
  return out;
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

QList<StreamPiece> SignalStream::feed(QByteArrayView bytes, int quietBeforeMs) {
  QList<StreamPiece> pieces;
  if (quietBeforeMs > 0) {
    if (std::optional<StreamPiece> rest = quiet(quietBeforeMs)) pieces.append(std::move(*rest));
  }
  if (bytes.isEmpty()) return pieces;
  if (paused_ && !held_.isEmpty()) {
    // Only the last pauses can touch a line's head still to come.
    pauses_.removeIf([&](qsizetype p) { return p + kLongestHead < held_.size(); });
    pauses_.append(held_.size());
  }
  paused_ = false;
  const auto add = [&](std::optional<StreamPiece> piece) {
    if (piece) pieces.append(std::move(*piece));
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    held_.append(bytes[i]);
    // A rest cut short in its form goes on only with what keeps that form: what breaks it, and
    // the greeting, begin anew where the cut one ended.
    if (handedOn_ > 0 && !dropping_ &&
        ((beginsMessage(QByteArrayView(held_).first(handedOn_)) && !beginsMessage(held_)) ||
         QByteArrayView(held_).sliced(handedOn_) == kGreeting))
      add(finish(handedOn_, End::NextForm));
    // A message whole by its form ends here, whatever follows it.
    if (!dropping_ && endsByItsForm(held_)) {
      add(finish(held_.size(), End::EndWord));
      continue;
    }
    const QByteArrayView following = bytes.sliced(i + 1);
    if (endsWithEndWord(held_) && endWordEnds(following)) {
      add(finish(held_.size(), End::EndWord));
      continue;
    }
    std::optional<Start> next = nextMessageStart();
    while (next && next->pause > 0) {
      // Digits held from before a pause join those after it into one channel only at a
      // message's sure beginning (nextMessageStart): other digits' message ends at the pause,
      // as at a quiet. A channel cut short there stays open, and since bytes alone cannot tell
      // whose channel the digits after it begin, the line is its tail; digits alone after a
      // cut join nothing.
      add(finish(next->pause, End::Pause));
      next = nextMessageStart();
    }
    if (next) {
      // The next message begins: what came before it is a message of its own, or the end of
      // a run being dropped.
      if (next->at > 0) add(finish(next->at, End::NextForm));
      dropping_ = false;
    }
    if (!dropping_ && isCodeMessage(held_)) {
      add(finish(held_.size(), End::TimeOfDay));
      continue;
    }
    // A text in no form that ends with the time of day ends where what follows it in its
    // arrival begins a message.
    if (!dropping_ && !following.isEmpty() && held_.back() >= '0' && held_.back() <= '9' &&
        !beginsMessage(held_) && endsWithBlankAndTime(held_) && beginsMessage(following)) {
      add(finish(held_.size(), End::TimeOfDay));
      continue;
    }
    if (held_.size() >= kMostHeldBytes) {
      // No message is this long: the beginning of a rest cut short is forgotten first (what
      // is held stays its tail); then the run is dropped up to its next end word, keeping
      // only the bytes that may begin one.
      if (handedOn_ > 0) {
        forget(handedOn_);
        restOfEarlier_ = true;
        continue;
      }
      pieces.append({dropping_ ? StreamPiece::Kind::Dropped : StreamPiece::Kind::Overflow,
                     held_.first(held_.size() - kKeptOnDrop)});
      forget(held_.size() - kKeptOnDrop);
      dropping_ = true;
      restOfEarlier_ = false;
      afterDrop_ = false;
      fresh_ = false;
    }
  }
  return pieces;
}

std::optional<StreamPiece> SignalStream::quiet(int ms) {
  if (ms >= kStreamQuietMs) paused_ = true;
  const std::optional<int> wait = restWait();
  if (!wait || ms < *wait) return std::nullopt;
  return finish(held_.size(), End::Quiet);
}

std::optional<StreamPiece> SignalStream::end() {
  std::optional<StreamPiece> rest;
  if (held() > 0) rest = finish(held_.size(), End::Quiet);
  held_.clear();
  handedOn_ = 0;
  restOfEarlier_ = false;
  dropping_ = false;
  afterDrop_ = false;
  fresh_ = true;
  pauses_.clear();
  paused_ = false;
  return rest;
}

}  // namespace vendolin::receivers
