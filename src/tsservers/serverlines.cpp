#include "tsservers/serverlines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/cp1252.h"
#include "common/settings.h"
#include "common/textvalue.h"

namespace vendolin::tsservers {

QString connectionLine(const QString& address, const QString& hostName, quint32 number,
                       const QString& time) {
  return shortConnectionLine(address, hostName, number) + QStringLiteral("   ") + time;
}

QString shortConnectionLine(const QString& address, const QString& hostName, quint32 number) {
  return address + hostName + u' ' + QString::number(number);
}

QString disconnectMessage(const QString& utente) {
  return QStringLiteral("utente ") + utente + QStringLiteral("disconnesso");
}

std::optional<quint32> clientNumberOf(const QString& utente, const QLocale& locale) {
  const std::optional<double> value = localeValue(utente, locale);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const double number = roundHalfEven(*value);
  if (number < 1 || number > std::numeric_limits<quint32>::max()) return std::nullopt;
  return static_cast<quint32>(number);
}

std::optional<quint16> listeningPortOf(const QString& setting) {
  const QString text = setting.trimmed();
  if (text.isEmpty()) return kDefaultPort;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const uint port = text.toUInt(&ok);
  if (!ok || port > std::numeric_limits<quint16>::max()) return std::nullopt;
  return static_cast<quint16>(port);
}

QString listenFailureReason(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::AddressInUseError:
      return QStringLiteral(
          "la porta è già usata da un altro programma o da un'altra finestra "
          "server");
    case QAbstractSocket::SocketAccessError:
      return QStringLiteral(
          "permesso negato: su Linux le porte sotto la 1024 richiedono un "
          "permesso apposito");
    case QAbstractSocket::SocketResourceError:
      return QStringLiteral("il sistema non ha risorse per un'altra connessione");
    case QAbstractSocket::SocketAddressNotAvailableError:
      return QStringLiteral("indirizzo non disponibile su questo computer");
    default:
      return QStringLiteral("errore di rete n. %1").arg(static_cast<int>(error));
  }
}

QString listenFailureText(quint16 port, const QString& reason, const QString& settingsFile) {
  return QStringLiteral(
             "Server dei segnali: impossibile restare in ascolto sulla porta %1 (%2). La "
             "finestra continua senza client. La porta si imposta con %3 nel file %4.")
      .arg(QString::number(port), reason, QString::fromLatin1(setting::kServerPort), settingsFile);
}

QString badPortText(const QString& setting, const QString& settingsFile) {
  return QStringLiteral(
             "Server dei segnali: il valore \"%1\" dell'impostazione %2 nel file %3 non è un "
             "numero di porta da 0 a 65535 (vuoto vale 1001). La finestra continua senza client.")
      .arg(setting.trimmed(), QString::fromLatin1(setting::kServerPort), settingsFile);
}

QString rejectedEntriesText(const QStringList& entries, bool nobodyAllowed) {
  QStringList quoted;
  for (const QString& e : entries) quoted.append(u'"' + e + u'"');
  QString text = QStringLiteral(
                     "Server dei segnali: voci non valide nell'impostazione %1, "
                     "che non ammettono nessuno: %2.")
                     .arg(QString::fromLatin1(setting::kServerAllowedClients),
                          quoted.join(QStringLiteral(", ")));
  if (nobodyAllowed) text += QStringLiteral(" Nessun client potrà connettersi.");
  return text;
}

QString unreadAllowListText(const QString& settingsFile) {
  return QStringLiteral("Server dei segnali: l'impostazione %1 non è stata letta dal file %2 "
                        "(si veda l'avviso su settings.ini). Nessun client potrà connettersi "
                        "finché non è scritta come \"allowed_clients=\" nel gruppo "
                        "\"[server]\".")
      .arg(QString::fromLatin1(setting::kServerAllowedClients), settingsFile);
}

QString listedClientText(QByteArrayView arrival) {
  QString text =
      fromCp1252(arrival.first(std::min(arrival.size(), kMaxListedClientText)).toByteArray());
  for (QChar& c : text) {
    if (!c.isPrint()) c = u' ';
  }
  return text.trimmed();
}

QString clientTextHeldBackLine(double perSecond) {
  return QStringLiteral(
             "Testo dei client non mostrato: ne arriva troppo (al massimo %1 righe al secondo)")
      .arg(perSecond);
}

QString refusedLine(const QString& address) {
  return QStringLiteral("Connessione rifiutata: %1 non è tra i client ammessi (%2)")
      .arg(address, QString::fromLatin1(setting::kServerAllowedClients));
}

QString numbersExhaustedLine(const QString& address) {
  return QStringLiteral("Connessione rifiutata: %1, numeri utente esauriti").arg(address);
}

QString unsentDataDroppedLine(quint32 number) {
  return QStringLiteral("Utente %1 disconnesso: non riceve i dati (oltre 1 MiB in attesa)")
      .arg(number);
}

}  // namespace vendolin::tsservers
