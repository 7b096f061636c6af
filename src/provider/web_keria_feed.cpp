// The provider window's spreadsheet feed: "Connetti Excel", the data-feed watchdog with its
// alarm and alert request, and the trade-out after a reconnection.
#include <QPointer>

#include "common/colours.h"
#include "common/textvalue.h"
#include "common/urltext.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "provider/web_keria.h"
#include "ui/controls.h"

namespace vendolin::provider {

using ui::setBackColour;

namespace {
constexpr auto kAlarmSound = "c:\\vendolin_keria\\alarm.wav";
}

void Web_keria::connettiExcel() {
  QPointer<Web_keria> self(this);
  openDocument(QString::fromLatin1(kPercorso) + QString::fromLatin1(kFeedWorkbook));
  if (!pumpEvents()) return;
  connetteDDE2();
  if (!self) return;
  Text19->setText(Text21->text());
  setBackColour(Command11, colour::kLightGreen);
  setBackColour(Text19, colour::kLightGreen);
  for (int n = 1; n <= kChannels; ++n) setBackColour(Text10[n], colour::kWindowBackground);
  Command11->setText(QStringLiteral("Connessione Excel attiva"));
  refreshsegnali();
  // Automatic operation resumes: polling goes on from here until the next alarm.
  pollingSuspended_ = false;
  Timer1->start();
  Timer3->start();
}

void Web_keria::orario_Change(int) {
  // The time comes from the feed.
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<Web_keria> self(this);
  Text19->setText(Text21->text());
  if (!Check7->isChecked()) return;
  Check7->setChecked(false);
  for (int n = 1; n <= kChannels; ++n) {
    if (simbolotol[n]->text().isEmpty() || !Check2[n]->isChecked()) continue;
    placeOrder(n, takeOrder(n, orderInputs_), {{PadOperation::TradeOut}},
               QStringLiteral("Trade_out: esegue trade out a seguito di una riconnessione che si è "
                              "verificata dopo una disconnessione"));
    if (!self) return;
  }
}

void Web_keria::Timer3_Timer() {
  const double left = textValue(Text19->text()) - 5;
  Text19->setText(numberText(left));
  if (left > 0) return;
  // Automatic operation is suspended until "Connetti Excel": no tick, button or time change
  // switches polling on again meanwhile.
  pollingSuspended_ = true;
  Timer1->stop();
  setBackColour(Command11, colour::kRed);
  Command11->setText(QStringLiteral("Connetti Excel"));
  setBackColour(Text19, colour::kRed);
  for (int n = 1; n <= kChannels; ++n) setBackColour(Text10[n], colour::kRed);
  messaggio = QStringLiteral(
                  "Vendolin Keria Disconnessione flusso dati. Operativita' automatica sospesa! ") +
              Text20->text();
  Check7->setChecked(true);
  Timer3->stop();
  services_.sound->play(services_.paths.toLocal(QString::fromLatin1(kAlarmSound)));
  // The alert goes out only when the user ticked "Invio e-mail". The watchdog is already off,
  // so its timer cannot fire the alarm again while the request waits.
  if (Check5->isChecked()) spedisciemail(messaggio);
}

QString Web_keria::alertAddress(const QString& text) const {
  return services_.settings.value(QString::fromLatin1(setting::kVendorWebAddress)) +
         QStringLiteral("/cgi-bin/get_inviamail.asp?11=") + encodeQueryValue(Text20->text()) +
         QStringLiteral("&mex=") + encodeQueryValue(text) + QStringLiteral("&nomeutente=") +
         encodeQueryValue(services_.nomeutente);
}

void Web_keria::spedisciemail(const QString& text) {
  // The answer is not read and a failed request is not retried.
  lastAlert_ = alertAddress(text);
  Inet1_->OpenURL(lastAlert_);
}

void Web_keria::Command28_Click() {
  if (Command28->text() == u"Attiva allarme connessione") {
    Command28->setText(QStringLiteral("Disattiva allarme"));
    setBackColour(Command28, colour::kLightGreen);
    Timer3->start();
  } else {
    Command28->setText(QStringLiteral("Attiva allarme connessione"));
    setBackColour(Command28, colour::kSalmon);
    Timer3->stop();
  }
}

}  // namespace vendolin::provider
