// A signal server's byte stream, in arrivals of any size with quiet times between some: the
// pieces come in stream order and, with what is still held, make up the stream exactly; a
// message ends at its first end word (a rest handed on at a quiet has none); nothing beyond
// 4 KB is held or handed on as a message; dropped bytes come as one run that an overflow
// begins; a rest that would move a row is a message only as a whole line of the kind sent
// without an end word, else it is incomplete; and how the bytes were cut into arrivals changes
// nothing. Position lines as the servers write them, cut anywhere before their end, never give
// a message that moves a row; the spreadsheet server's whole lines do, by their position.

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

using receivers::kMessageEndWords;
using receivers::kMostHeldBytes;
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

QString detail(const QByteArray& bytes) { return shown(QString::fromLatin1(bytes)); }

struct Run {
  QList<StreamPiece> pieces;
  QList<bool> atQuiet;  // per piece: handed on at a quiet
  QByteArray held;
};

// Feeds the segments (each a list of arrivals), a quiet after each segment but the last.
Run feedSegments(const QList<QList<QByteArray>>& segments) {
  SignalStream stream;
  Run run;
  for (qsizetype s = 0; s < segments.size(); ++s) {
    for (const QByteArray& arrival : segments[s]) {
      for (StreamPiece& p : stream.feed(arrival)) {
        run.pieces.append(std::move(p));
        run.atQuiet.append(false);
      }
      FUZZ_REQUIRE(stream.held() <= kMostHeldBytes, "nothing beyond the bound is held",
                   QString::number(stream.held()));
    }
    if (s + 1 < segments.size()) {
      if (std::optional<StreamPiece> rest = stream.quiet()) {
        run.pieces.append(std::move(*rest));
        run.atQuiet.append(true);
      }
      FUZZ_REQUIRE(stream.held() == 0, "a quiet hands on all that is held");
    }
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
  if (!excel.sendable || std::abs(excel.position) <= 1 || fromCp1252(bytes) != excel.text ||
      !noEndWordBefore(bytes, bytes.size() + 1))
    return;
  const std::optional<StreamPiece> whole = restOf(bytes);
  FUZZ_REQUIRE(whole && whole->kind == Kind::Message &&
                   receivers::positionDirection(whole->text()) == excel.position,
               "a whole spreadsheet line is a message of its position", detail(bytes));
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
  QList<QList<QByteArray>> segments(1);
  QByteArray stream;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) segments.append(QList<QByteArray>());
    // Mostly short arrivals, now and then one long enough to pass the bound.
    const size_t most = in.ConsumeBool() ? 64 : 9000;
    const QByteArray arrival = QByteArray::fromStdString(in.ConsumeRandomLengthString(most));
    segments.back().append(arrival);
    stream += arrival;
  }

  const Run run = feedSegments(segments);
  QByteArray joined;
  bool inDroppedRun = false;
  for (qsizetype i = 0; i < run.pieces.size(); ++i) {
    const StreamPiece& p = run.pieces[i];
    joined += p.bytes;
    FUZZ_REQUIRE(!p.bytes.isEmpty(), "no piece is empty");
    FUZZ_REQUIRE(p.text().size() == p.bytes.size(), "each byte is one character", detail(p.bytes));
    switch (p.kind) {
      case Kind::Incomplete:
        FUZZ_REQUIRE(run.atQuiet[i], "only a quiet cuts a rest short", detail(p.bytes));
        FUZZ_REQUIRE(receivers::positionDirection(p.text()).has_value() &&
                         !receivers::isWholeNumberLine(p.text()),
                     "an incomplete rest is one that would move a row and is no whole line",
                     detail(p.bytes));
        [[fallthrough]];
      case Kind::Message:
        FUZZ_REQUIRE(p.bytes.size() <= kMostHeldBytes, "no message is beyond the bound",
                     QString::number(p.bytes.size()));
        if (run.atQuiet[i]) {
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1),
                       "a rest handed on at a quiet holds no end word", detail(p.bytes));
          if (p.kind == Kind::Message)
            FUZZ_REQUIRE(!receivers::positionDirection(p.text()) ||
                             receivers::isWholeNumberLine(p.text()),
                         "a rest that moves a row is a whole line", detail(p.bytes));
        } else {
          FUZZ_REQUIRE(endsWithEndWord(p.bytes) && noEndWordBefore(p.bytes, p.bytes.size()),
                       "a message ends at its first end word", detail(p.bytes));
        }
        inDroppedRun = false;
        break;
      case Kind::Overflow:
        FUZZ_REQUIRE(!inDroppedRun, "an overflow begins a dropped run");
        FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1), "an overflow holds no end word",
                     detail(p.bytes));
        inDroppedRun = !run.atQuiet[i] && !endsWithEndWord(p.bytes);
        break;
      case Kind::Dropped:
        FUZZ_REQUIRE(inDroppedRun, "dropped bytes follow an overflow in the same run");
        inDroppedRun = !run.atQuiet[i] && !endsWithEndWord(p.bytes);
        break;
    }
  }
  FUZZ_REQUIRE(joined + run.held == stream, "the pieces and what is held make up the stream");

  // The same bytes in one arrival per segment: the same pieces.
  QList<QList<QByteArray>> whole;
  for (const QList<QByteArray>& segment : segments) {
    QByteArray bytes;
    for (const QByteArray& a : segment) bytes += a;
    whole.append(QList<QByteArray>{bytes});
  }
  const Run again = feedSegments(whole);
  FUZZ_REQUIRE(again.pieces == run.pieces && again.held == run.held,
               "how the bytes are cut into arrivals changes nothing");

  FuzzedDataProvider lines(data, size);
  cutLines(lines);
  return 0;
}
