#include "common/urltext.h"

#include <QUrl>

namespace vendolin {

QString encodeQueryValue(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace vendolin
