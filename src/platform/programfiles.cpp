#include "platform/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vendolin {

QString programFile(const QString& name, const QString& built) {
  if (QCoreApplication::instance()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isFile()) return beside;
  }
  return built;
}

}  // namespace vendolin
