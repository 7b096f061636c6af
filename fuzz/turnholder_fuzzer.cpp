// What a process waiting for a turn reads of the holder: the system's list of locks (another
// process's lines are in it) and the note in the lock file (any program can write there). The
// holder found is a listed holder of a flock, never a waiter; a note read back is a process
// number and at most 200 printable characters of windows, which write back as they were read;
// the holder's text is one line. The record of a shared file's latest change beside its lock
// (any program can write there too): a stamp read back has an id of at most 64 letters, digits
// and dashes and a time not negative, and writes back as it was read.

#include <QList>

#include <sys/sysmacros.h>

#include "fuzzing.h"
#include "platform/changestamp.h"
#include "platform/lockholder.h"

namespace vendolin::fuzz {
namespace {

void checkHolder(const QByteArray& list, quint64 device, quint64 inode) {
  const qint64 pid = flockHolderPid(list, device, inode);
  FUZZ_REQUIRE(pid >= 0, "no negative process is named", QString::number(pid));
  if (pid == 0) return;
  bool listed = false;
  for (const QByteArray& line : list.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid) listed = true;
  }
  FUZZ_REQUIRE(listed, "the holder named is listed as holding a flock", QString::number(pid));
}

void checkNote(const QByteArray& bytes) {
  const std::optional<TurnNote> note = readTurnNote(bytes);
  if (!note) return;
  const QString detail = shown(QString::fromUtf8(bytes));
  FUZZ_REQUIRE(note->pid > 0, "a note names a process", detail);
  FUZZ_REQUIRE(note->windows.size() <= 200, "the windows' text is at most 200 characters", detail);
  for (const QChar c : note->windows)
    FUZZ_REQUIRE(c.isPrint(), "the windows' text is printable", detail);
  const std::optional<TurnNote> again = readTurnNote(turnNoteBytes(*note));
  FUZZ_REQUIRE(again && again->pid == note->pid && again->windows == note->windows,
               "a note written back reads the same", detail);
  const QString text = lockHolderText({note->pid, note->windows, true, {}});
  FUZZ_REQUIRE(!text.contains(u'\n') && !text.contains(u'\r'), "the holder's text is one line",
               shown(text));
}

void checkStamp(const QByteArray& bytes) {
  const std::optional<ChangeStamp> stamp = readChangeStamp(bytes);
  if (!stamp) return;
  const QString detail = shown(QString::fromLatin1(bytes));
  FUZZ_REQUIRE(stamp->ns >= 0, "a stamp's time is not negative", detail);
  FUZZ_REQUIRE(stamp->boot.size() <= 64, "a stamp's id is at most 64 characters", detail);
  for (const QChar c : stamp->boot)
    FUZZ_REQUIRE(c == u'-' || (c.isLetterOrNumber() && c.unicode() < 128),
                 "a stamp's id is letters, digits and dashes", detail);
  FUZZ_REQUIRE(readChangeStamp(changeStampBytes(*stamp)) == stamp,
               "a stamp written back reads the same", detail);
  FUZZ_REQUIRE(!stamp->after(*stamp), "no stamp comes after itself", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  const unsigned major = in.ConsumeIntegral<uint8_t>();
  const unsigned minor = in.ConsumeIntegral<uint8_t>();
  const quint64 inode = in.ConsumeIntegralInRange<quint64>(0, 100000);
  const QByteArray bytes = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
  checkHolder(bytes, makedev(major, minor), inode);
  checkNote(bytes);
  checkStamp(bytes);
  return 0;
}
