// A signal server's byte stream, in arrivals of any size with quiet times between some, short
// or long: the pieces come in stream order and, with what is still held, make up the stream
// exactly; a message ends at its first end word or right where the next message begins in a
// form of its own (a position line's head, a code message), and no such form begins inside
// one; a rest handed on at a quiet has no end word, and at a short quiet does not await its
// end; nothing beyond 4 KB is held or handed on as a message; dropped bytes come as one run
// that an overflow begins and that ends at an end word, where the next message begins, or at
// a quiet; a rest without an end word that would move a row is a message only as a whole line
// of the kind sent without an end word, else it is incomplete; and how the bytes were cut into
// arrivals changes nothing. Position lines as the servers write them, cut anywhere before
// their end, never give a message that moves a row; the spreadsheet server's whole lines do,
// by their position.

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QDate>
#include <QLocale>
#include <QTime>

#include "common/cp1252.h"
#include "fuzzing.h"
#include "receivers/positions.h"
#include "receivers/signalstream.h"
#include "sources/excelline.h"

namespace vendolin::fuzz {
namespace {

using receivers::awaitsItsEnd;
using receivers::FormMatch;
using receivers::kMessageEndWords;
using receivers::kMostHeldBytes;
using receivers::matchCodeMessage;
using receivers::matchPositionHead;
using receivers::SignalStream;
using receivers::StreamPiece;
using Kind = StreamPiece::Kind;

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

// The bytes begin with a whole form of a message's beginning.
bool beginsWithForm(QByteArrayView bytes) {
  return matchPositionHead(bytes) == FormMatch::Whole ||
         matchCodeMessage(bytes) == FormMatch::Whole;
}

// No form of a message's beginning begins past the first byte.
bool noFormInside(QByteArrayView bytes) {
  for (qsizetype k = 1; k < bytes.size(); ++k)
    if (beginsWithForm(bytes.sliced(k))) return false;
  return true;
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
// awaits its end, a long one whatever is held.
Run feedSegments(const QList<Segment>& segments) {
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
  // What is still held, taken by a last quiet.
  if (std::optional<StreamPiece> rest = stream.quiet()) run.held = rest->bytes;
  return run;
}

// The rest a quiet hands on after `bytes` alone.
std::optional<StreamPiece> restOf(const QByteArray& bytes) {
  SignalStream stream;
  const QList<StreamPiece> pieces = stream.feed(bytes);
  FUZZ_REQUIRE(pieces.isEmpty(), "a line without its end word completes no message",
               detail(bytes));
  return stream.quiet();
}

bool movesARow(const StreamPiece& piece) {
  return piece.kind == Kind::Message && receivers::positionDirection(piece.text()).has_value();
}

// The TradeStation and MetaStock servers' position line, cut anywhere before its end word is
// whole; and the spreadsheet server's line, whole and cut.
void cutLines(FuzzedDataProvider& in) {
  static const char* const words[] = {"LONG", "SHORT", "FLAT"};
  const int position = in.ConsumeIntegralInRange(-999, 999);
  const QByteArray line =
      QStringLiteral("%1 A 2026/12/14 %2.%3.%4   Posizione attuale    (%5)   %6 %7")
          .arg(in.ConsumeIntegralInRange(0, 99), 2, 10, QChar(u'0'))
          .arg(in.ConsumeIntegralInRange(0, 23))
          .arg(in.ConsumeIntegralInRange(0, 59), 2, 10, QChar(u'0'))
          .arg(in.ConsumeIntegralInRange(0, 59), 2, 10, QChar(u'0'))
          .arg(in.ConsumeIntegralInRange(0, 99999))
          .arg(position)
          .arg(QString::fromLatin1(words[in.ConsumeIntegralInRange(0, 2)]))
          .toLatin1();
  const qsizetype cut = in.ConsumeIntegralInRange<qsizetype>(1, line.size() - 1);
  if (const std::optional<StreamPiece> rest = restOf(line.first(cut)))
    FUZZ_REQUIRE(!movesARow(*rest), "a position line cut short moves no row",
                 detail(rest->bytes));

  // The spreadsheet server's line of a whole position with no end word.
  QString cell = typedText(in.ConsumeRandomLengthString(24));
  cell.remove(u')');
  const sources::ExcelPositionLine excel = sources::excelPositionLine(
      in.ConsumeIntegralInRange(0, 9), cell, QDate(2026, 12, 14),
      QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59)),
      in.ConsumeBool() ? QLocale(QLocale::Italian, QLocale::Italy) : QLocale::c());
  const QByteArray bytes = toCp1252(excel.text);
  // A cell whose text holds the beginning of another message splits the line there.
  if (!excel.sendable || fromCp1252(bytes) != excel.text ||
      !noEndWordBefore(bytes, bytes.size()) || !noFormInside(bytes))
    return;
  // 1, -1 and 0 end with their end word; any other position is whole without one.
  if (std::abs(excel.position) > 1) {
    FUZZ_REQUIRE(noEndWordBefore(bytes, bytes.size() + 1), "only 1, -1 and 0 end with an end word",
                 detail(bytes));
    const std::optional<StreamPiece> whole = restOf(bytes);
    FUZZ_REQUIRE(whole && whole->kind == Kind::Message &&
                     receivers::positionDirection(whole->text()) == excel.position,
                 "a whole spreadsheet line is a message of its position", detail(bytes));
  }
  const qsizetype spreadsheetCut = in.ConsumeIntegralInRange<qsizetype>(1, bytes.size() - 1);
  if (const std::optional<StreamPiece> rest = restOf(bytes.first(spreadsheetCut)))
    FUZZ_REQUIRE(!movesARow(*rest), "a spreadsheet line cut short moves no row",
                 detail(rest->bytes));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  QList<Segment> segments(1);
  QByteArray stream;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      segments.back().after = in.ConsumeBool() ? Quiet::Short : Quiet::Long;
      segments.append(Segment());
    }
    // Mostly short arrivals, now and then one long enough to pass the bound.
    const size_t most = in.ConsumeBool() ? 64 : 9000;
    const QByteArray arrival = QByteArray::fromStdString(in.ConsumeRandomLengthString(most));
    segments.back().arrivals.append(arrival);
    stream += arrival;
  }

  const Run run = feedSegments(segments);
  QByteArray joined;
  bool inDroppedRun = false;
  for (qsizetype i = 0; i < run.pieces.size(); ++i) {
    const StreamPiece& p = run.pieces[i];
    const Quiet quiet = run.atQuiet[i];
    FUZZ_REQUIRE(!p.bytes.isEmpty(), "no piece is empty");
    FUZZ_REQUIRE(p.text().size() == p.bytes.size(), "each byte is one character", detail(p.bytes));
    FUZZ_REQUIRE(stream.sliced(joined.size()).startsWith(p.bytes),
                 "the pieces come in stream order", detail(p.bytes));
    joined += p.bytes;
    const QByteArrayView after = QByteArrayView(stream).sliced(joined.size());
    switch (p.kind) {
      case Kind::Incomplete:
        FUZZ_REQUIRE(!endsWithEndWord(p.bytes), "only a rest without an end word is cut short",
                     detail(p.bytes));
        FUZZ_REQUIRE(vendolin::receivers::positionDirection(p.text()).has_value() &&
                         !vendolin::receivers::isWholeNumberLine(p.text()),
                     "an incomplete rest is one that would move a row and is no whole line",
                     detail(p.bytes));
        [[fallthrough]];
      case Kind::Message:
        FUZZ_REQUIRE(!inDroppedRun, "a dropped run is not followed by a message before it ends");
        FUZZ_REQUIRE(p.bytes.size() <= kMostHeldBytes, "no message is beyond the bound",
                     QString::number(p.bytes.size()));
        FUZZ_REQUIRE(noFormInside(p.bytes), "no message holds the beginning of another",
                     detail(p.bytes));
        if (quiet != Quiet::None) {
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1),
                       "a rest handed on at a quiet holds no end word", detail(p.bytes));
          FUZZ_REQUIRE(quiet == Quiet::Long || !awaitsItsEnd(p.bytes),
                       "a rest that awaits its end is not handed on at a short quiet",
                       detail(p.bytes));
        } else if (endsWithEndWord(p.bytes)) {
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size()),
                       "a message ends at its first end word", detail(p.bytes));
        } else {
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1) && beginsWithForm(after),
                       "a message without an end word ends where the next one begins",
                       detail(p.bytes));
        }
        if (p.kind == Kind::Message && !endsWithEndWord(p.bytes))
          FUZZ_REQUIRE(!vendolin::receivers::positionDirection(p.text()) ||
                           vendolin::receivers::isWholeNumberLine(p.text()),
                       "a rest that moves a row is a whole line", detail(p.bytes));
        break;
      case Kind::Overflow:
      case Kind::Dropped:
        FUZZ_REQUIRE(inDroppedRun == (p.kind == Kind::Dropped),
                     "an overflow begins a dropped run, and dropped bytes follow one");
        if (p.kind == Kind::Overflow)
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1),
                       "an overflow holds no end word", detail(p.bytes));
        // The run goes on unless this piece ended it: a quiet, an end word, or the next
        // message's beginning.
        inDroppedRun = quiet == Quiet::None && !endsWithEndWord(p.bytes) && !beginsWithForm(after);
        continue;
    }
    inDroppedRun = false;
  }
  FUZZ_REQUIRE(joined + run.held == stream, "the pieces and what is held make up the stream");

  // The same bytes in one arrival per segment: the same pieces.
  QList<Segment> whole;
  for (const Segment& segment : segments) {
    QByteArray bytes;
    for (const QByteArray& a : segment.arrivals) bytes += a;
    whole.append(Segment{QList<QByteArray>{bytes}, segment.after});
  }
  const Run again = feedSegments(whole);
  FUZZ_REQUIRE(again.pieces == run.pieces && again.atQuiet == run.atQuiet && again.held == run.held,
               "how the bytes are cut into arrivals changes nothing");

  FuzzedDataProvider lines(data, size);
  cutLines(lines);
  return 0;
}
