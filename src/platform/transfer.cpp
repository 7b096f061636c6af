#include "platform/transfer.h"

#include "common/settings.h"

namespace vendolin {
namespace {

int secondsSetting(const Settings& settings, const char* key, int defaultMs) {
  bool ok = false;
  const double seconds = settings.value(QString::fromLatin1(key)).trimmed().toDouble(&ok);
  // A day is far beyond any transfer; larger values are taken as typing mistakes.
  if (!ok || seconds <= 0 || seconds > 86'400) return defaultMs;
  return qMax(1, static_cast<int>(seconds * 1000));
}

}  // namespace

TransferLimits transferLimits(const Settings& settings) {
  const TransferLimits defaults;
  TransferLimits limits;
  limits.connectMs = secondsSetting(settings, setting::kTransferConnectTimeout, defaults.connectMs);
  limits.transferMs = secondsSetting(settings, setting::kTransferTimeout, defaults.transferMs);
  limits.downloadMs = secondsSetting(settings, setting::kDownloadTimeout, defaults.downloadMs);
  return limits;
}

}  // namespace vendolin
