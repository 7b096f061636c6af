// vendolin-workbook-reader: reads .xls workbooks with FreeXL for the program, so that FreeXL's
// own faults on damaged files end this process and never the program (see `readWorkbook`).
//
// Without arguments it is the program's kept reader: it reads requests on its standard input
// and answers each on its standard output (platform/workbookddestream.h: a workbook's path in,
// "OK" and the stream of its values, or "FAIL", out), until its input ends. With one argument
// FILE it reads that workbook and writes its stream alone, exit status 0 when it read, 1 when
// the workbook does not read. Exit status 2 when called wrongly, a request is malformed or the
// output fails.

#include <cstdio>
#include <optional>

#include "platform/workbookddereader.h"

namespace {

std::optional<QByteArray> streamOf(const char* path) {
  const std::optional<vendolin::WorkbookValues> values = vendolin::readWorkbookValues(path);
  if (!values) return std::nullopt;
  return vendolin::writeWorkbookStream(*values);
}

bool write(const QByteArray& bytes) {
  return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
         std::fflush(stdout) == 0;
}

// One request: the path's length, a line end, the path. None at the end of the input; an
// empty path for a malformed request.
std::optional<QByteArray> nextRequest() {
  QByteArray digits;
  int c = 0;
  while ((c = std::getchar()) != '\n') {
    if (c == EOF) return digits.isEmpty() ? std::nullopt : std::optional<QByteArray>(QByteArray());
    if (c < '0' || c > '9' || digits.size() >= 6) return QByteArray();
    digits.append(char(c));
  }
  const qsizetype length = digits.toLongLong();
  if (digits.isEmpty() || length <= 0 || length > vendolin::kWorkbookPathBytes) return QByteArray();
  QByteArray path(length, '\0');
  if (std::fread(path.data(), 1, size_t(length), stdin) != size_t(length)) return QByteArray();
  return path;
}

int serve() {
  while (const std::optional<QByteArray> path = nextRequest()) {
    if (path->isEmpty() || path->contains('\0')) return 2;
    if (!write(vendolin::workbookAnswer(streamOf(path->constData())))) return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return serve();
  if (argc != 2) {
    std::fputs("usage: vendolin-workbook-reader [FILE]\n", stderr);
    return 2;
  }
  const std::optional<QByteArray> stream = streamOf(argv[1]);
  if (!stream) return 1;
  return write(*stream) ? 0 : 2;
}
