#include "platform/transfer.h"

#include "common/settings.h"

namespace vendolin {

TransferLimits transferLimits(const Settings& settings) {
  const TransferLimits defaults;
  TransferLimits limits;
  limits.connectMs =
      secondsSettingMs(settings, setting::kTransferConnectTimeout, defaults.connectMs);
  limits.transferMs = secondsSettingMs(settings, setting::kTransferTimeout, defaults.transferMs);
  limits.downloadMs = secondsSettingMs(settings, setting::kDownloadTimeout, defaults.downloadMs);
  return limits;
}

}  // namespace vendolin
