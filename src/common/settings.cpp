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
          QString::fromLatin1(kBrokerFtpPassword),
          QString::fromLatin1(kMailAllowClearLoginHosts)};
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

// The group of the keys that have none, as a "[General]" line names it.
const QString kNoGroup = QStringLiteral("General");

bool enclosedInQuotes(QStringView text) {
  return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

bool holdsLineBreak(QStringView text) {
  return text.contains(u'\n') || text.contains(u'\r');
}

// A group or a name that a line gives back as it is.
bool writableKeyPart(QStringView part) {
  if (part.isEmpty() || part != part.trimmed() || holdsLineBreak(part) ||
      !part.toString().isValidUtf16())
    return false;
  return !part.startsWith(u'[') && !part.startsWith(u';') && !part.startsWith(u'#');
}

bool readSettings(QIODevice& device, QSettings::SettingsMap& map) {
  const QMap<QString, QString> values = readSettingsText(QString::fromUtf8(device.readAll()));
  for (auto it = values.cbegin(); it != values.cend(); ++it) map.insert(it.key(), it.value());
  return true;
}

bool writeSettings(QIODevice& device, const QSettings::SettingsMap& map) {
  QMap<QString, QString> values;
  for (auto it = map.cbegin(); it != map.cend(); ++it) values.insert(it.key(), it->toString());
  const std::optional<QByteArray> bytes = settingsFileBytes(values);
  return bytes && device.write(*bytes) == bytes->size();
}

// settings.ini's own format, registered with QSettings once.
QSettings::Format settingsFormat() {
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("ini"), &readSettings, &writeSettings);
  return format;
}

}  // namespace

QString settingValueAsWritten(QStringView written) {
  QStringView value = written.trimmed();
  if (enclosedInQuotes(value)) value = value.sliced(1, value.size() - 2);
  return value.toString();
}

std::optional<QString> writtenSettingValue(const QString& value) {
  if (holdsLineBreak(value) || !value.isValidUtf16()) return std::nullopt;
  if (value != value.trimmed() || enclosedInQuotes(value)) return u'"' + value + u'"';
  return value;
}

QMap<QString, QString> readSettingsText(QStringView text) {
  QMap<QString, QString> values;
  if (text.startsWith(QChar(0xfeff))) text = text.sliced(1);
  QString group;
  for (QStringView line : text.tokenize(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
    if (trimmed.startsWith(u'[')) {
      const qsizetype close = trimmed.lastIndexOf(u']');
      if (close < 0) continue;
      group = trimmed.sliced(1, close - 1).trimmed().toString();
      if (group == kNoGroup) group.clear();
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QStringView name = line.first(equals).trimmed();
    if (name.isEmpty()) continue;
    const QString key = group.isEmpty() ? name.toString() : group + u'/' + name.toString();
    values.insert(key, settingValueAsWritten(line.sliced(equals + 1)));
  }
  return values;
}

std::optional<QByteArray> settingsFileBytes(const QMap<QString, QString>& values) {
  // Each group once, its keys together: "[group]" and its lines.
  QMap<QString, QStringList> groups;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const QString& key = it.key();
    const qsizetype slash = key.indexOf(u'/');
    const QString group = slash < 0 ? kNoGroup : key.first(slash);
    const QString name = slash < 0 ? key : key.sliced(slash + 1);
    // A key that another line would read back otherwise ("General/x" reads as "x").
    if (!writableKeyPart(group) || !writableKeyPart(name) || name.contains(u'=') ||
        group.contains(u']') || (slash >= 0 && group == kNoGroup))
      return std::nullopt;
    const std::optional<QString> value = writtenSettingValue(it.value());
    if (!value) return std::nullopt;
    groups[group].append(name + u'=' + *value);
  }
  QByteArray bytes;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    if (!bytes.isEmpty()) bytes.append('\n');
    bytes.append((u'[' + it.key() + QStringLiteral("]\n")).toUtf8());
    for (const QString& line : it.value()) bytes.append((line + u'\n').toUtf8());
  }
  return bytes;
}

Settings::Settings(const QString& filePath) : path_(filePath) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  const bool isNew = !QFileInfo::exists(path_);
  if (isNew) {
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
  QFile::setPermissions(path_, kOwnerOnly);
  ini_ = std::make_unique<QSettings>(path_, settingsFormat());
  if (isNew) {
    for (const QString& key : setting::knownKeys()) ini_->setValue(key, QString());
    sync();
  }
}

Settings::~Settings() = default;

QString Settings::value(const QString& key) const { return ini_->value(key).toString(); }

bool Settings::setValue(const QString& key, const QString& value) {
  // One value that cannot be written would keep the whole file from being written.
  if (!writtenSettingValue(value)) return false;
  ini_->setValue(key, value);
  return sync();
}

bool Settings::sync() {
  ini_->sync();
  QFile::setPermissions(path_, kOwnerOnly);
  return ini_->status() == QSettings::NoError;
}

}  // namespace vendolin
