// The signal-server client's e-mail and its Strategy Runner position feed.
#include <QPointer>
#include <QSignalBlocker>

#include "platform/ddelink.h"
#include "platform/failurenotice.h"
#include "platform/services.h"
#include "notifications/mailmessage.h"
#include "receivers/tsclient.h"
#include "ui/controls.h"

namespace vendolin::receivers {

// ---- E-mail ----

void TSClient::spedisciemail() { spedisciemail(messaggio); }

void TSClient::spedisciemail(const QString& text) {
  readUserName();
  notifications::MailBoxes boxes;
  boxes.email_notifica = email_notifica->text();
  boxes.emailmittente = emailmittente->text();
  boxes.smtpserver = smtpserver->text();
  boxes.porta = porta->text();
  boxes.smtpuser = smtpuser->text();
  boxes.smtppass = smtppass->text();
  const notifications::ComposedMail mail =
      spedisciemailMail(boxes, text, nomeutente, notifications::newMailStamp(services_.clock->now()));
  if (!mail.refusal.isEmpty()) {
    // An error, with the stop sign. A loss of connection or a signal mails without the user:
    // the board keeps the refusal, and the notice shows the same sign.
    tellFailure(
        services_, QStringLiteral("e-mail"), mail.refusal,
        [this](const QString& line) { List1->addItem(line); }, QStringLiteral("Errore"),
        BoxIcon::Critical);
    return;
  }
  if (!mail.fault.isEmpty()) {
    List1->addItem(notifications::mailFailedLine(services_.clock->now().time(), mail.fault));
    return;
  }
  // Queued: the window works on while it goes, and it goes also when the window closes
  // meanwhile. A mail that did not go is told on the board, or in a notice once the window has
  // closed (the mailer, one of the services, outlives the window).
  Services& services = services_;
  const QPointer<QListWidget> board(List1);
  services_.mailer->send(mail.server, mail.mail, nullptr, [&services, board](const MailResult& r) {
    if (r.sent) return;
    if (board)
      board->addItem(notifications::mailFailedLine(services.clock->now().time(), r.error));
    else
      services.dialogs->notice(QStringLiteral("e-mail"), notifications::mailFailedText(r.error), {},
                               BoxIcon::Critical);
  });
}

void TSClient::cmdEmail_Click() {
  // The test always sends, whatever "Invio segnali via e-mail" says.
  messaggio = QString::fromLatin1(kTestMailText);
  spedisciemail();
}

void TSClient::notifyPress(const QString& text) {
  messaggio = text;
  if (inviamail->isChecked()) spedisciemail();
}

// ---- The Strategy Runner position feed ----

void TSClient::connetteDDE() {
  QPointer<TSClient> self(this);
  const QString topic = feedTopic(Text3->text(), Text4->text());
  for (int k = 1; k <= kChannelRows; ++k) {
    DdeTextLink& link = *feedLinks_[k];
    link.setMode(LinkMode::None);
    link.setTopic(topic);
    link.setItem(Text1[k]->text());
    // A link that cannot be made (no workbook, no such sheet or cell) is skipped; the next tick
    // tries again. Making it delivers the cell's value, whose handler may open a box.
    link.setMode(LinkMode::Automatic);
    if (!self) return;
  }
}

void TSClient::Command11_Click() {
  QPointer<TSClient> self(this);
  // A workbook that cannot be opened is told; the links are tried all the same.
  openOrTell(services_, QString::fromLatin1(kFeedFolder) + Text3->text(), QStringLiteral("C:\\"));
  if (!self || !pumpEvents()) return;
  connetteDDE();
}

void TSClient::feedValue(int k, const QString& value) {
  FeedBox& box = feedBoxes_[k];
  if (value == box.received && Text2[k]->text() == box.shown) return;
  // A value of the workbook: what its handlers find is told without holding anything.
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  QPointer<TSClient> self(this);
  box.received = value;
  Text2[k]->setText(value);  // a new text runs Text2_Change, whose mail may tell a refusal
  if (self) feedBoxes_[k].shown = Text2[k]->text();
}

void TSClient::Text2_Change(int k) {
  if (piattaforma->currentText() != u"Strategy Runner") return;
  const FeedMirror m = feedMirror(rows.pezzi[k]->text(), Text2[k]->text());
  {
    // The box shows the number it read; that rewrite is not a new value: one change, one mail.
    const QSignalBlocker quiet(Text2[k]);
    Text2[k]->setText(m.boxText);
  }
  rows.posprec[k]->setText(m.posprec);
  ui::setBackColour(Text2[k], m.colour);
  // Its own text: a notification another handler is about to send keeps its `messaggio`.
  if (inviamail->isChecked()) spedisciemail(kBracketMailText);
}

}  // namespace vendolin::receivers
