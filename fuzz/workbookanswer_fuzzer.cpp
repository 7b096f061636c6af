// The kept workbook reader's answers, as the program takes them from whatever the reader
// writes: a stream is taken only from one whole answer with nothing after it, never beyond the
// limits; every beginning of a whole answer waits for more; an answer written of any bytes
// reads back as those bytes; a request is the path's length and the path.

#include "fuzzing.h"
#include "platform/workbookddestream.h"

namespace vendolin::fuzz {
namespace {

using Kind = WorkbookAnswer::Kind;

void anyBytes(const QByteArray& bytes) {
  const WorkbookAnswer got = parseWorkbookAnswer(bytes);
  if (got.kind == Kind::Read) {
    FUZZ_REQUIRE(got.stream.size() <= kWorkbookStreamBytes, "a stream within the limits");
    FUZZ_REQUIRE(workbookAnswer(got.stream.toByteArray()) == bytes,
                 "a stream is taken from one whole answer with nothing after it");
    for (qsizetype n = 0; n < bytes.size(); n += 1 + n / 8)
      FUZZ_REQUIRE(parseWorkbookAnswer(bytes.first(n)).kind == Kind::Incomplete,
                   "a beginning of a whole answer waits for the rest");
  }
  if (got.kind == Kind::Failed)
    FUZZ_REQUIRE(bytes == workbookAnswer(std::nullopt), "a failure is its line alone");
}

void roundTrip(const QByteArray& stream) {
  const QByteArray answer = workbookAnswer(stream);
  const WorkbookAnswer got = parseWorkbookAnswer(answer);
  FUZZ_REQUIRE(got.kind == Kind::Read && got.stream == stream,
               "an answer reads back as the stream it carries");
  FUZZ_REQUIRE(parseWorkbookAnswer(answer + 'x').kind == Kind::Malformed,
               "bytes after a whole answer are no answer");
  const QByteArray request = workbookRequest(stream);
  FUZZ_REQUIRE(request == QByteArray::number(stream.size()) + '\n' + stream,
               "a request is the path's length, a line end and the path");
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  anyBytes(bytes);
  roundTrip(bytes);
  return 0;
}
