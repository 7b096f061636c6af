// A signal server's byte stream, in arrivals of any size with quiet times between some, short
// or long: the pieces come in stream order and, with what is still held, make up the stream
// exactly; a message that begins in a form of its own ends at its first end word that ends its
// arrival or is followed in it by the beginning of a message, or right where the next message
// begins in a form of its own (a position line's head, a code message), and no such form begins
// inside one; a text that begins in no form ends only at a quiet or where the next message
// begins; a rest handed on at a quiet holds no end word that ends it, and at a short quiet does
// not await its end; nothing beyond 4 KB is held or handed on as a message; dropped bytes come
// as one run that an overflow begins and that ends at an end word, where the next message
// begins, or at a quiet; a rest is a message only when it is whole as servers send a message
// without an end word (the button panel's texts, ending with a blank and the time of day, and
// the spreadsheet's line of a whole position other than 1, -1 and 0), and the piece after a rest
// cut short that begins in no form is its tail, incomplete; and where the bytes were cut into
// arrivals changes nothing but where an end word ends a message. Every line the servers send
// (TradeStation's and the MetaStock server's position lines, the MetaStock manual lines, the
// spreadsheet's lines, the button panel's code messages, engine texts and free texts, the
// greeting) is one message when it comes whole, and cut anywhere into up to three pieces, with
// any pause between them, moves no row but its own, to its own position.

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
using receivers::FormMatch;
using receivers::kMessageEndWords;
using receivers::kMostHeldBytes;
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

// No form of a message's beginning begins past the first byte.
bool noFormInside(QByteArrayView bytes) {
  for (qsizetype k = 1; k < bytes.size(); ++k)
    if (formStartsAt(bytes, k)) return false;
  return true;
}

// How the button panel's texts end: a blank and the time of day.
bool endsWithBlankAndTime(const QByteArray& bytes) {
  static const QRegularExpression time(QStringLiteral(" [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2}$"));
  return time.match(QString::fromLatin1(bytes)).hasMatch();
}

// A rest without an end word that servers send whole.
bool wholeRest(const QByteArray& bytes) {
  return (!awaitsItsEnd(bytes) && endsWithBlankAndTime(bytes)) ||
         receivers::isWholeNumberLine(fromCp1252(bytes));
}

QString detail(const QByteArray& bytes) { return shown(QString::fromLatin1(bytes)); }

enum class Quiet { None, Short, Long };

struct Segment {
  QList<QByteArray> arrivals;
  Quiet after = Quiet::None;  // the quiet that ends it; none for the last
};

struct Run {
  QList<StreamPiece> pieces;
  QList<Quiet> atQuiet;  // per piece: handed on at a quiet, and which
  QByteArray held;
};

// Feeds the segments, each followed by its quiet: a short one hands on what is held unless it
// awaits its end, a long one whatever is held. A last long quiet ends the stream, unless
// `keepHeld`: what is held then is left in `held`.
Run feedSegments(const QList<Segment>& segments, bool keepHeld = true) {
  SignalStream stream;
  Run run;
  for (const Segment& segment : segments) {
    for (const QByteArray& arrival : segment.arrivals) {
      for (StreamPiece& p : stream.feed(arrival)) {
        run.pieces.append(std::move(p));
        run.atQuiet.append(Quiet::None);
      }
      FUZZ_REQUIRE(stream.held() <= kMostHeldBytes, "nothing beyond the bound is held",
                   QString::number(stream.held()));
    }
    if (segment.after == Quiet::None) continue;
    if (segment.after == Quiet::Short && stream.awaitsEnd()) continue;
    if (std::optional<StreamPiece> rest = stream.quiet()) {
      run.pieces.append(std::move(*rest));
      run.atQuiet.append(segment.after);
    }
    FUZZ_REQUIRE(stream.held() == 0, "a quiet that ends a rest hands on all that is held");
  }
  std::optional<StreamPiece> rest = stream.quiet();
  if (!rest) return run;
  if (keepHeld) {
    run.held = rest->bytes;
  } else {
    run.pieces.append(std::move(*rest));
    run.atQuiet.append(Quiet::Long);
  }
  return run;
}

// The stream's bytes and where each arrival ends.
struct Stream {
  QByteArray bytes;
  QList<qsizetype> arrivalEnds;  // ascending

