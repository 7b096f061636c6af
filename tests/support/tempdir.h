#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

}  // namespace vendolin::test
