#include "common/systemerror.h"

#include <cerrno>
#include <cstring>

namespace vendolin {

QString systemErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return QStringLiteral("permesso negato");
    case EROFS:
      return QStringLiteral("file system in sola lettura");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("spazio esaurito");
    case ENOENT:
      return QStringLiteral("non esiste");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

}  // namespace vendolin
