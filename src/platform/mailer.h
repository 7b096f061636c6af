#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace vendolin {

// An SMTP server as a window's boxes give it.
struct MailServer {
  QString host;      // empty: no server
  QString port;      // empty: 25; 465: TLS from the first byte; any other: STARTTLS when offered
  QString userName;  // empty: no login; else a login, made only over TLS (465 or STARTTLS)
  QString password;  // unless `mail/allow_clear_login_hosts` names the host
};

// One mail ready to go: its envelope and the message as it travels (headers and body, CR LF
// line ends, 7-bit text).
struct OutgoingMail {
  QString from;
  QStringList recipients;
  QByteArray message;
};

struct MailResult {
  bool sent = false;
  // Why it was not sent, in Italian; curl's own words may follow in parentheses.
  QString error;
};

// The address curl is given for `server`: "smtp://host:port", or "smtps://host:465" for the
// port that speaks TLS from the start. Empty, with the reason in `fault`, for a server box that
// is empty or holds no host name, or a port that is no number from 1 to 65535.
QString mailServerAddress(const MailServer& server, QString* fault);

// Whether the setting `mail/allow_clear_login_hosts` (host names or addresses separated by
// commas, semicolons or blanks) names the server's host, as written in its box (letter case
// aside): only then may a login go to it over a connection that is not encrypted.
bool clearLoginAllowed(const QString& setting, const QString& host);

// Why a mail with an account did not go to a server that offers no encryption.
QString noEncryptionText(const QString& host, const QString& settingsFile);

// Sends mails over SMTP. Mails are queued and sent one after the other while events go on: no
// caller waits for a server.
class Mailer {
 public:
  using Done = std::function<void(const MailResult&)>;
  virtual ~Mailer() = default;

  // Queues the mail and returns at once; it goes also when the window that queued it closes
  // meanwhile (the process waits for it: Services::handOvers). Once it has been sent, or has
  // failed, `done` is told, from the event loop, while `receiver` still exists (a window that
  // closed hears nothing; a sender that tells a failure after its window has gone gives none,
  // and looks for its window itself).
  virtual void send(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
                    Done done) = 0;
};

}  // namespace vendolin