  // The end of the arrival that holds byte `at`.
  qsizetype arrivalEnd(qsizetype at) const {
    return *std::upper_bound(arrivalEnds.begin(), arrivalEnds.end(), at);
  }
  // The message that began at `start` (or a run being dropped) ends at an end word that ends
  // at `end`: one ends there, and it ends its arrival or what follows it in the arrival begins
  // a message; a message that began in no form of its own is not ended by one.
  bool endWordEndsAt(qsizetype start, qsizetype end, bool dropping) const {
    if (end <= start || !endsWithEndWord(QByteArrayView(bytes).first(end))) return false;
    if (!dropping && !beginsMessage(QByteArrayView(bytes).sliced(start, end - start))) return false;
    const QByteArrayView following = QByteArrayView(bytes).sliced(end, arrivalEnd(end - 1) - end);
    return following.isEmpty() || beginsMessage(following);
  }
  // No end word ends the message that began at `start` within (start, upTo].
  bool noEndBefore(qsizetype start, qsizetype upTo, bool dropping) const {
    for (qsizetype n = start + 1; n <= upTo; ++n)
      if (endWordEndsAt(start, n, dropping)) return false;
    return true;
  }
};

// The general properties, over any bytes in any arrivals and quiets.
void anyStream(FuzzedDataProvider& in) {
  QList<Segment> segments(1);
  Stream stream;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      segments.back().after = in.ConsumeBool() ? Quiet::Short : Quiet::Long;
      segments.append(Segment());
    }
    // Mostly short arrivals, now and then one long enough to pass the bound.
    const size_t most = in.ConsumeBool() ? 64 : 9000;
    const QByteArray arrival = QByteArray::fromStdString(in.ConsumeRandomLengthString(most));
    if (arrival.isEmpty()) continue;
    segments.back().arrivals.append(arrival);
    stream.bytes += arrival;
    stream.arrivalEnds.append(stream.bytes.size());
  }

  const Run run = feedSegments(segments);
  qsizetype at = 0;  // where the next piece begins
  bool inDroppedRun = false;
  bool afterCut = false;   // the last piece was a rest cut short, or dropped bytes
  bool cutInForm = false;  // that rest was a form cut short
  for (qsizetype i = 0; i < run.pieces.size(); ++i) {
    const StreamPiece& p = run.pieces[i];
    const Quiet quiet = run.atQuiet[i];
    FUZZ_REQUIRE(!p.bytes.isEmpty(), "no piece is empty");
    FUZZ_REQUIRE(p.text().size() == p.bytes.size(), "each byte is one character", detail(p.bytes));
    FUZZ_REQUIRE(stream.bytes.sliced(at).startsWith(p.bytes), "the pieces come in stream order",
                 detail(p.bytes));
    const qsizetype start = at;
    at += p.bytes.size();
    const QByteArrayView after = QByteArrayView(stream.bytes).sliced(at);
    const bool dropping = p.kind == Kind::Dropped;
    // How the piece ended: its end word, the next message's beginning, a quiet.
    const bool byEndWord = quiet == Quiet::None && stream.endWordEndsAt(start, at, dropping);
    if (quiet == Quiet::None && !byEndWord && p.kind != Kind::Overflow)
      FUZZ_REQUIRE(beginsWithForm(after), "a piece without its end word ends where the next begins",
                   detail(p.bytes));
    switch (p.kind) {
      case Kind::Incomplete:
      case Kind::Message: {
        FUZZ_REQUIRE(!inDroppedRun, "a dropped run is not followed by a message before it ends");
        FUZZ_REQUIRE(p.bytes.size() <= kMostHeldBytes, "no message is beyond the bound",
                     QString::number(p.bytes.size()));
        FUZZ_REQUIRE(noFormInside(p.bytes), "no message holds the beginning of another",
                     detail(p.bytes));
        FUZZ_REQUIRE(stream.noEndBefore(start, byEndWord ? at - 1 : at, false),
                     "a message ends at the first end word that ends it", detail(p.bytes));
        if (quiet == Quiet::Short)
          FUZZ_REQUIRE(!awaitsItsEnd(p.bytes),
                       "a rest that awaits its end is not handed on at a short quiet",
                       detail(p.bytes));
        const bool tail = afterCut && (cutInForm || !beginsMessage(p.bytes));
        const Kind kind =
            tail || !(byEndWord || wholeRest(p.bytes)) ? Kind::Incomplete : Kind::Message;
        FUZZ_REQUIRE(p.kind == kind,
                     kind == Kind::Message
                         ? "a message ended by its end word, or a whole rest, is a message"
                         : "a rest cut short, or the tail after one, is incomplete",
                     detail(p.bytes));
        afterCut = p.kind == Kind::Incomplete && !tail;
        cutInForm = afterCut && receivers::formCutShort(p.bytes);
        inDroppedRun = false;
        break;
      }
      case Kind::Overflow:
      case Kind::Dropped:
        FUZZ_REQUIRE(inDroppedRun == (p.kind == Kind::Dropped),
                     "an overflow begins a dropped run, and dropped bytes follow one");
        if (p.kind == Kind::Overflow)
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1),
                       "an overflow holds no end word", detail(p.bytes));
        // The run goes on unless this piece ended it: a quiet, an end word, or the next
        // message's beginning.
        inDroppedRun = p.kind == Kind::Overflow ||
                       (quiet == Quiet::None && !byEndWord && !beginsWithForm(after));
        afterCut = true;
        cutInForm = false;
        break;
    }
  }
  FUZZ_REQUIRE(stream.bytes.first(at) + run.held == stream.bytes,
               "the pieces and what is held make up the stream");

  // The same bytes in one arrival per segment: the same pieces, unless an arrival of the first
  // cut ended at an end word or within the reach of the forms after one (where the stream
  // decides whether the end word ends a message).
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
        if (endsWithEndWord(QByteArrayView(stream.bytes).first(e))) nearEndWord = true;
    }
    segmentEnd += bytes.size();
    whole.append(Segment{QList<QByteArray>{bytes}, segment.after});
  }
  if (nearEndWord) return;
  const Run again = feedSegments(whole);
  FUZZ_REQUIRE(again.pieces == run.pieces && again.atQuiet == run.atQuiet && again.held == run.held,
               "how the bytes are cut into arrivals away from end words changes nothing");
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

