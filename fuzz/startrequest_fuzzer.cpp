// The lines a later start of the program exchanges with the program running on its data root:
// whatever bytes a line holds, a request read names the login or one window whose name is
// letters, digits and "_" only, at most kMaxStartWindowName of them, and is written back as the
// very line it was read from; an answer likewise.

#include "fuzzing.h"
#include "platform/startrequest.h"

namespace vendolin::fuzz {
namespace {

QString detailOf(const QByteArray& line) { return shown(QString::fromLatin1(line)); }

void requestHolds(const StartRequest& r, const QByteArray& line) {
  if (r.login) {
    FUZZ_REQUIRE(r.window.isEmpty(), "the login request names no window", detailOf(line));
    return;
  }
  FUZZ_REQUIRE(!r.window.isEmpty() && r.window.size() <= kMaxStartWindowName,
               "a window's name is short and not empty", detailOf(line));
  for (const QChar c : r.window)
    FUZZ_REQUIRE((c.isLetterOrNumber() && c.unicode() < 128) || c == u'_',
                 "a window's name is letters, digits and _", detailOf(line));
}

void readAnyRequest(const QByteArray& line) {
  const std::optional<StartRequest> r = readStartRequest(line);
  if (!r) return;
  requestHolds(*r, line);
  FUZZ_REQUIRE(startRequestLine(*r) == line, "a request is written back as read",
               detailOf(line));
}

void readAnyAnswer(const QByteArray& line) {
  const std::optional<StartAnswer> a = readStartAnswer(line);
  if (!a) return;
  requestHolds(a->request, line);
  FUZZ_REQUIRE(startAnswerLine(*a) == line, "an answer is written back as read", detailOf(line));
  FUZZ_REQUIRE(!startAnswerText(*a).isEmpty(), "every answer is told", detailOf(line));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray line = inputBytes(data, size);
  readAnyRequest(line);
  readAnyAnswer(line);
  return 0;
}
