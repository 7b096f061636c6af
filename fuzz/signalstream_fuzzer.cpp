// A signal server's byte stream, in arrivals of any size with quiets of any length between
// some: the pieces come in stream order and, with what is still held, make up the stream
// exactly; nothing beyond 4 KB is held or handed on as a message; dropped bytes come as one run
// that an overflow begins and that ends at an end word, where the next message begins, or at a
// quiet; every piece ends at an end word, a code message's time of day, a message whole by its
// form, a text's time before a message's beginning in its arrival, where the next message
// begins, a pause between two digits of a channel, a quiet or the bound; a message is whole by
// itself (its end word after a form of its own, a position line whole by its form, a code
// message, a button panel's text ending with its time of day, a spreadsheet number line),
// holds no other message's beginning (the digits of its own channel may have come on both
// sides of a pause when it began right after a whole message), ends at the first end that ends
// it, and a whole message right after another is a message; a rest handed on at a quiet has
// waited as long as it may (a text in no form a second and a half, a rest that awaits its end
// three seconds); and where the bytes were cut into arrivals changes nothing but where an end
// word or a text's time ends a message. Every line the servers send (TradeStation's and the
// MetaStock server's position lines, dated or not, the MetaStock manual lines, the
// spreadsheet's lines, the button panel's code messages, engine texts and free texts, the
// greeting) is one message when it comes whole, and in pieces a second apart (between the
// digits of its channel too); cut anywhere into up to three pieces, with any pause between
// them, it moves no row but its own, to its own position (but after a cut, its first digits
// waited out alone join nothing, and its rest is read by itself); and each whole line sent after
// the cut one's quiet is read as it is alone, moving its own row once. The stream's first digits
// join the channel of a line after a pause within a cut's wait, and are never executed with it
// later; digits and a channel too many for one are read apart. A whole line followed in its
// arrival by any prefix of the next line goes at once, and the next line, its rest after any
// pause, is one message moving its own row once when the rest comes within the prefix's wait
// (a cut's, for a line that begins in a form), and no other row later.

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include "common/cp1252.h"
#include "fuzzing.h"
#include "receivers/positions.h"
#include "receivers/signalstream.h"
#include "receivers/tsclientrules.h"
#include "sources/alertrules.h"
#include "sources/codemessage.h"
#include "sources/excelline.h"
#include "sources/metastocktexts.h"
#include "tsservers/positionwatch.h"

