#include "platform/workbookdde.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/drivepaths.h"
#include "common/regularfile.h"
#include "common/textvalue.h"
#include "platform/openfiles.h"
#include "platform/programfiles.h"

namespace vendolin {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space a workbook reader may take: FreeXL loses up to hundreds of megabytes on a
// damaged file, and a reader that runs out fails the read. AddressSanitizer reserves far more
// address space than it uses, so a sanitized reader runs without this limit.
constexpr rlim_t kReaderAddressSpace = rlim_t(1) << 30;

quint32 cellKey(CellRef cell) {
  return (static_cast<quint32>(cell.row) << 8) | static_cast<quint32>(cell.column - 1);
}

CellRef cellOfKey(quint32 key) { return {int(key >> 8), int(key & 0xFF) + 1}; }

// A folder and a name joined into one Windows path.
QString joinWindowsPath(const QString& folder, const QString& name) {
  if (folder.endsWith(u'\\') || folder.endsWith(u'/')) return folder + name;
  return folder + u'\\' + name;
}

// The text a cell shows; empty for an empty cell.
QString cellText(const WorkbookValue& value, const QLocale& locale) {
  if (value.kind == WorkbookValueKind::Number) return numberText(value.number, locale);
  return QString::fromUtf8(value.text);
}

// Sets the limits of a reader process, between fork and exec (only async-signal-safe calls):
// it inherits nothing but its standard input, output and error.
void limitReader() {
  closeAboveStandardOnExec();
  // A kept reader ends with the program, however the program ends.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if constexpr (!kAddressSanitizer) {
    const rlimit space{kReaderAddressSpace, kReaderAddressSpace};
    ::setrlimit(RLIMIT_AS, &space);
  }
}

// What tells that a workbook changed (a link is followed to the file it names).
FileStamp stampOf(const QString& localPath) { return fileStampOf(localPath, true); }

// One cell of one sheet, as a link names it.
struct CellOfSheet {
  QString sheet;
  CellRef cell;
};

// One workbook file, its last good read and the links to its cells.
class Watcher {
 public:
  Watcher(QString localPath, WorkbookReader& reader)
      : path_(std::move(localPath)), reader_(reader) {}

  // Reads the workbook; false (keeping the last values) when it does not read. The stamp is
  // taken before the read, so a write that ends after it shows as a change; it is kept only
  // for a good read, so a read that failed (a file caught half-written, a reader that could
  // not start) is tried again at the next look.
  bool read() {
    const FileStamp before = stampOf(path_);
    std::optional<WorkbookCells> cells = reader_.read(path_);
    if (!cells) return false;
    stamp_ = before;
    cells_ = std::move(*cells);
    return true;
  }

  // Reads the workbook again when the file changed since its last good read, and delivers the
  // cells whose text changed. True when it tried. Failures in a row are told to the links
  // once, at the kWorkbookFailuresTold-th; a good read after that tells them it reads again.
  bool poll() {
    const FileStamp now = stampOf(path_);
    if (!now.exists || now == stamp_) return false;
    if (read()) {
      subscribers.deliverChanges(
          [this](const CellOfSheet& c) { return cells_.text(c.sheet, c.cell); });
      if (std::exchange(failures_, 0) >= kWorkbookFailuresTold) subscribers.tellTrouble(false);
    } else if (++failures_ == kWorkbookFailuresTold) {
      subscribers.tellTrouble(true);
    }
    return true;
  }

  const WorkbookCells& cells() const { return cells_; }

  DdeSubscribers<CellOfSheet> subscribers;

 private:
  QString path_;
  WorkbookReader& reader_;
  FileStamp stamp_;  // of the last good read
  WorkbookCells cells_;
  int failures_ = 0;  // reads failed in a row
};

}  // namespace

std::optional<CellRef> parseCellItem(QStringView item) {
  static const QRegularExpression form(QStringLiteral("^[Rr]([0-9]{1,9})[Cc]([0-9]{1,9})$"));
  const QRegularExpressionMatch m = form.match(item.toString());
  if (!m.hasMatch()) return std::nullopt;
  const CellRef cell{m.capturedView(1).toInt(), m.capturedView(2).toInt()};
  if (cell.row < 1 || cell.row > kWorkbookRows || cell.column < 1 || cell.column > kWorkbookColumns)
    return std::nullopt;
  return cell;
}

