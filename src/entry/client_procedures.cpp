// The launcher's procedures that nothing in the window calls (but the hidden "Test"): notices,
// layouts, the local signal file, the conditional order, the transfers and the version check.
#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include "common/textrecord.h"
#include "drivers/pausatempo.h"
#include "entry/client.h"
#include "notifications/news.h"
#include "entry/updates.h"
#include "platform/inet.h"
#include "platform/pricelinks.h"
#include "platform/services.h"
#include "receivers/ordercode.h"
#include "receivers/providerftp.h"
#include "ui/controls.h"

namespace vendolin::entry {

void Client::avvisoinversione() {
  services_.dialogs->message(
      QStringLiteral("Attenzione se questa casella è attivata i segnali automatici saranno "
                     "invertiti Buy -> Sell e viceversa"));
}

bool Client::Command10_Click() {
  // The launcher has no platform box: its text is never the placeholder, so no warning.
  return receivers::writeTestOrderCode(services_, receivers::kOrderCodeClient, QString());
}

bool Client::provaftp() { return receivers::provaftp(services_, *Inet1_); }

void Client::riducifinestra() { resize(ui::twips(300), height()); }

std::optional<std::array<bool, 3>> Client::impostalinkdde() {
  // Neither the source box nor the code box is on the launcher: both read empty.
  return vendolin::impostalinkdde(QString(), QString(), PriceLinks{});
}

receivers::OrderWindowValues Client::orderValues() const {
  receivers::OrderWindowValues v;
  v.tol = macroValues.tol;
  v.contratti = macroValues.contratti.number().value_or(0);
  v.posizione = macroValues.posizione.number().value_or(0);
  v.simbolotoll = macroValues.simbolotoll;
  v.chiudi = macroValues.chiudi;
  v.inverti = macroValues.inverti;
  v.apri = macroValues.apri;
  v.lines = macroValues;
  return v;
}

void Client::takeOrderValues(const receivers::OrderWindowValues& v) {
  // A build wrote the quantity into the lines' values; the platform is the routine's.
  macroValues = v.lines;
  macroValues.tol = v.tol;
}

void Client::auto_() {
  const QPointer<Client> self(this);
  receivers::OrderWindowValues v = orderValues();
  // The launcher has no platform list: its text reads empty.
  const receivers::OrderCodeOutcome out =
      receivers::runOrderCode(services_, receivers::kOrderCodeClient, QString(), v);
  if (!self) return;
  takeOrderValues(v);
  Text1->setPlainText(out.record);
}

receivers::ConditionalOrderOutcome Client::ordinicondizionati(
    receivers::ConditionalOrderRecord ordinecondizionato) {
  const QPointer<Client> self(this);
  receivers::OrderWindowValues v = orderValues();
  receivers::ConditionalOrderOutcome out = receivers::ordinicondizionati(
      services_, receivers::kConditionalClient, std::move(ordinecondizionato), QString(), v, this);
  if (self) takeOrderValues(v);
  return out;
}

std::optional<QString> Client::calcolarapporto(const QString& quotazione, const QString& divisore) {
  return receivers::calcolarapporto(quotazione, divisore);
}

bool Client::scaricainet(const QString& address, const QString& localPath) {
  const QPointer<Client> self(this);
  Inet& inet = *Inet1_;
  if (inet.StillExecuting()) {
    services_.dialogs->message(
        QStringLiteral("Impossibile scaricare %1: un altro trasferimento è in corso.")
            .arg(address));
    return false;
  }
  inet.setURL(address);
  // The account boxes it reads are not on the launcher: both empty.
  inet.setUserName(QString());
  inet.setPassword(QString());
  const std::optional<QByteArray> body = inet.OpenURLBytes();
  if (!self) return false;
  if (!body) {
    services_.dialogs->message(
        QStringLiteral("Impossibile scaricare %1: %2").arg(address, inet.errorText()));
    return false;
  }
  // Written whole through a temporary file: an older, longer file keeps none of its bytes.
  if (!writeFileAtomically(services_.paths.forWriting(localPath), *body)) {
    services_.dialogs->message(QStringLiteral("Impossibile scrivere il file ") +
                               services_.paths.shownPath(localPath));
    return false;
  }
  return true;
}

QString Client::statoconnessione(std::int16_t code) const { return entry::statoconnessione(code); }

QString Client::confrontaaggiornamenti(const QStringList& lines) {
  const QString message = entry::confrontaaggiornamenti(nullptr, lines);
  services_.dialogs->message(message);
  return message;
}

bool Client::pause(double seconds) {
  const QPointer<Client> self(this);
  PausaTempo wait(services_, PauseSeconds::Whole);
  wait(seconds);
  return !self.isNull();
}

Client::UpdateCheck Client::update() {
  UpdateCheck out;
  const QPointer<Client> self(this);
  const QString versionFile = QString::fromLatin1(kVersionFile);
  const QString local = services_.paths.forWriting(versionFile);
  const QString shownVersionFile = services_.paths.shownPath(versionFile);
  const auto read = [&local]() -> std::optional<QString> {
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return versionField(file.readAll());
  };

  const std::optional<QString> stored = read();
  if (!stored) {
    out.problem = QStringLiteral("Impossibile leggere il file ") + shownVersionFile;
    return out;
  }
  out.stored = *stored;
  if (out.stored.isEmpty()) {
    out.stored = QString::number(kDefaultVersion);
    if (!writeRecordsAtomically({{Field::number(kDefaultVersion)}}, local)) {
      out.problem = QStringLiteral("Impossibile scrivere il file ") + shownVersionFile;
      return out;
    }
    QCoreApplication::processEvents();
    if (!self) return out;
  }
  // The file stays until the vendor's has arrived whole (the get replaces it only then).
  if (!pause(1) || !pause(1)) return out;

  Inet& inet = *Inet1_;
  notifications::useVendorFtp(services_, inet);
  if (!inet.waitWhileExecuting() || !pause(1)) return out;
  const QString command = QStringLiteral("get  /") +
                          services_.settings.value(QString::fromLatin1(setting::kVendorTopFolder)) +
                          QString::fromLatin1(kVendorVersionFile) + u' ' + versionFile;
  const bool started = inet.Execute(inet.URL(), command);
  if (started && !inet.waitWhileExecuting()) return out;
  const bool arrived = started && inet.succeeded();
  const QString why = inet.errorText();
  if (!pause(1)) return out;
  if (!arrived) {
    out.problem = QStringLiteral("Versione del fornitore non scaricata: ") + why;
    return out;
  }

  out.vendor = read();
  if (!out.vendor) {
    out.problem = QStringLiteral("Impossibile leggere il file ") + shownVersionFile;
    return out;
  }
  if (!newerVersion(out.stored, *out.vendor)) return out;
  if (!pause(1)) return out;
  startUpdater(services_, QStringLiteral("Aggiornamento Software - Disattivare il firewall (se "
                                         "attivo) e permere OK per proseguire"));
  out.updaterStarted = true;
  return out;
}

}  // namespace vendolin::entry
