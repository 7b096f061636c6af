#include "platform/mailer.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

#include "common/settings.h"

namespace vendolin {

QString mailServerAddress(const MailServer& server, QString* fault) {
  const QString host = server.host.trimmed();
  if (host.isEmpty()) {
    *fault = QStringLiteral("server SMTP non indicato");
    return QString();
  }
  int port = 25;
  if (!server.port.trimmed().isEmpty()) {
    bool ok = false;
    port = server.port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
      *fault = QStringLiteral("porta SMTP non valida: ") + server.port;
      return QString();
    }
  }
  QUrl url;
  url.setScheme(port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
  url.setHost(host, QUrl::StrictMode);
  url.setPort(port);
  if (!url.isValid() || url.host().isEmpty()) {
    *fault = QStringLiteral("server SMTP non valido: ") + host;
    return QString();
  }
  return url.toString(QUrl::FullyEncoded);
}

bool clearLoginAllowed(const QString& setting, const QString& host) {
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  const QString wanted = host.trimmed();
  if (wanted.isEmpty()) return false;
  const QStringList hosts = setting.split(separators, Qt::SkipEmptyParts);
  return std::any_of(hosts.begin(), hosts.end(), [&](const QString& allowed) {
    return allowed.compare(wanted, Qt::CaseInsensitive) == 0;
  });
}

QString noEncryptionText(const QString& host, const QString& settingsFile) {
  return QStringLiteral(
             "il server SMTP %1 non offre una connessione cifrata (STARTTLS): la password non "
             "viene inviata in chiaro. Usare la porta 465 o un server che offre STARTTLS, oppure "
             "aggiungere %1 all'impostazione %2 del file %3")
      .arg(host.trimmed(), QString::fromLatin1(setting::kMailAllowClearLoginHosts), settingsFile);
}

}  // namespace vendolin
