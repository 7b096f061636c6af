// The spreadsheet cells of the DDE stand-in: any bytes read as an .xls workbook, and the topics
// and items that name a workbook's cells. An input of up to 64 bytes is a link's topic and
// item; a longer one is a workbook file.
//
// FreeXL 1.0.6, which reads the workbook, has faults of its own on damaged files (it reads past
// its buffers, also depending on what earlier readings left on the stack, and loses memory, up
// to hundreds of megabytes per file). They are not ours to mend, and they would stop every run
// before it reaches our own code. So each workbook is read, and its reading checked, in a child
// process: first by FreeXL alone with the very calls `readWorkbook` makes (which shows the
// memory FreeXL loses), then by `readWorkbook`. A workbook on which FreeXL faults (FreeXL's code
// on the faulting stack before any of ours) or loses memory is set aside (kept in
// $VENDOLIN_FUZZ_ASIDE when set, counted at the end); any other failure in the child is ours and
// stops the run with the child's report.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <freexl.h>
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

namespace vendolin::fuzz {
namespace {

// FreeXL's calls as `readWorkbook` makes them, and nothing of ours. A memory fault ends the
// process.
void freexlReads(const char* path) {
  const void* handle = nullptr;
  if (freexl_open(path, &handle) == FREEXL_OK) {
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK) {
      for (unsigned int s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
          break;
        FreeXL_CellValue value{};
        for (unsigned int r = 0; r < rows && r < 65536; ++r)
          for (unsigned short c = 0; c < columns && c < 256; ++c)
            freexl_get_cell_value(handle, r, c, &value);
      }
    }
  }
  if (handle) freexl_close(handle);
}

// True when FreeXL reads the workbook without a fault and leaves no memory behind: measured on a
// second reading, since the first fills the C library's code-page caches for good.
bool freexlReadsAlone(const char* path) {
  freexlReads(path);
  const size_t before = __sanitizer_get_current_allocated_bytes();
  freexlReads(path);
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

// Reads the workbook as the program does and checks what must hold of its cells.
void checkWorkbook(const QString& path) {
  const std::optional<WorkbookCells> cells =
      readWorkbook(path, QLocale(QLocale::Italian, QLocale::Italy));
  if (!cells) return;
  QSet<QString> seen;  // sheet names in lower case; the first sheet of a name is the one linked
  QString current;
  cells->forEachCell([&](const QString& sheet, CellRef cell, const QString& text) {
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
      FUZZ_REQUIRE(cells->text(sheet, cell) == text, "a cell reads back by its sheet and item",
                   shown(sheet) + QStringLiteral(" R%1C%2").arg(cell.row).arg(cell.column));
  });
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
  if (size <= 64)
    readTopicAndItem(typedText(bytes));
  else
    readAnyWorkbook(bytes);
  return 0;
}
