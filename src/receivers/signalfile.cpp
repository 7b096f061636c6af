#include "receivers/signalfile.h"

#include "common/cp1252.h"
#include "common/timetext.h"

namespace vendolin::receivers {

QString orderCode(const QByteArray& content) { return fromCp1252(content.left(2)); }

QString orderCodeRecord(const QString& code, const QTime& time) {
  return code + u' ' + timeText(time);
}

}  // namespace vendolin::receivers