namespace vendolin::fuzz {
namespace {

using receivers::awaitsItsEnd;
using receivers::beginsMessage;
using receivers::endsByItsForm;
using receivers::endsWithBlankAndTime;
using receivers::FormMatch;
using receivers::kMessageEndWords;
using receivers::kMostHeldBytes;
using receivers::kStreamCutMs;
using receivers::kStreamQuietMs;
using receivers::kStreamTextMs;
using receivers::matchCodeMessage;
using receivers::matchPositionHead;
using receivers::SignalStream;
using receivers::StreamPiece;
using Kind = StreamPiece::Kind;

// Past this many bytes after an end word, whether they begin a message is settled: the longest
// form is shorter.
constexpr qsizetype kFormReach = 24;

bool endsWithEndWord(QByteArrayView bytes) {
  return std::any_of(std::begin(kMessageEndWords), std::end(kMessageEndWords),
                     [&](const char* word) { return bytes.endsWith(word); });
}

// The bytes hold no end word that ends before `upTo` characters.
bool noEndWordBefore(QByteArrayView bytes, qsizetype upTo) {
  for (qsizetype n = 1; n < upTo; ++n)
    if (endsWithEndWord(bytes.first(n))) return false;
  return true;
}

// The bytes begin with a whole form of a message's beginning, as the stream looks for one.
bool beginsWithForm(QByteArrayView bytes) {
  return matchPositionHead(bytes) == FormMatch::Whole ||
         matchCodeMessage(bytes) == FormMatch::Whole;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits that begin the bytes.
qsizetype leadingDigits(QByteArrayView bytes) {
  qsizetype n = 0;
  while (n < bytes.size() && isDigit(bytes[n])) ++n;
  return n;
}

// The bytes begin with a whole line's head, its channel of up to three digits, as a message's
// own beginning: "010 A 2026/12/14 ", "1 A  16.53.12 ".
bool beginsWithLineHead(QByteArrayView bytes) {
  const qsizetype digits = leadingDigits(bytes);
  if (digits < 1 || digits > 3) return false;
  // The rest of the head is the one of a channel of two digits.
  return matchPositionHead(QByteArray("00") + bytes.sliced(digits).toByteArray()) ==
         FormMatch::Whole;
}

// A form begins at `k`: not the last digit of a channel whose form begins the byte before, nor
// within the channel of three digits of a line's head that begins the bytes.
bool formStartsAt(QByteArrayView bytes, qsizetype k) {
  if (!beginsWithForm(bytes.sliced(k))) return false;
  if (k > 0 && isDigit(bytes[k - 1]) && beginsWithForm(bytes.sliced(k - 1))) return false;
  const QByteArrayView before = bytes.first(k);
  const bool digitsOnly = std::all_of(before.begin(), before.end(), isDigit);
  const qsizetype channel =
      k + (isDigit(bytes[k]) ? 1 : 0) + (k + 1 < bytes.size() && isDigit(bytes[k + 1]) ? 1 : 0);
  return !(digitsOnly && matchPositionHead(bytes.sliced(k)) == FormMatch::Whole && channel <= 3);
}

// No form of a message's beginning begins past the first byte. With `pauses`, where bytes
// arrived after a pause: a form whose channel has digits on both sides of one is none (digits
// never join across a pause), and a line's head of up to three digits right after one is one;
// but for a message that is `fresh` (right after a whole one, or the stream's first), the
// digits of the channel it begins with join across a pause.
bool noFormInside(QByteArrayView bytes, const QList<qsizetype>& pauses = {}, bool fresh = false) {
  const qsizetype ownChannel =
      fresh && (beginsWithLineHead(bytes) || matchCodeMessage(bytes) == FormMatch::Whole)
          ? leadingDigits(bytes)
          : 0;
  for (qsizetype k = 1; k < bytes.size(); ++k) {
    const qsizetype channel = std::min<qsizetype>(leadingDigits(bytes.sliced(k)), 3);
    const bool acrossPause = std::any_of(pauses.begin(), pauses.end(),
                                         [&](qsizetype p) { return k < p && p < k + channel; });
    if (formStartsAt(bytes, k) && !acrossPause) return false;
    if (k >= ownChannel && pauses.contains(k) && beginsWithLineHead(bytes.sliced(k))) return false;
  }
  return true;
}

// A whole message, by its form, ends with no shorter beginning of it whole by its form.
bool noFormEndBefore(QByteArrayView bytes) {
  for (qsizetype n = 1; n < bytes.size(); ++n)
    if (endsByItsForm(bytes.first(n))) return false;
  return true;
}

// A rest without an end word that servers send whole.
bool wholeRest(QByteArrayView bytes) {
  return (!awaitsItsEnd(bytes) && endsWithBlankAndTime(bytes)) ||
         receivers::isWholeNumberLine(fromCp1252(bytes.toByteArray()));
}

// A whole code message, which ends with its time of day.
bool isCodeMessage(QByteArrayView bytes) {
  static const QRegularExpression code(
      QStringLiteral("^[0-9]{2} [SD][SB] [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2}$"));
  return code.match(QString::fromLatin1(bytes)).hasMatch();
}

// A whole code message ends with the bytes.
bool endsWithCodeMessage(QByteArrayView bytes) {
  for (qsizetype n = 13; n <= 14 && n <= bytes.size(); ++n)
    if (isCodeMessage(bytes.last(n))) return true;
  return false;
}

QString detail(const QByteArray& bytes) { return shown(QString::fromLatin1(bytes)); }

// A quiet of some length: a moment, a pause, long enough for a text, long enough for a cut.
int someQuiet(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange(1, kStreamQuietMs - 1);
    case 1:
      return in.ConsumeIntegralInRange(kStreamQuietMs, kStreamTextMs - 1);
    case 2:
      return in.ConsumeIntegralInRange(kStreamTextMs, kStreamCutMs - 1);
    default:
      return in.ConsumeIntegralInRange(kStreamCutMs, 3 * kStreamCutMs);
  }
}

// The stream fed, what it handed on and at which quiet (0: at an arrival).
class Feeder {
 public:
  void arrive(const QByteArray& bytes) {
    for (StreamPiece& p : stream_.feed(bytes)) add(std::move(p), 0);
    FUZZ_REQUIRE(stream_.held() <= kMostHeldBytes, "nothing beyond the bound is held",
                 QString::number(stream_.held()));
  }
  // A quiet of `ms`: what is held is handed on once it has waited as long as it may, and then
  // all of it.
  void quiet(int ms) {
    const std::optional<int> wait = stream_.restWait();
    FUZZ_REQUIRE(!wait || *wait >= kStreamQuietMs, "nothing waits less than the short quiet");
    std::optional<StreamPiece> rest = stream_.quiet(ms);
    FUZZ_REQUIRE(rest.has_value() == (wait && ms >= *wait),
                 "a rest is handed on when it has waited as long as it may");
    if (!rest) return;
    FUZZ_REQUIRE(stream_.held() == 0, "a quiet that ends a rest hands on all that is held");
    add(std::move(*rest), ms);
  }
  // A quiet that ends anything held.
  void end() { quiet(kStreamCutMs); }
  qsizetype held() const { return stream_.held(); }
  std::optional<int> restWait() const { return stream_.restWait(); }

