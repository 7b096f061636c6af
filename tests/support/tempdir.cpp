#include "support/tempdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include "common/ownership.h"

namespace vendolin::test {

bool ownGroupIsPrivate() {
  struct stat st {};
  st.st_mode = S_IFDIR | 0775;
  st.st_uid = ::geteuid();
  st.st_gid = ::getegid();
  return !othersMayWrite(st);
}

TempDir::TempDir() { dir_.setAutoRemove(true); }

QString TempDir::file(const QString& relative) const { return dir_.filePath(relative); }

QString TempDir::write(const QString& relative, const QByteArray& bytes) const {
  const QString p = file(relative);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  return p;
}

QByteArray TempDir::read(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

int TempDir::mode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

ScopedUmask::ScopedUmask(int mask) : before_(static_cast<int>(::umask(static_cast<mode_t>(mask)))) {}

ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(before_)); }

bool TempDir::waitForFile(const QString& path, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (QFileInfo::exists(path)) return true;
    QThread::msleep(20);
  }
  return QFileInfo::exists(path);
}

}  // namespace vendolin::test
