#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/textrecord.h"
#include "support/printers.h"

namespace vendolin::test {

// A private folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& relative) const;
  // Writes a file (creating its folders) and returns its path.
  QString write(const QString& relative, const QByteArray& bytes) const;
  static QByteArray read(const QString& path);
  // The file's permission bits as ls shows them in octal (0600, 0700).
  static int mode(const QString& path);
  // Waits until a file exists (one that a started program writes); false after the timeout.
  static bool waitForFile(const QString& path, int timeoutMs = 10000);

 private:
  QTemporaryDir dir_;
};

// The process's umask set for as long as it lives, then put back.
class ScopedUmask {
 public:
  explicit ScopedUmask(int mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  int before_;
};

// Whether the user's own group (that of the folders the user makes) is the user's alone here, so
// that a folder it may write in (Debian's umask 002) is taken as the user's.
bool ownGroupIsPrivate();

// The system's file steps, but a rename fails while `fail` is set, as on a full disk or a
// read-only folder (which the tests, run as root, cannot make).
class FailingRename final : public FileSync {
 public:
  bool syncFile(int descriptor) override { return systemFileSync().syncFile(descriptor); }
  bool rename(const QString& from, const QString& to) override {
    return !fail && systemFileSync().rename(from, to);
  }
  bool syncFolder(const QString& folder) override { return systemFileSync().syncFolder(folder); }
  bool fail = false;
};

}  // namespace vendolin::test
