#include "common/channelline.h"

#include "common/textrecord.h"
#include "common/timetext.h"

namespace vendolin {

QString rigacanale(const QString& time, const QString& channel, const QString& text) {
  return time + QStringLiteral("  Canale: ") + channel + QStringLiteral("    ") + text;
}

bool appendRigacanale(const QString& localPath, const QTime& time, const QString& channel,
                      const QString& text) {
  return appendRecord({Field::text(rigacanale(timeText(time), channel, text))}, localPath);
}

}  // namespace vendolin
