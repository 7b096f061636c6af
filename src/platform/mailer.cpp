#include "platform/mailer.h"

#include <QUrl>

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

}  // namespace vendolin
