// The spreadsheet cells of the DDE stand-in. An input that starts as the workbook reader's
// stream ("VWB1") is that stream, as the program parses it; any other input of up to 64 bytes
// is a link's topic and item; a longer one is a workbook file for the reader.
//
// The program reads workbooks only through the reader process (vendolin-workbook-reader), which
// runs FreeXL 1.0.6. FreeXL has faults of its own on damaged files (it reads past its buffers,
// also depending on what earlier readings left on the stack, and loses memory, up to hundreds
// of megabytes per file): in the program they only end the reader, and the read fails. Here
// they are not ours to mend, and they would stop every run before it reaches our own code. So
// each workbook is read, as the reader reads it, in a child process: first twice without
// keeping anything (which shows the memory FreeXL loses), then with its stream written, parsed
// back and its cells checked. A workbook on which FreeXL faults (FreeXL's code on the faulting
// stack before any of ours) or loses memory is set aside (kept in $VENDOLIN_FUZZ_ASIDE when
// set, counted at the end); any other failure in the child is ours and stops the run with the
// child's report. The stream's parser, the reader of what crosses into the program, is fuzzed
// in the target's own process.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <thread>

#include "fuzzing.h"
#include "platform/workbookdde.h"
#include "platform/workbookddereader.h"
#include "platform/workbookddestream.h"

