#include "notifications/news.h"

#include <QFile>

#include "common/textrecord.h"
#include "platform/inet.h"
#include "platform/services.h"

namespace vendolin::notifications {

void useVendorFtp(Services& services, Inet& component) {
  const Settings& settings = services.settings;
  component.setURL(QStringLiteral("FTP://") +
                   settings.value(QString::fromLatin1(setting::kVendorFtpHost)));
  component.setUserName(settings.value(QString::fromLatin1(setting::kVendorFtpUser)));
  component.setPassword(services.secretSetting(QString::fromLatin1(setting::kVendorFtpPassword)));
}

NewsRoutine::NewsRoutine(Services& services, Inet& component, const NewsFiles& files)
    : services_(services), inet_(component), files_(files) {}

NewsRoutine::Outcome NewsRoutine::run() {
  Outcome out;
  if (running_) return out;
  running_ = true;
  out.ran = true;

  const QString newsPath = QString::fromLatin1(files_.local);
  const QString local = services_.paths.forWriting(newsPath);
  out.previous = readFirstField(local).value_or(QString());

  useVendorFtp(services_, inet_);
  QFile::remove(local);
  const QString remote = QString::fromLatin1(files_.remoteBefore) +
                         services_.settings.value(QString::fromLatin1(setting::kVendorTopFolder)) +
                         QString::fromLatin1(files_.remoteAfter);
  if (inet_.Execute(inet_.URL(), QStringLiteral("get  ") + remote + u' ' + newsPath)) {
    if (!inet_.waitWhileExecuting()) return out;  // the window went away meanwhile
  }
  const std::optional<QString> read = readFirstField(local);
  out.fetched = read.has_value();
  out.current = read.value_or(QString());
  running_ = false;
  return out;
}

void openVendorPage(Services& services, const QString& path) {
  const QString web = services.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (web.trimmed().isEmpty()) {
    services.dialogs->message(missingSettingText(
        services, QStringLiteral("Indirizzo web del fornitore"), setting::kVendorWebAddress));
    return;
  }
  openOrTell(services, web + path, QStringLiteral("C:\\"));
}

QString contactLine(const QStringList& parts) {
  QStringList set;
  for (const QString& p : parts)
    if (!p.trimmed().isEmpty()) set.append(p.trimmed());
  return set.join(QStringLiteral(" - "));
}

QString vendorContactLine(const Settings& settings) {
  const auto value = [&settings](const char* key) {
    return settings.value(QString::fromLatin1(key));
  };
  return contactLine({value(setting::kVendorWebAddress), value(setting::kVendorContactEmail),
                      value(setting::kVendorContactTelephone)});
}

}  // namespace vendolin::notifications