// One line as a server writes it.
QByteArray serverLine(FuzzedDataProvider& in) {
  const QString data = QStringLiteral("2026/12/14");
  switch (in.ConsumeIntegralInRange(0, 5)) {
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
    case 2: {  // the MetaStock server's manual line, its channel as typed
      const auto button = static_cast<sources::ManualPosition>(in.ConsumeIntegralInRange(0, 2));
      return toCp1252(sources::manualPositionLine(button, channelText(in), data, timeOfDay(in)));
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
  return feedSegments({Segment{{line}, Quiet::Long}}, false).pieces;
}

// A line the servers send, after another that came whole and a quiet: whole, it is one message;
// cut into pieces with any pause between them, it moves no row but its own, to its own position.
void serverLines(FuzzedDataProvider& in) {
  const QByteArray before = in.ConsumeBool() ? serverLine(in) : QByteArray();
  const QByteArray line = serverLine(in);
  if (line.isEmpty()) return;
  // A line whose own text holds the beginning of another message is two messages; one that
  // begins in a form and holds an end word before its end is cut there by a pause that falls
  // right after it, as any line ending there would be.
  const bool begunInForm = beginsMessage(line);
  if (!noFormInside(line) || (begunInForm && !noEndWordBefore(line, line.size()))) return;
  // A free text typed like a line's beginning ("03 A 2026/12/14 ...") awaits the rest of that
  // line: it is no whole line of any server.
  if (!endsWithEndWord(line) && awaitsItsEnd(line)) return;

  const QList<StreamPiece> alone = whole(line);
  FUZZ_REQUIRE((alone == QList<StreamPiece>{StreamPiece{Kind::Message, line}}),
               "a server's whole line is one message", detail(line));
  // The moves allowed: the line's own, and what the line before it moves whole.
  QList<std::optional<std::pair<int, double>>> allowed{moves(alone[0])};
  QList<Segment> segments;
  if (!before.isEmpty()) {
    segments.append(Segment{{before}, Quiet::Long});
    for (const StreamPiece& p : whole(before)) allowed.append(moves(p));
  }

  // Up to two cuts, each followed by no pause (another arrival), a short or a long one.
  QList<qsizetype> cuts;
  for (int c = 0; c < 2 && line.size() > 1; ++c)
    if (in.ConsumeBool()) cuts.append(in.ConsumeIntegralInRange<qsizetype>(1, line.size() - 1));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  qsizetype from = 0;
  segments.append(Segment());
  for (const qsizetype cut : cuts) {
    segments.back().arrivals.append(line.sliced(from, cut - from));
    from = cut;
    const int pause = in.ConsumeIntegralInRange(0, 2);
    if (pause == 0) continue;
    segments.back().after = pause == 1 ? Quiet::Short : Quiet::Long;
    segments.append(Segment());
  }
  segments.back().arrivals.append(line.sliced(from));

  const Run run = feedSegments(segments, false);
  for (const StreamPiece& p : run.pieces) {
    const std::optional<std::pair<int, double>> move = moves(p);
    if (!move) continue;
    FUZZ_REQUIRE(allowed.contains(move),
                 "a line cut anywhere moves no row but its own, to its own position",
                 detail(line) + u'|' + detail(p.bytes));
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
  return 0;
}
