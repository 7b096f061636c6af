#include "receivers/providerftp.h"

#include "platform/inet.h"
#include "platform/services.h"

namespace vendolin::receivers {

bool provaftp(Services& services, Inet& component) {
  const Settings& settings = services.settings;
  const QString host = settings.value(QString::fromLatin1(setting::kProviderFtpHost)).trimmed();
  if (host.isEmpty()) {
    services.dialogs->message(missingSettingText(
        services, QStringLiteral("Sito FTP del provider dei segnali"), setting::kProviderFtpHost));
    return false;
  }
  component.setURL(QStringLiteral("FTP://") + host);
  component.setUserName(settings.value(QString::fromLatin1(setting::kProviderFtpUser)));
  component.setPassword(services.secretSetting(QString::fromLatin1(setting::kProviderFtpPassword)));
  // A component still busy with an earlier request refuses the listing, as it refuses "CLOSE".
  if (component.StillExecuting()) return false;
  if (!component.Execute(QString(), QStringLiteral("DIR"))) {
    services.dialogs->message(QStringLiteral("Prova FTP non riuscita: ") + component.errorText());
    return false;
  }
  component.Execute(QString(), QStringLiteral("CLOSE"));
  return true;
}

}  // namespace vendolin::receivers