std::optional<WorkbookTopic> parseWorkbookTopic(QStringView topic) {
  const qsizetype open = topic.indexOf(u'[');
  const qsizetype close = open < 0 ? -1 : topic.indexOf(u']', open + 1);
  if (close < 0) return std::nullopt;
  WorkbookTopic t{topic.left(open).toString(), topic.mid(open + 1, close - open - 1).toString(),
                  topic.mid(close + 1).toString()};
  if (t.workbook.isEmpty() || t.sheet.isEmpty()) return std::nullopt;
  return t;
}

std::optional<DdeTopicName> splitDdeTopic(QStringView topic) {
  const qsizetype bar = topic.indexOf(u'|');
  if (bar <= 0 || bar == topic.size() - 1) return std::nullopt;
  return DdeTopicName{topic.left(bar).toString(), topic.mid(bar + 1).toString()};
}

void WorkbookCells::addSheet(const QString& name) { sheets_.append(Sheet{name, {}}); }

void WorkbookCells::setCell(CellRef cell, const QString& text) {
  if (!sheets_.isEmpty()) sheets_.last().cells.insert(cellKey(cell), text);
}

const WorkbookCells::Sheet* WorkbookCells::find(QStringView sheet) const {
  for (const Sheet& s : sheets_) {
    if (QStringView(s.name).compare(sheet, Qt::CaseInsensitive) == 0) return &s;
  }
  return nullptr;
}

std::optional<QString> WorkbookCells::text(QStringView sheet, CellRef cell) const {
  const Sheet* s = find(sheet);
  if (!s) return std::nullopt;
  return s->cells.value(cellKey(cell));
}

void WorkbookCells::forEachCell(
    const std::function<void(const QString& sheet, CellRef cell, const QString& text)>& visit)
    const {
  for (const Sheet& s : sheets_) {
    for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it)
      visit(s.name, cellOfKey(it.key()), it.value());
  }
}

WorkbookCells workbookCellsOf(const WorkbookValues& values, const QLocale& locale) {
  WorkbookCells out;
  for (const WorkbookSheetValues& sheet : values) {
    out.addSheet(QString::fromUtf8(sheet.name));
    for (const WorkbookValue& value : sheet.cells) {
      const QString text = cellText(value, locale);
      if (!text.isEmpty()) out.setCell({value.row, value.column}, text);
    }
  }
  return out;
}

QString workbookReaderProgram() {
  return programFile(QStringLiteral("vendolin-workbook-reader"),
                     QStringLiteral(VENDOLIN_WORKBOOK_READER_BUILT));
}

std::optional<WorkbookCells> readWorkbookWith(const QString& reader, const QString& localPath,
                                              const QLocale& locale, int timeLimitMs) {
  return WorkbookReader(reader, timeLimitMs).read(localPath, locale);
}

std::optional<WorkbookCells> readWorkbook(const QString& localPath, const QLocale& locale) {
  return WorkbookReader().read(localPath, locale);
}

WorkbookReader::WorkbookReader(QString program, int timeLimitMs)
    : program_(std::move(program)), timeLimitMs_(timeLimitMs) {}

WorkbookReader::~WorkbookReader() {
  if (!process_) return;
  // Its input ends: it ends too, or is ended.
  process_->closeWriteChannel();
  if (!process_->waitForFinished(1000)) end();
}

qint64 WorkbookReader::processId() const {
  return process_ && process_->state() == QProcess::Running ? process_->processId() : 0;
}

bool WorkbookReader::start(const QDeadlineTimer& deadline) {
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program_);
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->setChildProcessModifier(limitReader);
  process_->start(QIODevice::ReadWrite);
  if (process_->waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 1)))) return true;
  end();
  return false;
}

void WorkbookReader::end() {
  if (!process_) return;
  process_->kill();
  process_->waitForFinished(-1);
  process_.reset();
}

