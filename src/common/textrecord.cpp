#include "common/textrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/cp1252.h"
#include "common/textvalue.h"

namespace vendolin {

Field Field::text(const QString& value) { return Field(u'"' + value + u'"'); }

Field Field::number(double value) { return Field(invariantNumberText(value)); }

Field Field::flag(bool ticked) { return Field(ticked ? QStringLiteral("1") : QStringLiteral("0")); }

QString Field::written() const { return written_; }

QString recordText(const Record& record) {
  QStringList parts;
  parts.reserve(record.size());
  for (const Field& f : record) parts.append(f.written());
  return parts.join(u',');
}

QString reasonsInOneField(const QStringList& reasons) {
  QString text = reasons.join(QStringLiteral("; "));
  text.replace(u'"', u'\'');
  for (const QChar lineBreak : {u'\r', u'\n'}) text.replace(lineBreak, u' ');
  return text;
}

QByteArray recordBytes(const QList<Record>& records) {
  QByteArray out;
  for (const Record& r : records) {
    out.append(toCp1252(recordText(r)));
    out.append("\r\n");
  }
  return out;
}

RecordReader::RecordReader(QString content) : data_(std::move(content)) {}

std::optional<RecordReader> RecordReader::open(const QString& localPath) {
  QFile file(localPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return RecordReader(fromCp1252(file.readAll()));
}

void RecordReader::skipBlanks() {
  while (pos_ < data_.size() && (data_[pos_] == u' ' || data_[pos_] == u'\t')) ++pos_;
}

bool RecordReader::atLineEnd() const {
  return pos_ >= data_.size() || data_[pos_] == u'\r' || data_[pos_] == u'\n';
}

void RecordReader::takeLineEnd() {
  if (pos_ < data_.size() && data_[pos_] == u'\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == u'\n') ++pos_;
}

bool RecordReader::atEnd() const {
  if (afterComma_) return false;
  // Only what the reading skips between fields: any other character makes a field.
  qsizetype p = pos_;
  while (p < data_.size() && (data_[p] == u' ' || data_[p] == u'\t' || data_[p] == u'\r' ||
                              data_[p] == u'\n'))
    ++p;
  return p >= data_.size();
}

std::optional<QString> RecordReader::readField(bool* endedLine) {
  // A comma that ends a line leaves one empty field on it.
  if (afterComma_) {
    skipBlanks();
    if (atLineEnd()) {
      afterComma_ = false;
      takeLineEnd();
      *endedLine = true;
      return QString();
    }
  }
  afterComma_ = false;
  // Blank lines between records hold no field.
  for (;;) {
    skipBlanks();
    if (pos_ >= data_.size()) return std::nullopt;
    if (data_[pos_] != u'\r' && data_[pos_] != u'\n') break;
    takeLineEnd();
  }
  QString value;
  if (data_[pos_] == u'"') {
    ++pos_;
    const qsizetype start = pos_;
    while (pos_ < data_.size() && data_[pos_] != u'"' && data_[pos_] != u'\r' &&
           data_[pos_] != u'\n')
      ++pos_;
    value = data_.mid(start, pos_ - start);
    if (pos_ < data_.size() && data_[pos_] == u'"') ++pos_;
    while (!atLineEnd() && data_[pos_] != u',') ++pos_;  // anything after the closing quote
  } else {
    const qsizetype start = pos_;
    while (!atLineEnd() && data_[pos_] != u',') ++pos_;
    value = data_.mid(start, pos_ - start).trimmed();
  }
  if (pos_ < data_.size() && data_[pos_] == u',') {
    ++pos_;
    afterComma_ = true;
    *endedLine = false;
  } else {
    takeLineEnd();
    *endedLine = true;
  }
  return value;
}

std::optional<QString> RecordReader::next() {
  bool ended = false;
  return readField(&ended);
}

std::optional<QStringList> RecordReader::nextRecord() {
  QStringList fields;
  bool ended = false;
  while (!ended) {
    std::optional<QString> f = readField(&ended);
    if (!f) break;
    fields.append(*f);
  }
  if (fields.isEmpty()) return std::nullopt;
  return fields;
}

std::optional<QString> readFirstField(const QString& localPath) {
  std::optional<RecordReader> reader = RecordReader::open(localPath);
  if (!reader) return std::nullopt;
  return reader->next();
}

namespace {

// What a save's temporary file adds to the file's name, before its process number and six
// random characters: a mark of our own, so the leftovers of a killed save are told apart from
// any file of the user's ("vendolin_cfg_web2.txt.backup" stays).
constexpr auto kTemporaryMark = ".vendolin-tmp-";
// Longer than any save takes: a temporary file this old is a leftover whoever made it.
constexpr qint64 kLeftoverAgeMs = 60 * 60 * 1000;

// A save's temporary file: the file's name, this mark, the number of the saving process, "-" and
// six letters or digits.
QString temporaryTemplate(const QString& path) {
  return path + QLatin1String(kTemporaryMark) + QString::number(::getpid()) +
         QStringLiteral("-XXXXXX");
}

// Whether the process of that number runs (a process of another user counts).
bool processRuns(qint64 pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A save killed between writing its temporary file and renaming it over the file leaves the
// temporary file beside it for ever. The next save of the same file removes those whose
// process has ended; one whose process runs is a save going on in that process (another
// window's, of a file two windows write) and stays, unless it is older than any save takes
// (its number then belongs to another process now). A temporary file without a process
// number was left by an earlier version of the program. Folders, links and every other name
// are left alone.
void removeLeftoverTemporaries(const QFileInfo& target) {
  const QRegularExpression own(u'^' + QRegularExpression::escape(target.fileName()) +
                               QRegularExpression::escape(QLatin1String(kTemporaryMark)) +
                               QStringLiteral("(?:([0-9]{1,10})-)?[A-Za-z0-9]{6}$"));
  const QDir folder = target.absoluteDir();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    const QRegularExpressionMatch match = own.match(name);
    if (!match.hasMatch()) continue;
    const QString path = folder.filePath(name);
    const QString owner = match.captured(1);
    if (!owner.isEmpty() && processRuns(owner.toLongLong()) &&
        QFileInfo(path).lastModified().msecsTo(now) < kLeftoverAgeMs)
      continue;
    QFile::remove(path);
  }
}

std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The permissions a new file gets: those of any new file of this process (read and write for
// all, less its umask, which Linux tells in /proc/self/status), or the owner's alone.
QFile::Permissions newFilePermissions(NewFileAccess access) {
  unsigned mask = 077;  // the owner's alone
  if (access == NewFileAccess::Ordinary) {
    mask = 022;  // the usual umask, where the system does not tell it
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : status.readAll().split('\n')) {
        bool ok = false;
        const unsigned told = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
        if (ok) mask = told;
      }
    }
  }
  const unsigned mode = 0666u & ~mask;
  QFile::Permissions p;
  if (mode & 0400u) p |= QFile::ReadOwner | QFile::ReadUser;
  if (mode & 0200u) p |= QFile::WriteOwner | QFile::WriteUser;
  if (mode & 0040u) p |= QFile::ReadGroup;
  if (mode & 0020u) p |= QFile::WriteGroup;
  if (mode & 0004u) p |= QFile::ReadOther;
  if (mode & 0002u) p |= QFile::WriteOther;
  return p;
}

class SystemFileSync final : public FileSync {
 public:
  bool syncFile(int descriptor) override { return fsyncRetried(descriptor); }
  bool rename(const QString& from, const QString& to) override {
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return !error;
  }
  bool syncFolder(const QString& folder) override {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsyncRetried(fd) || errno == EINVAL;  // a file system with nothing to do
    ::close(fd);
    return synced;
  }

 private:
  static bool fsyncRetried(int fd) {
    for (;;) {
      if (::fsync(fd) == 0) return true;
      if (errno != EINTR) return false;
    }
  }
};

class RenameOnlyFileSync final : public FileSync {
 public:
  bool syncFile(int) override { return true; }
  bool rename(const QString& from, const QString& to) override {
    return systemFileSync().rename(from, to);
  }
  bool syncFolder(const QString&) override { return true; }
};

}  // namespace

FileSync& systemFileSync() {
  static SystemFileSync sync;
  return sync;
}

FileSync& renameOnlyFileSync() {
  static RenameOnlyFileSync sync;
  return sync;
}

namespace {

// Writes `bytes` in the place of the file at `path` (a path that is no link, or none
// followed): through a temporary file beside it, forced to the disk, renamed over it, and the
// folder forced after it. The file gets `permissions`.
bool replaceAtomically(const QFileInfo& target, const QByteArray& bytes, FileSync& sync,
                       QFile::Permissions permissions) {
  const QString path = target.absoluteFilePath();
  removeLeftoverTemporaries(target);
  QTemporaryFile file(temporaryTemplate(path));
  if (!file.open()) return false;
  if (file.write(bytes) != bytes.size() || !file.flush()) return false;
  // On the disk before it takes the file's place: a power loss after the rename must not find
  // the new name on an empty file.
  if (!sync.syncFile(file.handle())) return false;
  file.setPermissions(permissions);
  if (!sync.rename(file.fileName(), path)) return false;
  file.setAutoRemove(false);  // it is the file now
  return sync.syncFolder(target.absolutePath());
}

}  // namespace

bool writeFileAtomically(const QString& localPath, const QByteArray& bytes, FileSync& sync,
                         NewFileAccess access) {
  // A link is followed: the file it names is the one rewritten, as an editor would.
  QFileInfo target(localPath);
  if (target.isSymLink()) target = QFileInfo(target.symLinkTarget());
  // The file keeps its permissions; a new one gets those of its kind (the temporary file is the
  // user's alone).
  const QFile::Permissions permissions = target.exists()
                                             ? QFile::permissions(target.absoluteFilePath())
                                             : newFilePermissions(access);
  return replaceAtomically(target, bytes, sync, permissions);
}

bool replaceOwnFileAtomically(const QString& localPath, const QByteArray& bytes,
                              FileSync& sync) {
  return replaceAtomically(QFileInfo(localPath), bytes, sync,
                           newFilePermissions(NewFileAccess::OwnerOnly));
}

bool writeRecordsAtomically(const QList<Record>& records, const QString& localPath,
                            FileSync& sync, NewFileAccess access) {
  return writeFileAtomically(localPath, recordBytes(records), sync, access);
}

bool appendRecord(const Record& record, const QString& localPath) {
  QFile file(localPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  QByteArray line = toCp1252(recordText(record));
  line.append("\r\n");
  const bool ok = file.write(line) == line.size() && file.flush();
  file.close();
  return ok;
}

std::optional<bool> checkField(const std::optional<QString>& field) {
  if (!field) return false;
  const QString t = field->trimmed();
  if (t == u"1") return true;
  if (t == u"0") return false;
  return std::nullopt;
}

}  // namespace vendolin