  QList<StreamPiece> pieces;
  QList<int> atQuiet;

 private:
  void add(StreamPiece p, int ms) {
    pieces.append(std::move(p));
    atQuiet.append(ms);
  }
  SignalStream stream_;
};

struct Segment {
  QList<QByteArray> arrivals;
  int after = 0;  // the quiet that ends it, in milliseconds; none for the last
};

// Feeds the segments, each followed by its quiet; what is still held at the end is left so.
Feeder feedSegments(const QList<Segment>& segments) {
  Feeder f;
  for (const Segment& segment : segments) {
    for (const QByteArray& arrival : segment.arrivals) f.arrive(arrival);
    if (segment.after > 0) f.quiet(segment.after);
  }
  return f;
}

// The stream's bytes, where each arrival ends and where arrivals after a pause begin.
struct Stream {
  QByteArray bytes;
  QList<qsizetype> arrivalEnds;  // ascending
  QList<qsizetype> pauses;       // ascending

  // The end of the arrival that holds byte `at`.
  qsizetype arrivalEnd(qsizetype at) const {
    return *std::upper_bound(arrivalEnds.begin(), arrivalEnds.end(), at);
  }
  // An end word ends at `end` where a message may end: it ends its arrival or what follows it
  // in the arrival begins a message.
  bool endWordAt(qsizetype end) const {
    if (end <= 0 || !endsWithEndWord(QByteArrayView(bytes).first(end))) return false;
    const QByteArrayView following = QByteArrayView(bytes).sliced(end, arrivalEnd(end - 1) - end);
    return following.isEmpty() || beginsMessage(following);
  }
  // The message that began at `start` (or a run being dropped) ends at an end word that ends
  // at `end`; a message that began in no form of its own is not ended by one.
  bool endWordEndsAt(qsizetype start, qsizetype end, bool dropping) const {
    if (end <= start || !endWordAt(end)) return false;
    return dropping || beginsMessage(QByteArrayView(bytes).sliced(start, end - start));
  }
  // A text in no form that began at `start` ends with the time of day at `end`, and what follows
  // it in its arrival begins a message.
  bool timeBeforeBeginning(qsizetype start, qsizetype end) const {
    if (end <= start || end >= arrivalEnd(end - 1)) return false;
    const QByteArrayView text = QByteArrayView(bytes).sliced(start, end - start);
    const QByteArrayView following = QByteArrayView(bytes).sliced(end, arrivalEnd(end - 1) - end);
    return !beginsMessage(text) && endsWithBlankAndTime(text) && beginsMessage(following);
  }
  // The message that began at `start` ends at `end`: at an end word that ends it, whole by its
  // form, or as a text at its time before a beginning.
  bool endsAt(qsizetype start, qsizetype end) const {
    return endWordEndsAt(start, end, false) ||
           endsByItsForm(QByteArrayView(bytes).sliced(start, end - start)) ||
           timeBeforeBeginning(start, end);
  }
  // Nothing ends the message that began at `start` within (start, upTo].
  bool noEndBefore(qsizetype start, qsizetype upTo) const {
    for (qsizetype n = start + 1; n <= upTo; ++n)
      if (endsAt(start, n)) return false;
    return true;
  }
  // The next message begins at `at`: a form, or a line's head right after a pause.
  bool formAt(qsizetype at) const {
    const QByteArrayView after = QByteArrayView(bytes).sliced(at);
    return beginsWithForm(after) || (pauses.contains(at) && beginsWithLineHead(after));
  }
};

// The general properties, over any bytes in any arrivals and quiets.
void anyStream(FuzzedDataProvider& in) {
  QList<Segment> segments(1);
  Stream stream;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      segments.back().after = someQuiet(in);
      segments.append(Segment());
    }
    // Mostly short arrivals, now and then one long enough to pass the bound.
    const size_t most = in.ConsumeBool() ? 64 : 9000;
    const QByteArray arrival = QByteArray::fromStdString(in.ConsumeRandomLengthString(most));
    if (arrival.isEmpty()) continue;
    if (segments.back().arrivals.isEmpty() && segments.size() > 1 &&
        segments[segments.size() - 2].after >= kStreamQuietMs)
      stream.pauses.append(stream.bytes.size());
    segments.back().arrivals.append(arrival);
    stream.bytes += arrival;
    stream.arrivalEnds.append(stream.bytes.size());
  }

