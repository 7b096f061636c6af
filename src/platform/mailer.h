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
  QString userName;  // empty: no login
  QString password;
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

// Sends mails over SMTP. Mails are queued and sent one after the other while events go on: no
// caller waits for a server.
class Mailer {
 public:
  using Done = std::function<void(const MailResult&)>;
  virtual ~Mailer() = default;

  // Queues the mail and returns at once. Once it has been sent, or has failed, `done` is told,
  // from the event loop, while `receiver` still exists (a window that closed hears nothing).
  virtual void send(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
                    Done done) = 0;
};

}  // namespace vendolin
