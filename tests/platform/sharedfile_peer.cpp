// Another process of the program changing the files a test's own process changes, as a window
// of another kind would:
//   sharedfile_peer save PATH TEXT COUNT        saves PATH whole COUNT times, each time 200
//                                               records of TEXT
//   sharedfile_peer count PATH ROOT COUNT       COUNT times, under the file's lock among the
//                                               turns of the data root ROOT, reads the number
//                                               in PATH and writes it again one more
//   sharedfile_peer setting PATH GROUP COUNT    adds to the settings file PATH the keys GROUP/k1
//                                               to GROUP/kCOUNT, one at a time, each set to
//                                               GROUP and its number
// It writes "ready" on a line once started, waits for a line on its input (so two peers begin
// together), does its work, writes how many steps failed and ends with 0 when none did.
#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "common/settings.h"
#include "common/textrecord.h"
#include "platform/sharedfiles.h"

using namespace vendolin;

namespace {

int saveMany(const QString& path, int count, const QString& text) {
  QList<Record> records;
  for (int i = 0; i < 200; ++i) records.append({Field::text(text)});
  int failed = 0;
  for (int i = 0; i < count; ++i)
    if (!writeRecordsAtomically(records, path, renameOnlyFileSync())) ++failed;
  return failed;
}

int countUp(const QString& path, const QString& root, int count) {
  SharedFileLocks locks(root);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const SharedChange changed = changeSharedFile(locks, path, [&] {
      const int now = readFirstField(path).value_or(QStringLiteral("0")).toInt();
      return writeRecordsAtomically({{Field::number(now + 1)}}, path, renameOnlyFileSync());
    });
    if (changed != SharedChange::Done) ++failed;
  }
  return failed;
}

// A disk slow to take the data: a write of settings.ini takes 2 ms between its reading of the
// file and its rename, as on a busy disk.
class SlowDisk final : public FileSync {
 public:
  bool syncFile(int) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
  bool rename(const QString& from, const QString& to) override {
    return systemFileSync().rename(from, to);
  }
  bool syncFolder(const QString&) override { return true; }
};

int setMany(const QString& path, const QString& group, int count) {
  SlowDisk disk;
  SharedFileLocks locks(QFileInfo(path).absolutePath());
  Settings settings(path, locks.locker(), disk);
  int failed = 0;
  for (int i = 1; i <= count; ++i)
    if (!settings.setValue(group + QStringLiteral("/k") + QString::number(i),
                           group + QString::number(i)))
      ++failed;
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string mode = argv[1];
  const QString path = QString::fromLocal8Bit(argv[2]);
  const QString third = QString::fromLocal8Bit(argv[3]);
  const int n = std::atoi(argv[4]);
  std::cout << "ready" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  int failed = 0;
  if (mode == "save")
    failed = saveMany(path, n, third);
  else if (mode == "count")
    failed = countUp(path, third, n);
  else if (mode == "setting")
    failed = setMany(path, third, n);
  else
    return 2;
  std::cout << failed << std::endl;
  return failed == 0 ? 0 : 1;
}