  Feeder run = feedSegments(segments);
  const qsizetype held = run.held();
  run.end();
  qsizetype at = 0;  // where the next piece begins
  bool inDroppedRun = false;
  // Where the pieces since the last message began: the message a piece ends may have begun at
  // any of them (a tail goes on a cut one).
  QList<qsizetype> openStarts;
  for (qsizetype i = 0; i < run.pieces.size(); ++i) {
    const StreamPiece& p = run.pieces[i];
    const int quiet = run.atQuiet[i];
    FUZZ_REQUIRE(!p.bytes.isEmpty(), "no piece is empty");
    FUZZ_REQUIRE(p.text().size() == p.bytes.size(), "each byte is one character", detail(p.bytes));
    FUZZ_REQUIRE(stream.bytes.sliced(at).startsWith(p.bytes), "the pieces come in stream order",
                 detail(p.bytes));
    const qsizetype start = at;
    at += p.bytes.size();
    const bool dropping = p.kind == Kind::Dropped;
    // The piece begins a message of its own: the stream's first, or the one after a message.
    const bool fresh = i == 0 || run.pieces[i - 1].kind == Kind::Message;
    const bool byEndWord = quiet == 0 && stream.endWordEndsAt(start, at, dropping);
    const bool byTimeOfDay =
        quiet == 0 && endsWithCodeMessage(QByteArrayView(stream.bytes).first(at));
    openStarts.append(start);
    // The message the piece ends is whole by its form there, or a text there ends with its time
    // before a beginning in its arrival.
    const bool byForm = quiet == 0 && !dropping &&
                        std::any_of(openStarts.begin(), openStarts.end(), [&](qsizetype s) {
                          return endsByItsForm(QByteArrayView(stream.bytes).sliced(s, at - s)) ||
                                 stream.timeBeforeBeginning(s, at);
                        });
    const bool runGoesOn = i + 1 < run.pieces.size() && run.pieces[i + 1].kind == Kind::Dropped;
    if (quiet == 0 && p.kind != Kind::Overflow && !(dropping && runGoesOn))
      FUZZ_REQUIRE(stream.endWordAt(at) || byTimeOfDay || byForm || stream.formAt(at) ||
                       stream.pauses.contains(at),
                   "a piece ends at an end word, a code message's time, a message whole by its "
                   "form, a text's time before a beginning, where the next message begins, a "
                   "pause, a quiet or the bound",
                   detail(p.bytes));
    if (quiet > 0) {
      FUZZ_REQUIRE(quiet >= kStreamQuietMs, "nothing is handed on at a moment's quiet");
      if (fresh && awaitsItsEnd(p.bytes))
        FUZZ_REQUIRE(quiet >= kStreamCutMs, "a rest that awaits its end waits for it",
                     detail(p.bytes));
      if (fresh && !beginsMessage(p.bytes))
        FUZZ_REQUIRE(quiet >= kStreamTextMs, "a text in no form waits a second and a half",
                     detail(p.bytes));
    }
    switch (p.kind) {
      case Kind::Incomplete:
      case Kind::Message: {
        FUZZ_REQUIRE(!inDroppedRun, "a dropped run is not followed by a message before it ends");
        FUZZ_REQUIRE(p.bytes.size() <= kMostHeldBytes, "no message is beyond the bound",
                     QString::number(p.bytes.size()));
        const bool whole = byEndWord || endsByItsForm(p.bytes) || wholeRest(p.bytes) ||
                           (quiet == 0 && stream.timeBeforeBeginning(start, at));
        if (p.kind == Kind::Message) {
          FUZZ_REQUIRE(whole, "a message is whole by itself", detail(p.bytes));
          QList<qsizetype> pauses;
          for (const qsizetype pause : stream.pauses)
            if (pause > start && pause < at) pauses.append(pause - start);
          FUZZ_REQUIRE(noFormInside(p.bytes, pauses, fresh),
                       "no message holds the beginning of another", detail(p.bytes));
          FUZZ_REQUIRE(
              stream.noEndBefore(start, quiet == 0 && stream.endsAt(start, at) ? at - 1 : at),
              "a message ends at the first end that ends it", detail(p.bytes));
          FUZZ_REQUIRE(noFormEndBefore(p.bytes),
                       "a message whole by its form ends where its form makes it whole",
                       detail(p.bytes));
        }
        if (fresh && !stream.pauses.contains(at))
          FUZZ_REQUIRE(p.kind == (whole ? Kind::Message : Kind::Incomplete),
                       whole ? "a whole message after another is a message"
                             : "a rest cut short is incomplete",
                       detail(p.bytes));
        inDroppedRun = false;
        if (p.kind == Kind::Message) openStarts.clear();
        break;
      }
      case Kind::Overflow:
      case Kind::Dropped:
        FUZZ_REQUIRE(inDroppedRun == (p.kind == Kind::Dropped),
                     "an overflow begins a dropped run, and dropped bytes follow one");
        // The run goes on unless this piece ended it: a quiet, an end word, the next
        // message's beginning, or a pause in the channel of the next one.
        inDroppedRun =
            p.kind == Kind::Overflow ||
            (quiet == 0 && !byEndWord && !stream.formAt(at) && !stream.pauses.contains(at));
        openStarts.clear();
        break;
    }
  }
  FUZZ_REQUIRE(at == stream.bytes.size(), "the pieces make up the stream");
  FUZZ_REQUIRE(held <= stream.bytes.size(), "what is held is of the stream");

