// A signal server's byte stream, in arrivals of any size with quiet times between some: the
// pieces come in stream order and, with what is still held, make up the stream exactly; a
// message ends at its first end word (a rest handed on at a quiet has none); nothing beyond
// 4 KB is held or handed on as a message; dropped bytes come as one run that an overflow
// begins; and how the bytes were cut into arrivals changes nothing.

#include <algorithm>
#include <iterator>

#include "fuzzing.h"
#include "receivers/signalstream.h"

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
      case Kind::Message:
        FUZZ_REQUIRE(p.bytes.size() <= kMostHeldBytes, "no message is beyond the bound",
                     QString::number(p.bytes.size()));
        if (run.atQuiet[i]) {
          FUZZ_REQUIRE(noEndWordBefore(p.bytes, p.bytes.size() + 1),
                       "a rest handed on at a quiet holds no end word", detail(p.bytes));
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
  return 0;
}