std::optional<WorkbookCells> WorkbookReader::read(const QString& localPath,
                                                  const QLocale& locale) {
  if (!QFileInfo(localPath).isFile()) return std::nullopt;
  const QByteArray path = QFile::encodeName(localPath);
  if (path.size() > kWorkbookPathBytes || path.contains('\0')) return std::nullopt;
  const QDeadlineTimer deadline(timeLimitMs_);
  // Nothing of a kept reader belongs before its next answer: one that wrote more than its
  // answers is ended, as one that has ended is.
  if (process_ && (process_->state() != QProcess::Running || process_->bytesAvailable() > 0 ||
                   process_->waitForReadyRead(0)))
    end();
  // A kept reader that ended before it answered anything (killed since the last read, which
  // this process may learn only now) is started anew once.
  const bool kept = process_ != nullptr;
  if (!process_ && !start(deadline)) return std::nullopt;
  Asked asked = ask(path, deadline);
  if (asked.goneBeforeAnswer && kept) {
    end();
    if (!start(deadline)) return std::nullopt;
    asked = ask(path, deadline);
  }
  if (!asked.values) {
    end();
    return std::nullopt;
  }
  return workbookCellsOf(*asked.values, locale);
}

WorkbookReader::Asked WorkbookReader::ask(const QByteArray& path,
                                          const QDeadlineTimer& deadline) {
  process_->write(workbookRequest(path));
  process_->waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
  // The answer is read as it comes, so a reader that writes without end is stopped too.
  QByteArray answer;
  while (true) {
    // Whether it runs is asked first: what a reader that has ended wrote is read whole.
    const bool running = process_->state() == QProcess::Running;
    answer += process_->readAllStandardOutput();
    const WorkbookAnswer got = parseWorkbookAnswer(answer);
    if (got.kind == WorkbookAnswer::Kind::Read) return {parseWorkbookStream(got.stream), false};
    if (got.kind != WorkbookAnswer::Kind::Incomplete || !running || deadline.hasExpired())
      return {std::nullopt, !running && answer.isEmpty() && !deadline.hasExpired()};
    process_->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
  }
}

