#include "serving/serverlines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/cp1252.h"
#include "common/settings.h"
#include "common/textvalue.h"

namespace vendolin::serving {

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

QString rejectedEntriesText(const QStringList& entries, qsizetype unread, bool nobodyAllowed) {
  QStringList quoted;
  for (const QString& e : entries.first(std::min<qsizetype>(entries.size(), kShownRejectedEntries)))
    quoted.append(u'"' +
                  (e.size() > kShownEntryCharacters
                       ? e.first(kShownEntryCharacters) + QStringLiteral("...")
                       : e) +
                  u'"');
  const QString setting = QString::fromLatin1(setting::kServerAllowedClients);
  QString text;
  if (!entries.isEmpty()) {
    text = QStringLiteral(
               "Server dei segnali: voci non valide nell'impostazione %1, "
               "che non ammettono nessuno: %2")
               .arg(setting, quoted.join(QStringLiteral(", ")));
    if (entries.size() > kShownRejectedEntries)
      text += QStringLiteral(" e altre %1").arg(entries.size() - kShownRejectedEntries);
    text += u'.';
  }
  if (unread > 0) {
    if (!text.isEmpty()) text += u' ';
    text += QStringLiteral(
                "Server dei segnali: l'impostazione %1 ha troppe voci; le ultime %2 non sono "
                "state lette e non ammettono nessuno.")
                .arg(setting)
                .arg(unread);
  }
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

QString refusedAgainLine(const QString& address, qint64 count) {
  return QStringLiteral(
             "Connessione rifiutata: %1 non è tra i client ammessi (%2), altre %3 volte "
             "nell'ultimo minuto")
      .arg(address, QString::fromLatin1(setting::kServerAllowedClients))
      .arg(count);
}

QString refusedOthersLine(qint64 count) {
  return QStringLiteral(
             "Connessioni rifiutate: %1 nell'ultimo minuto da altri indirizzi che non sono tra i "
             "client ammessi (%2)")
      .arg(count)
      .arg(QString::fromLatin1(setting::kServerAllowedClients));
}

QString waitingForDescriptorsLine(int reserved) {
  return QStringLiteral(
             "Nuovi client in attesa: al programma restano meno di %1 descrittori di file "
             "liberi (il limite di file aperti del sistema); verranno accettati appena se ne "
             "liberano.")
      .arg(reserved);
}

std::optional<QString> RefusedPeers::refused(const QString& address, qint64 nowMs) {
  if (const auto it = byAddress_.find(address); it != byAddress_.end()) {
    ++it->second.count;
    return std::nullopt;
  }
  if (byAddress_.size() < kNamedRefusedPeers) {
    byAddress_.emplace(address, Count{nowMs, 0});
    return refusedLine(address);
  }
  if (others_.count == 0) others_.since = nowMs;
  ++others_.count;
  return std::nullopt;
}

QStringList RefusedPeers::due(qint64 nowMs) {
  QStringList lines;
  for (auto it = byAddress_.begin(); it != byAddress_.end();) {
    Count& c = it->second;
    if (nowMs - c.since < kMinuteMs) {
      ++it;
    } else if (c.count == 0) {
      it = byAddress_.erase(it);
    } else {
      lines.append(refusedAgainLine(it->first, c.count));
      c = Count{nowMs, 0};
      ++it;
    }
  }
  if (others_.count > 0 && nowMs - others_.since >= kMinuteMs) {
    lines.append(refusedOthersLine(others_.count));
    others_ = Count{};
  }
  return lines;
}

QString numbersExhaustedLine(const QString& address) {
  return QStringLiteral("Connessione rifiutata: %1, numeri utente esauriti").arg(address);
}

QString noLongerAllowedLine(const QString& address, quint32 number) {
  return QStringLiteral("Utente %1 disconnesso: %2 non è più tra i client ammessi (%3)")
      .arg(QString::number(number), address, QString::fromLatin1(setting::kServerAllowedClients));
}

QString unsentDataDroppedLine(quint32 number) {
  return QStringLiteral("Utente %1 disconnesso: non riceve i dati (oltre 1 MiB in attesa)")
      .arg(number);
}

}  // namespace vendolin::serving
