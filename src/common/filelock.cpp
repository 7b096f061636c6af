#include "common/filelock.h"

namespace vendolin {

QString sharedFileBusyText(const QString& shownFile, const QString& holder) {
  return QStringLiteral("il file %1 è in uso da troppo tempo: lo tiene %2")
      .arg(shownFile, holder.isEmpty() ? QStringLiteral("un altro processo (non si sa quale)")
                                       : holder);
}

}  // namespace vendolin
