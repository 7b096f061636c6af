#include "platform/accessibility.h"

#include <QAccessible>
#include <QtGlobal>

namespace vendolin {

void makeAccessibilityBridgeOffTheSessionBus() {
  constexpr char kBus[] = "AT_SPI_BUS_ADDRESS";
  if (!qEnvironmentVariableIsEmpty(kBus)) {
    QAccessible::isActive();
    return;
  }
  // An address of no transport: the bridge takes it when it is made, fails to reach it at once
  // and stays off, without a word.
  qputenv(kBus, "disabled:");
  QAccessible::isActive();
  qunsetenv(kBus);
}

}  // namespace vendolin
