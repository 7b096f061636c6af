// The position publisher's SMS notification: the phone list's buttons and the batch to it.
#include <QPointer>

#include "platform/inet.h"
#include "platform/services.h"
#include "notifications/smssender.h"
#include "tsservers/phonelist.h"
#include "tsservers/vendolin3.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {

namespace {
const QString kPhoneList = QString::fromLatin1(kPhoneListPath);
}  // namespace

void Vendolin3::connectSms() {
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  // An entry is one text field of a record.
  ui::useAsSavedBox(inserisci);
}

void Vendolin3::Command3_Click() {
  const QString entry = inserisci->text();
  if (!appendRecord({Field::text(entry)}, services_.paths.forWriting(kPhoneList))) {
    services_.dialogs->message(QStringLiteral("Impossibile aggiungere il numero alla lista ") +
                               services_.paths.shownPath(kPhoneList));
    return;
  }
  numero->addItem(entry);
}

void Vendolin3::Command5_Click() {
  const QList<QListWidgetItem*> selected = numero->selectedItems();
  const QString chosen = selected.isEmpty() ? QString() : selected.first()->text();
  // A list that is there but cannot be read is left as it is: rewriting it would lose it.
  const std::optional<QStringList> entries = readPhoneListFile(services_.paths.toLocal(kPhoneList));
  if (!entries) {
    services_.dialogs->message(QStringLiteral("Impossibile leggere la lista dei numeri ") +
                               services_.paths.shownPath(kPhoneList));
    return;
  }
  const QStringList kept = phoneListWithout(*entries, chosen);
  if (!writeRecordsAtomically(phoneListRecords(kept), services_.paths.forWriting(kPhoneList))) {
    services_.dialogs->message(QStringLiteral("Impossibile salvare la lista dei numeri ") +
                               services_.paths.shownPath(kPhoneList));
    return;
  }
  numero->clear();
  numero->addItems(kept);
}

bool Vendolin3::SMS() {
  const QTime now = services_.clock->now().time();
  const std::optional<QStringList> entries = readPhoneListFile(services_.paths.toLocal(kPhoneList));
  if (!entries) {
    List1->addItem(smsNoNumberLine(
        now, QStringLiteral("impossibile leggere la lista dei numeri ") +
                 services_.paths.shownPath(kPhoneList)));
    return false;
  }
  QStringList numbers;
  for (const QString& entry : *entries) {
    if (const std::optional<QString> number = smsNumber(entry))
      numbers.append(*number);
    else
      List1->addItem(smsNotANumberLine(now, entry));
  }
  if (numbers.isEmpty()) {
    List1->addItem(smsNoNumberLine(
        now, QStringLiteral("nessun numero nella lista ") + services_.paths.shownPath(kPhoneList)));
    return false;
  }
  const QPointer<Vendolin3> self(this);
  const notifications::SmsOutcome out =
      notifications::runSmsBatch(services_, notifications::kSmsVendolin3, Inet2.get(), Mex, numbers);
  if (self && !out.boardLine.isEmpty()) List1->addItem(out.boardLine);
  return out.sent;
}

}  // namespace vendolin::tsservers
