#include "common/channelline.h"

#include "common/textrecord.h"
#include "common/timetext.h"

namespace vendolin {

QString rigacanale(const QString& time, const QString& channel, const QString& text) {
  return time + QStringLiteral("  Canale: ") + channel + QStringLiteral("    ") + text;
}

QString twoDigits(const QString& box) {
  if (box.size() == 1) return u'0' + box;
  if (box.size() == 2) return box;
  return QString();
}

bool appendRigacanale(const QString& localPath, const QTime& time, const QString& channel,
                      const QString& text) {
  return appendRecord({Field::text(rigacanale(timeText(time), channel, text))}, localPath);
}

}  // namespace vendolin
