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

TransferResult Transfer::download(const QString& url, const QString& localPath) {
  const QList<TransferResult> results = downloadTogether({LineFile{url, localPath}});
  return results.value(0);
}

}  // namespace vendolin