  // The same bytes in one arrival per segment: the same pieces, unless an arrival of the first
  // cut ended at an end word or a time of day, or within the reach of the forms after one
  // (where the stream decides whether the end word or a text's time ends a message).
  QList<Segment> whole;
  qsizetype segmentEnd = 0;
  bool nearEndWord = false;
  for (const Segment& segment : segments) {
    QByteArray bytes;
    for (qsizetype a = 0; a < segment.arrivals.size(); ++a) {
      bytes += segment.arrivals[a];
      if (a + 1 == segment.arrivals.size()) continue;
      const qsizetype k = segmentEnd + bytes.size();
      for (qsizetype e = std::max<qsizetype>(1, k - kFormReach); e <= k; ++e)
        if (endsWithEndWord(QByteArrayView(stream.bytes).first(e)) ||
            endsWithBlankAndTime(QByteArrayView(stream.bytes).first(e)))
          nearEndWord = true;
    }
    segmentEnd += bytes.size();
    whole.append(Segment{QList<QByteArray>{bytes}, segment.after});
  }
  if (nearEndWord) return;
  Feeder again = feedSegments(whole);
  FUZZ_REQUIRE(again.held() == held, "how the bytes are cut into arrivals changes nothing");
  again.end();
  FUZZ_REQUIRE(again.pieces == run.pieces && again.atQuiet == run.atQuiet,
               "how the bytes are cut into arrivals away from end words and times changes "
               "nothing");
}

// ---- The lines the servers send ----

QString timeOfDay(FuzzedDataProvider& in) {
  return QStringLiteral("%1.%2.%3")
      .arg(in.ConsumeIntegralInRange(0, 23))
      .arg(in.ConsumeIntegralInRange(0, 59), 2, 10, QChar(u'0'))
      .arg(in.ConsumeIntegralInRange(0, 59), 2, 10, QChar(u'0'));
}

