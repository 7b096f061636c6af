#include "common/filelock.h"

namespace vendolin {

QString sharedFileBusyText(const QString& shownFile) {
  return QStringLiteral(
             "il file %1 è in uso da un'altra finestra del programma, che lo tiene "
             "da troppo tempo")
      .arg(shownFile);
}

}  // namespace vendolin