namespace vendolin::fuzz {
namespace {

// True when the reader's reading of the workbook ends without a fault and leaves no memory
// behind: measured on a second reading, since the first fills the C library's code-page caches
// for good.
bool freexlReadsAlone(const char* path) {
  (void)readWorkbookValues(path);
  const size_t before = __sanitizer_get_current_allocated_bytes();
  (void)readWorkbookValues(path);
  return __sanitizer_get_current_allocated_bytes() <= before;
}

struct Aside {
  int faulted = 0;
  int read = 0;
  ~Aside() {
    std::fprintf(stderr,
                 "workbook: FreeXL faulted on %d of %d readings of a workbook (those set aside)\n",
                 faulted, read);
  }
};
Aside aside;

// Checks what must hold of the cells the program makes of a reader's values.
void checkCells(const WorkbookValues& values) {
  const WorkbookCells cells = workbookCellsOf(values, QLocale(QLocale::Italian, QLocale::Italy));
  QSet<QString> seen;  // sheet names in lower case; the first sheet of a name is the one linked
  QString current;
  cells.forEachCell([&](const QString& sheet, CellRef cell, const QString& text) {
    FUZZ_REQUIRE(cell.row >= 1 && cell.row <= 65536 && cell.column >= 1 && cell.column <= 256,
                 "a cell lies within a workbook's 65536 rows and 256 columns",
                 QStringLiteral("R%1C%2").arg(cell.row).arg(cell.column));
    FUZZ_REQUIRE(!text.isEmpty(), "only cells that show something are kept");
    if (sheet != current) {
      current = sheet;
      if (seen.contains(sheet.toLower())) current.clear();
      seen.insert(sheet.toLower());
    }
    if (!current.isEmpty())
      FUZZ_REQUIRE(cells.text(sheet, cell) == text, "a cell reads back by its sheet and item",
                   shown(sheet) + QStringLiteral(" R%1C%2").arg(cell.row).arg(cell.column));
  });
}

// Whether values lie within what the program takes from the reader.
bool withinLimits(const WorkbookValues& values, qsizetype streamBytes) {
  if (values.size() > kWorkbookSheets || streamBytes > kWorkbookStreamBytes) return false;
  for (const WorkbookSheetValues& sheet : values) {
    if (sheet.name.size() > kWorkbookSheetNameBytes) return false;
    for (const WorkbookValue& v : sheet.cells)
      if (v.text.size() > kWorkbookTextBytes) return false;
  }
  return true;
}

// Reads the workbook as the reader does, passes its stream as the program does and checks it.
void checkWorkbook(const QString& path) {
  const std::optional<WorkbookValues> values = readWorkbookValues(QFile::encodeName(path).constData());
  if (!values) return;
  const QByteArray stream = writeWorkbookStream(*values);
  const std::optional<WorkbookValues> parsed = parseWorkbookStream(stream);
  FUZZ_REQUIRE(parsed || !withinLimits(*values, stream.size()),
               "the reader's stream of a workbook within the limits parses");
  if (!parsed) return;
  FUZZ_REQUIRE(writeWorkbookStream(*parsed) == stream,
               "the program parses the values the reader wrote");
  checkCells(*parsed);
}

// Whether a fault report blames FreeXL: on the first stack it shows, a frame of FreeXL comes
// before any frame of ours.
bool blamesFreexl(const QByteArray& report) {
  const qsizetype start = report.indexOf("ERROR:");
  if (start < 0) return false;
  for (const QByteArray& line : report.mid(start).split('\n')) {
    const QByteArray frame = line.trimmed();
    if (!frame.startsWith('#')) continue;
    if (frame.contains("libfreexl")) return true;
    if (frame.contains(" in vendolin::")) return false;
  }
  return false;
}

// How the child's reading ended, when it was not by a fault.
enum ChildExit { kChecked = 0, kFreexlLostMemory = 3 };

void readAnyWorkbook(const QByteArray& bytes) {
  ++aside.read;
  const QString path = fileWith(bytes);
  const QByteArray reportPath = QFile::encodeName(
      QDir::temp().filePath(QStringLiteral("vendolin-workbook-child-%1.log").arg(::getpid())));
  const pid_t child = ::fork();
  if (child < 0) fail("a child process can be started");
  if (child == 0) {
    // A fault or a failed property ends the child, which writes no crash input; what it says
    // goes to a file the parent reads to tell whose fault it was.
    __sanitizer_set_death_callback(nullptr);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
      std::signal(signal, SIG_DFL);
    const int report = ::open(reportPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (report >= 0) ::dup2(report, STDERR_FILENO);
    if (!freexlReadsAlone(QFile::encodeName(path).constData())) ::_exit(kFreexlLostMemory);
    checkWorkbook(path);
    ::_exit(kChecked);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      fail("reading any workbook ends");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  QFile reportFile(QFile::decodeName(reportPath));
  const QByteArray report =
      reportFile.open(QIODevice::ReadOnly) ? reportFile.readAll() : QByteArray();
  reportFile.remove();
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChecked) return;
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == kFreexlLostMemory) && !blamesFreexl(report))
    fail("a workbook reads without a fault of ours and its cells hold what they must",
         QString::fromLocal8Bit(report));
  ++aside.faulted;
  const QString folder = qEnvironmentVariable("VENDOLIN_FUZZ_ASIDE");
  if (!folder.isEmpty() && QDir().mkpath(folder)) {
    QFile kept(folder + u'/' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    if (kept.open(QIODevice::WriteOnly)) kept.write(bytes);
  }
}

// Parses a reader's stream and checks what the program takes from it.
void readStream(const QByteArray& bytes) {
  const std::optional<WorkbookValues> values = parseWorkbookStream(bytes);
  if (values) {
    FUZZ_REQUIRE(writeWorkbookStream(*values) == bytes,
                 "a stream that parses is the stream of its values");
    qsizetype cells = 0;
    for (const WorkbookSheetValues& sheet : *values) {
      for (const WorkbookValue& v : sheet.cells) {
        FUZZ_REQUIRE(v.row >= 1 && v.row <= kWorkbookRows && v.column >= 1 &&
                         v.column <= kWorkbookColumns,
                     "a cell lies within 65536 rows and 256 columns");
        ++cells;
      }
    }
    // Header, end record, 5 bytes at least per sheet and 11 per cell.
    FUZZ_REQUIRE(13 + 5 * values->size() + 11 * cells <= bytes.size(),
                 "a stream holds no more sheets and cells than its bytes can");
    checkCells(*values);
  }

  // Values made from the input, within the limits, come back from their stream as they were,
  // and no cut of the stream parses.
  WorkbookValues made;
  int row = 1;
  int column = 0;
  for (qsizetype i = 4; i < bytes.size(); ++i) {
    const auto b = quint8(bytes[i]);
    if (made.isEmpty() || (b % 16 == 0 && made.size() < kWorkbookSheets)) {
      made.append({bytes.mid(i + 1, b % 8), {}});
      row = 1 + b;
      column = 0;
      continue;
    }
    column += 1 + b % 64;
    if (column > kWorkbookColumns) {
      row += column / kWorkbookColumns;
      column = 1 + column % kWorkbookColumns;
    }
    if (row > kWorkbookRows) break;
    if (b % 2)
      made.last().cells.append({row, column, WorkbookValueKind::Number, b / 3.0, {}});
    else
      made.last().cells.append({row, column, WorkbookValueKind::Text, 0, bytes.mid(i, b % 16)});
  }
  const QByteArray written = writeWorkbookStream(made);
  FUZZ_REQUIRE(parseWorkbookStream(written) == made, "written values read back");
  FUZZ_REQUIRE(!parseWorkbookStream(QByteArrayView(written).first(written.size() / 2)),
               "a cut stream does not parse");
}

void readTopicAndItem(const QString& text) {
  if (const std::optional<CellRef> cell = parseCellItem(text)) {
    FUZZ_REQUIRE(cell->row >= 1 && cell->row <= 65536 && cell->column >= 1 && cell->column <= 256,
                 "an item names a cell of a workbook", shown(text));
    const qsizetype c = text.indexOf(QRegularExpression(QStringLiteral("[Cc]")), 1);
    FUZZ_REQUIRE((text[0] == u'R' || text[0] == u'r') && c > 1 &&
                     text.mid(1, c - 1).toInt() == cell->row &&
                     text.mid(c + 1).toInt() == cell->column,
                 "an item is \"R\", the row, \"C\" and the column", shown(text));
    const QString canonical = QStringLiteral("R%1C%2").arg(cell->row).arg(cell->column);
    FUZZ_REQUIRE(parseCellItem(canonical) == cell, "a cell's own item names it", canonical);
  }
  if (const std::optional<DdeTopicName> name = splitDdeTopic(text)) {
    FUZZ_REQUIRE(
        !name->application.isEmpty() && !name->topic.isEmpty() && !name->application.contains(u'|'),
        "a link topic is an application and a topic", shown(text));
    FUZZ_REQUIRE(name->application + u'|' + name->topic == text,
                 "a link topic is its application and topic joined by a bar", shown(text));
  }
  if (const std::optional<WorkbookTopic> book = parseWorkbookTopic(text)) {
    FUZZ_REQUIRE(!book->workbook.isEmpty() && !book->sheet.isEmpty() &&
                     !book->folder.contains(u'[') && !book->workbook.contains(u']'),
                 "a workbook topic names a workbook and a sheet", shown(text));
    FUZZ_REQUIRE(book->folder + u'[' + book->workbook + u']' + book->sheet == text,
                 "a workbook topic is its folder, workbook and sheet", shown(text));
  }
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  const QByteArray bytes = inputBytes(data, size);
  if (bytes.startsWith("VWB1"))
    readStream(bytes);
  else if (size <= 64)
    readTopicAndItem(typedText(bytes));
  else
    readAnyWorkbook(bytes);
  return 0;
}