// A channel box's text: one or two digits as typed, now and then three.
QString channelText(FuzzedDataProvider& in) {
  const int n = in.ConsumeIntegralInRange(0, 120);
  return in.ConsumeBool() ? QString::number(n) : QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// A text typed into a box or written into a signal file: any, or one of the kinds the servers
// carry.
QString someText(FuzzedDataProvider& in) {
  static const char* const texts[] = {"10 contratti LONG da chiudere",
                                      "Long on Stop 21345",
                                      "Short TARGET 21300",
                                      "Posizione attuale LONG",
                                      "Posizione attuale FLAT",
                                      "ciao",
                                      " SB",
                                      "SB ",
                                      " SS"};
  const auto pick = in.ConsumeIntegralInRange<size_t>(0, std::size(texts));
  if (pick < std::size(texts)) return QString::fromLatin1(texts[pick]);
  return typedText(QByteArray::fromStdString(in.ConsumeRandomLengthString(40)));
}

const char* wordOf(double position) {
  return position > 0 ? "LONG" : position < 0 ? "SHORT" : "FLAT";
}

// One line as a server writes it; `byForm` tells a line whole by its form (a position line, a
// code message, the greeting) from a text of the button panel.
QByteArray serverLine(FuzzedDataProvider& in, bool* byForm = nullptr) {
  const QString data = QStringLiteral("2026/12/14");
  const int kind = in.ConsumeIntegralInRange(0, 5);
  if (byForm) *byForm = true;
  switch (kind) {
    case 0: {  // TradeStation's position line
      tsservers::PositionChange c;
      c.channel = tsservers::paddedTwoDigits(channelText(in));
      c.data = data;
      c.posizione = in.ConsumeIntegralInRange(-50, 50);
      c.word = QString::fromLatin1(wordOf(c.posizione));
      c.price = c.posizione == 0 ? tsservers::kFlatPrice
                                 : QString::number(in.ConsumeIntegralInRange(1, 99999)) +
                                       (in.ConsumeBool() ? QStringLiteral(",25") : QString());
      const QLocale locale =
          in.ConsumeBool() ? QLocale(QLocale::Italian, QLocale::Italy) : QLocale::c();
      return toCp1252(tsservers::rigaposizione(c, timeOfDay(in), locale));
    }
    case 1: {  // the MetaStock server's line of an alert
      static const char* const words[] = {"Long", "Short", "Flat"};
      const int w = in.ConsumeIntegralInRange(0, 2);
      static const char* const ends[] = {"LONG", "SHORT", "FLAT"};
      return toCp1252(sources::metaStockPositionLine(
          sources::systemChannel(in.ConsumeIntegralInRange(0, 2)), data, timeOfDay(in),
          QString::fromLatin1(words[w]), QString::fromLatin1(ends[w])));
    }
    case 2: {  // the MetaStock server's manual line, its channel as typed, undated before its
               // first tick
      const auto button = static_cast<sources::ManualPosition>(in.ConsumeIntegralInRange(0, 2));
      const QString dated = in.ConsumeBool() ? data : QString();
      return toCp1252(sources::manualPositionLine(button, channelText(in), dated, timeOfDay(in)));
    }
    case 3: {  // the spreadsheet's line, the cell's text as it stands
      QString cell = in.ConsumeBool()
                         ? QString::number(in.ConsumeIntegralInRange(-30, 30))
                         : typedText(QByteArray::fromStdString(in.ConsumeRandomLengthString(24)));
      cell.remove(u')');
      const sources::ExcelPositionLine excel = sources::excelPositionLine(
          in.ConsumeIntegralInRange(0, 9), cell, QDate(2026, 12, 14),
          QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59)),
          in.ConsumeBool() ? QLocale(QLocale::Italian, QLocale::Italy) : QLocale::c());
      if (!excel.sendable) return {};
      return toCp1252(excel.text);
    }
    case 4: {  // the button panel's code messages, engine texts and free texts
      const auto sender = static_cast<sources::CodeSender>(
          in.ConsumeIntegralInRange(0, static_cast<int>(sources::CodeSender::Invia)));
      if (byForm)
        *byForm = sender != sources::CodeSender::Send && sender != sources::CodeSender::Invia;
      sources::CodeValues values;
      values.servizio = QString::number(in.ConsumeIntegralInRange(1, 50));
      values.segnalealtro = someText(in);
      values.txtSendData = someText(in);
      return toCp1252(sources::messaggiocodice(sender, values, timeOfDay(in)));
    }
    default:
      return "Connessione OK";
  }
}

// What a message moves: its row and the row's direction; none when it moves no row.
std::optional<std::pair<int, double>> moves(const StreamPiece& piece) {
  if (piece.kind != Kind::Message) return std::nullopt;
  const QString text = piece.text();
  const std::optional<int> row = receivers::messageRow(text);
  const std::optional<double> direction = receivers::positionDirection(text);
  if (!row || !direction) return std::nullopt;
  return std::pair{*row, *direction};
}

// What the stream makes of a line that comes whole, after a quiet.
QList<StreamPiece> whole(const QByteArray& line) {
  Feeder f;
  f.arrive(line);
  f.end();
  return f.pieces;
}

// A line as the servers send it, one message by itself: lines whose own text holds the
// beginning of another message are two messages, and so are those that begin in a form and hold
// an end word before their end (a pause right after it cuts them there, as any line ending
// there would be), or that begin with a whole code message; and a text in no form that holds
// a blank and the time of day before what could begin a message (an arrival ending right after
// its first byte cuts it there, as any text ending there would be); a free text typed like a
// line's beginning ("03 A 2026/12/14 ...") awaits the rest of that line.
bool oneMessage(const QByteArray& line) {
  if (line.isEmpty() || !noFormInside(line)) return false;
  if (beginsMessage(line) && !noEndWordBefore(line, line.size())) return false;
  for (qsizetype n = 1; n < line.size(); ++n) {
    const QByteArrayView text = QByteArrayView(line).first(n);
    if (!beginsMessage(text) && endsWithBlankAndTime(text) && beginsMessage(line.sliced(n, 1)))
      return false;
  }
  for (qsizetype n = 13; n < line.size() && n <= 14; ++n)
    if (isCodeMessage(line.first(n))) return false;
  if (!endsWithEndWord(line) && awaitsItsEnd(line)) return false;
  FUZZ_REQUIRE((whole(line) == QList<StreamPiece>{StreamPiece{Kind::Message, line}}),
               "a server's whole line is one message", detail(line));
  return true;
}

// The line cut at `cuts`, each piece an arrival after the quiet the cut's entry gives.
Feeder feedCut(const QByteArray& line, const QList<std::pair<qsizetype, int>>& cuts,
               Feeder f = {}) {
  qsizetype from = 0;
  for (const auto& [cut, quiet] : cuts) {
    f.arrive(line.sliced(from, cut - from));
    from = cut;
    if (quiet > 0) f.quiet(quiet);
  }
  f.arrive(line.sliced(from));
  return f;
}

