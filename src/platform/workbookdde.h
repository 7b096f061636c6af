#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

#include "platform/ddelink.h"
#include "platform/workbookddestream.h"

class QProcess;

namespace vendolin {

class DrivePaths;

// A cell named as a DDE item in row-column notation: "R3C17" is row 3, column 17, both counted
// from 1.
struct CellRef {
  int row = 0;
  int column = 0;
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

// The cell an item names: "R", the row, "C", the column (letters in either case, digits only,
// nothing around them), within the 65536 rows and 256 columns of a workbook.
std::optional<CellRef> parseCellItem(QStringView item);

// The workbook and sheet a spreadsheet topic names: "[AAA_SR.xls]feed", or with a folder in
// front as in "C:\[vendolin.xls]Foglio1". The folder is empty when the topic gives none.
struct WorkbookTopic {
  QString folder;
  QString workbook;
  QString sheet;
};
std::optional<WorkbookTopic> parseWorkbookTopic(QStringView topic);

// The application and topic of a link topic "Application|Topic"; no value without the bar.
struct DdeTopicName {
  QString application;
  QString topic;
};
std::optional<DdeTopicName> splitDdeTopic(QStringView topic);

// What the sheets of a workbook show: one text per cell that shows something.
class WorkbookCells {
 public:
  void addSheet(const QString& name);
  // Sets a cell of the sheet added last.
  void setCell(CellRef cell, const QString& text);
  // The cell's text, empty for an empty cell; no value when there is no such sheet.
  std::optional<QString> text(QStringView sheet, CellRef cell) const;
  // Every cell that shows something, sheet by sheet in the workbook's order.
  void forEachCell(
      const std::function<void(const QString& sheet, CellRef cell, const QString& text)>& visit)
      const;

 private:
  struct Sheet {
    QString name;
    QHash<quint32, QString> cells;
  };
  const Sheet* find(QStringView sheet) const;
  QList<Sheet> sheets_;
};

// Reads every sheet of an .xls workbook with FreeXL, in the workbook reader process (never in
// the program's own: FreeXL has memory faults of its own on damaged files). Cells come as the
// sheet shows them as far as the file tells: texts as they are; numbers in the system's number
// form (`numberText`: decimal separator of `locale`, up to 15 significant digits); dates, times
// and date-times as "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS"; booleans as 1 and 0.
// Other number formats of the sheet (a fixed count of decimals, grouping, percent, currency)
// are not applied, and formula cells read empty. No value when the file is missing or is not a
// readable workbook (for example caught half-written), and when the reader crashes, runs over
// `kWorkbookReadMs`, exits with a failure or writes anything but a whole, well-formed stream.
std::optional<WorkbookCells> readWorkbook(const QString& localPath,
                                          const QLocale& locale = QLocale());

// How long a workbook reader may run before it is killed and the read fails.
inline constexpr int kWorkbookReadMs = 5000;

// How often the linked workbooks are checked besides the system's word of their changes, and
// how often while one of them could not be watched.
inline constexpr int kWorkbookLookMs = 5000;
inline constexpr int kWorkbookUnwatchedLookMs = 250;
// Failed reads of a changed workbook in a row that its links are told of.
inline constexpr int kWorkbookFailuresTold = 2;

// The workbook reader program: "vendolin-workbook-reader" in the program's own folder when it
// is there, else the one the build made (so test programs find it without an install).
QString workbookReaderProgram();

// `readWorkbook` with the reader program and time limit given (tests give stand-ins).
std::optional<WorkbookCells> readWorkbookWith(const QString& reader, const QString& localPath,
                                              const QLocale& locale, int timeLimitMs);

// The workbook reader process, started at the first read and kept for the next ones, each read
// a request and its answer (platform/workbookddestream.h), so a save reaches the links without
// a process to start. A read fails exactly as for an unreadable workbook when the reader
// crashes, is killed, runs over the time limit, answers anything but a whole answer, or cannot
// read the workbook; the reader is then ended (FreeXL may have lost memory on the workbook),
// and the next read starts a new one. It runs with the limits of `readWorkbook`, and ends with
// this object or the program.
class WorkbookReader {
 public:
  explicit WorkbookReader(QString program = workbookReaderProgram(),
                          int timeLimitMs = kWorkbookReadMs);
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader&) = delete;
  WorkbookReader& operator=(const WorkbookReader&) = delete;

  std::optional<WorkbookCells> read(const QString& localPath, const QLocale& locale = QLocale());
  // The running reader's process id; 0 when none runs.
  qint64 processId() const;

 private:
  bool start(const QDeadlineTimer& deadline);
  void end();
  // One request to the running reader and its answer's values, if they came whole.
  struct Asked {
    std::optional<WorkbookValues> values;
    bool goneBeforeAnswer = false;  // the reader had ended without a word
  };
  Asked ask(const QByteArray& path, const QDeadlineTimer& deadline);
  QString program_;
  int timeLimitMs_;
  std::unique_ptr<QProcess> process_;
};

// The cells the reader's values show: texts as they are, numbers as `numberText` writes them;
// empty texts are no cells.
WorkbookCells workbookCellsOf(const WorkbookValues& values, const QLocale& locale);

// The Linux stand-in for the DDE servers: the application "Excel" serves the cells of saved .xls
// workbooks; no other application has a server, so linking to one fails as when its program is
// not running.
//
// The topic's workbook is found through the drive mapping: in the topic's folder, or in the
// linking window's installation folder when the topic names none or the named folder does not
// hold it. One watcher per workbook serves every link to it: told by the system of each change
// of the file or its folder (a save that renames a new file into place), it checks the file's
// modification time (with its size and identity), reads the workbook again when it changed
// and delivers the cells whose text changed. A workbook that does not read (being written, or
// gone, or its reader could not start) keeps its last values and is read again at the next
// look until a read succeeds; when it fails at kWorkbookFailuresTold looks in a row its links
// are told (`DdeLink::Trouble`), and told again once it reads. Every `lookMs` each workbook is
// checked anyway, for changes the system does not tell (a network folder); every
// `kWorkbookUnwatchedLookMs` at most while a file or folder could not be watched.
class WorkbookDdeLink final : public DdeLink {
 public:
  explicit WorkbookDdeLink(const DrivePaths& paths, int lookMs = kWorkbookLookMs);
  ~WorkbookDdeLink() override;

  std::optional<Opened> open(const QString& topic, const QString& item,
                             const QString& installationFolder, Deliver deliver,
                             Trouble trouble) override;

  // How many times a workbook has been read since the server started (for diagnostics).
  int workbookReads() const;
  // How often every workbook is checked now; 0 when none is linked.
  int lookIntervalMs() const;

 private:
  class Watchers;
  const DrivePaths& paths_;
  std::unique_ptr<Watchers> watchers_;
};

}  // namespace vendolin
