#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/mailer.h"

namespace vendolin::notifications {

// The e-mail boxes of a window, as the user filled them.
struct MailBoxes {
  QString email_notifica;  // the recipients, separated by "," or ";"
  QString emailmittente;   // the sender: envelope, From and Sender
  QString smtpserver;
  QString porta;
  QString smtpuser;
  QString smtppass;
};

// What makes one message unique: when it was written and the left part of its Message-ID.
struct MailStamp {
  QDateTime date;
  QString id;
};
// A stamp for now: a random identifier.
MailStamp newMailStamp(const QDateTime& now);

// What `spedisciemail` does with the boxes, the notification text `messaggio` and the user's
// name `nomeutente`.
struct ComposedMail {
  // The box the window shows instead of sending (title "Errore", critical icon): "Inserisci il
  // tuo nome" for a text of blanks only, "Inserisci la tua email" for recipients without an at
  // sign. Empty when the mail was composed.
  QString refusal;
  // Why a mail that passed those checks cannot go (an address that cannot stand on the
  // envelope), for the window's board. Empty when the mail was composed.
  QString fault;
  MailServer server;
  OutgoingMail mail;

  bool composed() const { return refusal.isEmpty() && fault.isEmpty(); }
};

// Composes the notification: From and Sender the sender box, To the recipients, Subject
// `nomeutente` + " - " + `messaggio`, the text as body; Date, Message-ID and MIME headers
// added. Nothing the texts hold can add a header or a recipient: header values lose their
// control characters, a subject that is not plain short ASCII goes as RFC 2047 words (UTF-8),
// the body is UTF-8 in quoted-printable with CR LF line ends (a line never begins with a full
// stop), and the envelope takes its addresses from the sender and recipient boxes alone, each
// one a plain address (no blank, no control character, none of <>()[]\,;:" and an at sign
// inside).
ComposedMail spedisciemailMail(const MailBoxes& boxes, const QString& messaggio,
                               const QString& nomeutente, const MailStamp& stamp);

// The recipients of a recipient box: its parts between "," and ";", blanks around them dropped,
// empty parts left out.
QStringList mailRecipients(const QString& box);

// What the user reads of a mail that did not go: "E-mail non inviata: " and why; the board's
// line has the time and two blanks before it.
QString mailFailedText(const QString& reason);
QString mailFailedLine(const QTime& time, const QString& reason);

}  // namespace vendolin::notifications
