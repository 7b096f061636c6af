#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "support/tempdir.h"

namespace vendolin::test {

// An "xdg-open" of the test's, first on $PATH while it lives: it writes what it was asked to
// open into `argumentFile()`, waits `pauseSeconds` and ends with `status` (4 is xdg-open's "no
// program opens this").
class StandInOpener {
 public:
  explicit StandInOpener(int status, const char* pauseSeconds = "0.3")
      : path_(qgetenv("PATH")) {
    const QString script = dir_.write(
        QStringLiteral("xdg-open"),
        "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.txt\"\nsleep " +
            QByteArray(pauseSeconds) + "\nexit " + QByteArray::number(status) + "\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + path_);
  }
  ~StandInOpener() { qputenv("PATH", path_); }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  QString argumentFile() const { return dir_.file(QStringLiteral("opened.txt")); }

 private:
  TempDir dir_;
  QByteArray path_;
};

}  // namespace vendolin::test