// A line the servers send, after another that came whole and a quiet: whole, it is one message;
// in pieces a pause apart that none of its rests waits out, it is one message still; cut into
// pieces with any pause between them, it moves no row but its own, to its own position; and the
// whole lines sent after its cut's quiet are read as they are alone.
void serverLines(FuzzedDataProvider& in) {
  const QByteArray before = in.ConsumeBool() ? serverLine(in) : QByteArray();
  const QByteArray line = serverLine(in);
  if (!oneMessage(line)) return;
  const std::optional<std::pair<int, double>> own = moves(whole(line)[0]);

  // Up to two cuts.
  QList<qsizetype> at;
  for (int c = 0; c < 2 && line.size() > 1; ++c)
    if (in.ConsumeBool()) at.append(in.ConsumeIntegralInRange<qsizetype>(1, line.size() - 1));
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());

  // A pause of up to a second at each cut, between two digits of its channel too: no rest of a
  // line waits less, so the line comes whole.
  QList<std::pair<qsizetype, int>> within;
  for (const qsizetype cut : at) within.append({cut, in.ConsumeIntegralInRange(0, 1000)});
  Feeder shortPauses = feedCut(line, within);
  shortPauses.end();
  FUZZ_REQUIRE((shortPauses.pieces == QList<StreamPiece>{StreamPiece{Kind::Message, line}}),
               "a line whose pieces come within a second is one message", detail(line));

  // Any pause at each cut: no row moves but the line's own (and what the line before it moves).
  QList<std::optional<std::pair<int, double>>> allowed{own};
  Feeder f;
  if (!before.isEmpty()) {
    f.arrive(before);
    f.end();
    for (const StreamPiece& p : f.pieces) allowed.append(moves(p));
  }
  QList<std::pair<qsizetype, int>> any;
  for (const qsizetype cut : at) any.append({cut, in.ConsumeBool() ? someQuiet(in) : 0});
  // But a piece of digits alone right after a cut joins nothing once it has waited out its
  // quiet: the rest of the line after it is read by itself, as a whole line after such digits.
  if (!at.isEmpty() && !f.pieces.isEmpty() && f.pieces.back().kind == Kind::Incomplete &&
      leadingDigits(line) >= at[0]) {
    Feeder digits = f;
    digits.arrive(line.first(at[0]));
    const std::optional<int> wait = digits.restWait();
    if (wait && any[0].second >= *wait)
      for (const StreamPiece& p : whole(line.sliced(at[0]))) allowed.append(moves(p));
  }
  f = feedCut(line, any, std::move(f));
  f.end();  // the cut's quiet
  for (const StreamPiece& p : f.pieces) {
    const std::optional<std::pair<int, double>> move = moves(p);
    if (!move) continue;
    FUZZ_REQUIRE(allowed.contains(move),
                 "a line cut anywhere moves no row but its own, to its own position",
                 detail(line) + u'|' + detail(p.bytes));
  }

  // Whole lines after the cut's quiet, each after a quiet of its own. After a line cut once
  // (its head, then its tail however late) each is read as it is alone, so each moves its own
  // row once; after one in more pieces, a piece that does not complete it may be left as the
  // digits of a channel cut short, which the next line could complete: that line moves no row
  // but its own.
  for (int n = in.ConsumeIntegralInRange(1, 2); n > 0; --n) {
    const QByteArray next = serverLine(in);
    if (!oneMessage(next)) continue;
    const qsizetype from = f.pieces.size();
    f.arrive(next);
    f.quiet(in.ConsumeBool() ? kStreamCutMs : kStreamTextMs);
    f.end();
    const QList<StreamPiece> alone = whole(next);
    if (at.size() <= 1) {
      FUZZ_REQUIRE(f.pieces.sliced(from) == alone,
                   "each whole line sent after a line cut once is read as it is alone",
                   detail(line) + u'|' + detail(next));
      continue;
    }
    for (const StreamPiece& p : f.pieces.sliced(from)) {
      const std::optional<std::pair<int, double>> move = moves(p);
      FUZZ_REQUIRE(!move || move == moves(alone[0]),
                   "a whole line after a cut one moves no row but its own",
                   detail(line) + u'|' + detail(next));
    }
  }
}