// The watchers of the open workbooks, by file. The system tells a change of a workbook file,
// or of its folder (a save that writes a new file and renames it into place); each change is
// looked at in a posted call, so values keep coming while a receiver waits in a nested event
// loop. A timer looks at every workbook too, as a safety net for changes the system does not
// tell (a network folder): rarely while the watch holds, at the old quick pace where a watch
// could not be set.
class WorkbookDdeLink::Watchers {
 public:
  explicit Watchers(int lookMs) : lookMs_(lookMs) {
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { lookSoon(); });
    QObject::connect(&system_, &QFileSystemWatcher::fileChanged, &context_,
                     [this] { lookSoon(); });
    QObject::connect(&system_, &QFileSystemWatcher::directoryChanged, &context_,
                     [this] { lookSoon(); });
  }

  // The watcher of a workbook file, made with a first good read when there is none yet; null
  // when the file does not read.
  std::shared_ptr<Watcher> watcherFor(const QString& localPath) {
    const QFileInfo info(localPath);
    if (!info.isFile()) return nullptr;
    const QString key = info.canonicalFilePath();
    if (auto it = byPath_.find(key); it != byPath_.end()) {
      if (std::shared_ptr<Watcher> live = it->second.lock()) return live;
      byPath_.erase(it);
    }
    auto watcher = std::make_shared<Watcher>(key, reader_);
    ++reads;
    if (!watcher->read()) return nullptr;
    byPath_[key] = watcher;
    watchFiles();
    return watcher;
  }

  int lookIntervalMs() const { return timer_.isActive() ? timer_.interval() : 0; }

  int reads = 0;

 private:
  void lookSoon() {
    if (lookPosted_) return;
    lookPosted_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this] {
          lookPosted_ = false;
          look();
        },
        Qt::QueuedConnection);
  }

  // Watchers live as long as links hold them; each look keeps those it looks at alive, since a
  // receiver may end the last link of one meanwhile, or look again from a nested event loop.
  void look() {
    std::vector<std::shared_ptr<Watcher>> live;
    for (auto it = byPath_.begin(); it != byPath_.end();) {
      if (std::shared_ptr<Watcher> w = it->second.lock()) {
        live.push_back(std::move(w));
        ++it;
      } else {
        it = byPath_.erase(it);
      }
    }
    for (const std::shared_ptr<Watcher>& w : live) {
      if (w->poll()) ++reads;
    }
    watchFiles();
  }

  // The system watches each workbook file and its folder (a file replaced by a save is watched
  // anew); nothing that no link needs.
  void watchFiles() {
    QStringList wanted;
    for (const auto& [path, watcher] : byPath_) {
      if (watcher.expired()) continue;
      wanted << path << QFileInfo(path).absolutePath();
    }
    wanted.removeDuplicates();
    const QStringList watched = system_.files() + system_.directories();
    QStringList gone;
    for (const QString& path : watched)
      if (!wanted.contains(path)) gone << path;
    if (!gone.isEmpty()) system_.removePaths(gone);
    QStringList missing;
    for (const QString& path : wanted)
      if (!watched.contains(path) && QFileInfo::exists(path)) missing << path;
    bool allWatched = missing.isEmpty() || system_.addPaths(missing).isEmpty();
    for (const QString& path : wanted)
      if (!QFileInfo::exists(path)) allWatched = false;  // a file a save has not put back yet
    if (wanted.isEmpty()) {
      timer_.stop();
      return;
    }
    const int interval = allWatched ? lookMs_ : std::min(lookMs_, kWorkbookUnwatchedLookMs);
    if (!timer_.isActive() || timer_.interval() != interval) timer_.start(interval);
  }

  const int lookMs_;
  // The one reader process of every workbook of the link, kept between reads.
  WorkbookReader reader_;
  std::map<QString, std::weak_ptr<Watcher>> byPath_;
  QObject context_;
  QFileSystemWatcher system_;
  QTimer timer_;
  bool lookPosted_ = false;
};

WorkbookDdeLink::WorkbookDdeLink(const DrivePaths& paths, int lookMs)
    : paths_(paths), watchers_(std::make_unique<Watchers>(lookMs)) {}

WorkbookDdeLink::~WorkbookDdeLink() = default;

int WorkbookDdeLink::workbookReads() const { return watchers_->reads; }

int WorkbookDdeLink::lookIntervalMs() const { return watchers_->lookIntervalMs(); }

std::optional<DdeLink::Opened> WorkbookDdeLink::open(const QString& topic, const QString& item,
                                                     const QString& installationFolder,
                                                     Deliver deliver, Trouble trouble) {
  const std::optional<DdeTopicName> name = splitDdeTopic(topic);
  if (!name || name->application.compare(u"Excel", Qt::CaseInsensitive) != 0) return std::nullopt;
  const std::optional<WorkbookTopic> book = parseWorkbookTopic(name->topic);
  const std::optional<CellRef> cell = parseCellItem(item);
  if (!book || !cell) return std::nullopt;

  // The workbook named in a folder that does not hold it is the one the window opened from its
  // installation folder, as the spreadsheet program finds an open workbook by its name.
  const QString base = installationFolder.isEmpty() ? QStringLiteral("c:\\") : installationFolder;
  QString local = paths_.toLocal(book->workbook, base);
  if (!book->folder.isEmpty()) {
    const QString named = paths_.toLocal(joinWindowsPath(book->folder, book->workbook), base);
    if (QFileInfo(named).isFile()) local = named;
  }
  std::shared_ptr<Watcher> watcher = watchers_->watcherFor(local);
  if (!watcher) return std::nullopt;
  const std::optional<QString> value = watcher->cells().text(book->sheet, *cell);
  if (!value) return std::nullopt;

  const auto id = watcher->subscribers.add({book->sheet, *cell}, *value, std::move(deliver),
                                          std::move(trouble));
  return Opened{
      std::make_unique<DdeConversation>([watcher, id] { watcher->subscribers.remove(id); }),
      *value};
}

}  // namespace vendolin
