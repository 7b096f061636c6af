#include "platform/lockholder.h"

#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vendolin {
namespace {

constexpr int kMaxWindowsText = 200;

// "08:01:1234" (device major and minor in hexadecimal, the inode in decimal).
bool readFileId(const QByteArray& text, quint64* major, quint64* minor, quint64* inode) {
  const QList<QByteArray> parts = text.split(':');
  if (parts.size() != 3) return false;
  bool ok1 = false;
  bool ok2 = false;
  bool ok3 = false;
  *major = parts[0].toULongLong(&ok1, 16);
  *minor = parts[1].toULongLong(&ok2, 16);
  *inode = parts[2].toULongLong(&ok3, 10);
  return ok1 && ok2 && ok3;
}

// A file of /proc, read whole (its size is not known ahead).
QByteArray readProcFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

qint64 flockHolderPid(const QByteArray& procLocks, quint64 device, quint64 inode) {
  qint64 byDevice = 0;
  qint64 byInode = 0;
  int inodeHolders = 0;
  for (const QByteArray& line : procLocks.split('\n')) {
    // "1: FLOCK  ADVISORY  WRITE 12345 08:01:1234567 0 EOF"; a waiter's line has "->" after
    // the number.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields[1] == "->" || fields[1] != "FLOCK") continue;
    bool ok = false;
    const qint64 pid = fields[4].toLongLong(&ok);
    quint64 major = 0;
    quint64 minor = 0;
    quint64 ino = 0;
    if (!ok || pid <= 0 || !readFileId(fields[5], &major, &minor, &ino) || ino != inode) continue;
    if (major == ::major(device) && minor == ::minor(device)) byDevice = pid;
    if (byInode != pid) ++inodeHolders;
    byInode = pid;
  }
  if (byDevice > 0) return byDevice;
  return inodeHolders == 1 ? byInode : 0;
}

QByteArray turnNoteBytes(const TurnNote& note) {
  return QByteArray::number(note.pid) + '\n' + note.windows.left(kMaxWindowsText).toUtf8() + '\n';
}

std::optional<TurnNote> readTurnNote(const QByteArray& bytes) {
  const qsizetype end = bytes.indexOf('\n');
  if (end <= 0) return std::nullopt;
  bool ok = false;
  TurnNote note;
  note.pid = bytes.left(end).toLongLong(&ok);
  if (!ok || note.pid <= 0) return std::nullopt;
  const qsizetype windowsEnd = bytes.indexOf('\n', end + 1);
  if (windowsEnd < 0) return std::nullopt;
  const QString windows = QString::fromUtf8(bytes.mid(end + 1, windowsEnd - end - 1));
  for (const QChar c : windows)
    if (c.isPrint() && note.windows.size() < kMaxWindowsText) note.windows.append(c);
  note.windows = note.windows.trimmed();
  return note;
}

QString lockHolderText(const LockHolderFacts& facts) {
  if (facts.pid <= 0) return QStringLiteral("un altro programma (non si sa quale)");
  const QString pid = QString::number(facts.pid);
  if (!facts.windows.isEmpty()) {
    const bool several = facts.windows.contains(u',');
    return QStringLiteral("%1 %2 del programma (processo %3)")
        .arg(several ? QStringLiteral("le finestre") : QStringLiteral("la finestra"), facts.windows,
             pid);
  }
  if (facts.thisProgram) return QStringLiteral("una finestra del programma (processo %1)").arg(pid);
  if (!facts.command.isEmpty())
    return QStringLiteral("il programma \"%1\" (processo %2)").arg(facts.command, pid);
  return QStringLiteral("un altro programma (processo %1)").arg(pid);
}

LockHolderFacts lockHolderOf(int fd, const QByteArray& note) {
  LockHolderFacts facts;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return facts;
  facts.pid = flockHolderPid(readProcFile(QStringLiteral("/proc/locks")), st.st_dev, st.st_ino);
  if (facts.pid <= 0) return facts;
  const QString proc = QStringLiteral("/proc/%1/").arg(facts.pid);
  if (const std::optional<TurnNote> n = readTurnNote(note); n && n->pid == facts.pid)
    facts.windows = n->windows;
  const QString exe = QFile::symLinkTarget(proc + QStringLiteral("exe"));
  facts.thisProgram =
      !exe.isEmpty() && exe == QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  facts.command = QString::fromUtf8(readProcFile(proc + QStringLiteral("comm"))).trimmed();
  return facts;
}

}  // namespace vendolin