// The stream's first digits, then after a pause a line: they are a message's beginning, so
// within a cut's wait they join the line's channel where the two make a channel of up to three
// digits, as they would have come together; later, they are a channel cut short, and neither
// moves a row; where the two make no channel, the line is read as it is alone.
void digitsThenLine(FuzzedDataProvider& in) {
  const int count = in.ConsumeIntegralInRange(1, 3);
  QByteArray digits;
  for (int d = 0; d < count; ++d) digits.append(char('0' + in.ConsumeIntegralInRange(0, 9)));
  const int quiet = someQuiet(in);
  const QByteArray line = serverLine(in);
  if (!beginsWithLineHead(line) || !oneMessage(line)) return;
  Feeder f;
  f.arrive(digits);
  f.quiet(quiet);
  f.arrive(line);
  f.end();
  if (quiet < kStreamQuietMs) {
    FUZZ_REQUIRE(f.pieces == whole(digits + line),
                 "digits and a line a moment apart are read as they came together",
                 detail(digits + line));
    return;
  }
  const qsizetype channel = leadingDigits(line);
  QByteArray told;
  for (const StreamPiece& p : f.pieces) told += p.bytes;
  FUZZ_REQUIRE(told == digits + line, "every byte is handed on", detail(digits + line));
  // One channel of up to three digits, at the message's beginning.
  if (digits.size() + channel <= 3 && quiet < kStreamCutMs) {
    FUZZ_REQUIRE(f.pieces == whole(digits + line),
                 "a message's first digits join the rest of its head within a cut's wait",
                 detail(digits) + u'|' + detail(line));
  } else if (digits.size() + channel <= 3) {
    for (const StreamPiece& p : f.pieces)
      FUZZ_REQUIRE(p.kind == Kind::Incomplete,
                   "a channel cut short past its wait and a line whose channel it could begin "
                   "are told, never executed",
                   detail(digits) + u'|' + detail(line));
  } else {
    FUZZ_REQUIRE(f.pieces == QList<StreamPiece>({{Kind::Incomplete, digits}}) + whole(line),
                 "a line after digits that cannot begin its channel is read as it is alone",
                 detail(digits) + u'|' + detail(line));
  }
}

// A whole line, then in the same arrival any prefix of the next line, its rest after any pause:
// the whole line is handed on at once as a message (a line whole by its form whatever follows
// it, a text of the button panel where what follows begins a message); the prefix waits for
// its rest as long as any cut when the next line begins in a form; the next line is one
// message of its own, moving its own row once, when its rest comes within that wait; later,
// no row moves but the two lines' own.
void lineThenPrefix(FuzzedDataProvider& in) {
  bool firstByForm = false;
  bool nextByForm = false;
  const QByteArray first = serverLine(in, &firstByForm);
  const QByteArray next = serverLine(in, &nextByForm);
  if (!oneMessage(first) || !oneMessage(next)) return;
  const QByteArray prefix = next.first(in.ConsumeIntegralInRange<qsizetype>(0, next.size() - 1));
  if (!firstByForm && !(beginsMessage(prefix) && !prefix.isEmpty())) return;
  FUZZ_REQUIRE(!firstByForm || endsByItsForm(first), "a line the servers send is whole by its form",
               detail(first));
  Feeder f;
  f.arrive(first + prefix);
  FUZZ_REQUIRE((f.pieces == QList<StreamPiece>{StreamPiece{Kind::Message, first}}),
               "a whole line is handed on at once, whatever follows it in its arrival",
               detail(first) + u'|' + detail(prefix));
  const std::optional<int> wait = f.restWait();
  if (nextByForm && !prefix.isEmpty())
    FUZZ_REQUIRE(wait == kStreamCutMs, "a line's first piece waits as long as any cut",
                 detail(prefix));
  const int pause = in.ConsumeBool() ? someQuiet(in) : in.ConsumeIntegralInRange(0, kStreamCutMs);
  if (pause > 0) f.quiet(pause);
  f.arrive(next.sliced(prefix.size()));
  f.end();
  const QList<StreamPiece> rest = f.pieces.sliced(1);
  if (!wait || pause < *wait) {
    FUZZ_REQUIRE(rest == whole(next), "the next line comes whole when its rest comes in time",
                 detail(prefix) + u'|' + detail(next.sliced(prefix.size())));
    return;
  }
  const std::optional<std::pair<int, double>> own = moves(whole(next)[0]);
  for (const StreamPiece& p : rest) {
    const std::optional<std::pair<int, double>> move = moves(p);
    FUZZ_REQUIRE(!move || move == own, "a line cut past its wait moves no row but its own",
                 detail(prefix) + u'|' + detail(p.bytes));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  anyStream(in);
  FuzzedDataProvider lines(data, size);
  serverLines(lines);
  FuzzedDataProvider digits(data, size);
  digitsThenLine(digits);
  FuzzedDataProvider joined(data, size);
  lineThenPrefix(joined);
  return 0;
}
