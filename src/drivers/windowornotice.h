#pragma once

#include <QObject>
#include <QString>

#include "drivers/drivercontext.h"
#include "platform/services.h"

namespace vendolin {

// What a handed-over run or start tells once it has gone (its `done`, its `later`), when its
// window may have closed meanwhile: through the window while it lives (`toWindow`: a line in its
// list, its own box), else in a notice of the driver runs' kind, since nobody reads a closed
// window's list.
template <typename ToWindow>
void tellInWindowOrNotice(Services& services, const QObject* window, const QString& text,
                          ToWindow toWindow) {
  if (window)
    toWindow(text);
  else
    services.dialogs->notice(QString::fromLatin1(kDriverNoticeKind), text);
}

}  // namespace vendolin
