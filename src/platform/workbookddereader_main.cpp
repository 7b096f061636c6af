// vendolin-workbook-reader FILE: reads the .xls workbook FILE with FreeXL and writes its values
// to standard output in the stream of platform/workbookddestream.h. Exit status 0 when it read
// the workbook, 1 when the workbook does not read, 2 when called wrongly or the output fails.
// The program runs it for every workbook read, so that FreeXL's own faults on damaged files
// end this process and never the program (see `readWorkbook`).

#include <cstdio>
#include <optional>

#include "platform/workbookddereader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vendolin-workbook-reader FILE\n", stderr);
    return 2;
  }
  const std::optional<vendolin::WorkbookValues> values = vendolin::readWorkbookValues(argv[1]);
  if (!values) return 1;
  const QByteArray stream = vendolin::writeWorkbookStream(*values);
  if (std::fwrite(stream.constData(), 1, size_t(stream.size()), stdout) != size_t(stream.size()) ||
      std::fflush(stdout) != 0)
    return 2;
  return 0;
}
