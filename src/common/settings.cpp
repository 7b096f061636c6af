#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace vendolin {

namespace setting {

QStringList knownKeys() {
  return {QString::fromLatin1(kVendorFtpHost),
          QString::fromLatin1(kVendorFtpUser),
          QString::fromLatin1(kVendorFtpPassword),
          QString::fromLatin1(kVendorTopFolder),
          QString::fromLatin1(kVendorWebAddress),
          QString::fromLatin1(kVendorContactEmail),
          QString::fromLatin1(kVendorContactTelephone),
          QString::fromLatin1(kVendorSiteName),
          QString::fromLatin1(kVendorWebEditionName),
          QString::fromLatin1(kProviderHost),
          QString::fromLatin1(kSmsSender),
          QString::fromLatin1(kSmsCustomerCode),
          QString::fromLatin1(kSmsGatewayHost),
          QString::fromLatin1(kSmsGatewayUser),
          QString::fromLatin1(kSmsGatewayPassword),
          QString::fromLatin1(kServerPort),
          QString::fromLatin1(kServerAllowedClients),
          QString::fromLatin1(kClientServerPort),
          QString::fromLatin1(kClientDefaultServer),
          QString::fromLatin1(kShellRunner),
          QString::fromLatin1(kTransferConnectTimeout),
          QString::fromLatin1(kTransferTimeout),
          QString::fromLatin1(kDownloadTimeout),
          QString::fromLatin1(kDriverWindowWait),
          QString::fromLatin1(kAlertsOdbcConnection),
          QString::fromLatin1(kProviderFtpHost),
          QString::fromLatin1(kProviderFtpUser),
          QString::fromLatin1(kProviderFtpPassword),
          QString::fromLatin1(kBrokerFtpHost),
          QString::fromLatin1(kBrokerFtpUser),
          QString::fromLatin1(kBrokerFtpPassword)};
}

bool isSecret(const QString& key) { return key.endsWith(QStringLiteral("password")); }

}  // namespace setting

int secondsSettingMs(const Settings& settings, const char* key, int defaultMs) {
  bool ok = false;
  const double seconds = settings.value(QString::fromLatin1(key)).trimmed().toDouble(&ok);
  if (!ok || seconds <= 0 || seconds > 86'400) return defaultMs;
  return qMax(1, static_cast<int>(seconds * 1000));
}

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

Settings::Settings(const QString& filePath) : path_(filePath) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const bool isNew = !QFileInfo::exists(path_);
  if (isNew) {
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
  QFile::setPermissions(path_, kOwnerOnly);
  ini_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
  if (isNew) {
    for (const QString& key : setting::knownKeys()) ini_->setValue(key, QString());
    sync();
  }
}

Settings::~Settings() = default;

QString Settings::value(const QString& key) const { return ini_->value(key).toString(); }

bool Settings::setValue(const QString& key, const QString& value) {
  ini_->setValue(key, value);
  return sync();
}

bool Settings::sync() {
  ini_->sync();
  QFile::setPermissions(path_, kOwnerOnly);
  return ini_->status() == QSettings::NoError;
}

}  // namespace vendolin
