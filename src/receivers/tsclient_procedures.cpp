// The signal-server client's procedures beside its signal handling: the conditional order, the
// order code of the signal file, the layouts, the notices and the hidden download test.
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "common/cp1252.h"
#include "common/textvalue.h"
#include "platform/services.h"
#include "receivers/ordercode.h"
#include "receivers/positions.h"
#include "receivers/roomline.h"
#include "receivers/tsclient.h"

namespace vendolin::receivers {

void TSClient::ordinicondizionati() {
  receiverOrdinicondizionati(*this, services_, kConditionalTSClient);
}

void TSClient::auto_() {
  if (const std::optional<QString> record = receiverAuto(*this, services_, kOrderCodeTSClient))
    List2->addItem(*record);
}

LayoutControls TSClient::layoutControls() const {
  LayoutControls c;
  c.board = List1;
  c.lastMessage = txtOutput;
  c.testBox = List2;
  c.Command8 = Command8;
  c.Command9 = Command9;
  c.Line1 = Line1;
  c.Line12 = Line12;
  return c;
}

void TSClient::vistaestesa() { receivers::vistaestesa(layoutControls()); }

void TSClient::evidenziatest() { receivers::evidenziatest(layoutControls()); }

void TSClient::vistacompleta() { services_.sound->beep(); }

void TSClient::avvisofiledde() { receivers::avvisofiledde(services_); }

bool TSClient::apriprogrammi() { return receivers::apriprogrammi(services_); }

bool TSClient::scaricafile(const QString& address, const QString& localFile) {
  return services_.transfer->download(address, localFile).ok;
}

void TSClient::Command10_Click() {
  const QString web = services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress));
  if (web.trimmed().isEmpty()) {
    services_.dialogs->message(missingSettingText(
        services_, QStringLiteral("Indirizzo web del fornitore"), setting::kVendorWebAddress));
    return;
  }
  // The downloads land in a folder of the test's own, gone with it.
  const QTemporaryDir folder;
  const QPointer<TSClient> self(this);
  for (values.simb = 1; values.simb <= kChannelRows; ++values.simb) {
    const int n = values.simb;
    values.channel.clear();
    const QString room;
    values.inverti = 0;
    values.chiudi = 0;
    values.apri = 0;
    const RoomLineFile file = roomLineFile(web, room, values.channel);
    const QString local = folder.filePath(file.fileName);
    if (!pumpEvents()) return;
    if (!scaricafile(file.address, local)) continue;
    QFile f(local);
    if (!f.open(QIODevice::ReadOnly)) return;
    const std::optional<QString> line = roomLine(fromCp1252(f.readAll()));
    f.close();
    if (!line) return;
    values.segnaleinterotrim = *line;
    const QString value = positionLetterValue(*line);
    services_.dialogs->message(value);
    if (!self) return;
    values.contratti = textValue(rows.pezzi[n]->text());
    values.posizione = values.contratti * textValue(value);
    rows.segnaleprecedente[n]->setText(*line);
    List1->addItem(roomBoardLine(room, *line));
  }
}

}  // namespace vendolin::receivers
