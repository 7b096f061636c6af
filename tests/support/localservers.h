#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

class QProcess;

namespace vendolin {
class Settings;
}

namespace vendolin::test {

// A server program on 127.0.0.1, started for one test (or benchmark) and stopped with it. It
// listens on a port the system chose, which it prints first ("port N"), so tests never
// collide. The factories give no server when it did not start within ten seconds.
class LocalServer {
 public:
  // `python3 -m http.server` over `folder`, speaking HTTP/1.1 so connections stay open.
  static std::unique_ptr<LocalServer> files(const QString& folder);
  // The same files answered without the delay http.server's split writes cause on a kept
  // connection (servers/http_server.py --files), for timing.
  static std::unique_ptr<LocalServer> promptFiles(const QString& folder);
  // Answers a file server cannot give: statuses, none, cut short, echoes
  // (servers/http_server.py).
  static std::unique_ptr<LocalServer> cases();
  // Accepts connections and never sends a byte.
  static std::unique_ptr<LocalServer> silent();
  // pyftpdlib serving `folder` to `user` with `password`; a positive rate slows the files
  // it sends to that many bytes a second; `log` names a file that gets one JSON line per file
  // received ("path" under the folder, "data"), in the order they arrived; a positive
  // `loginDelayMs` answers each login that late (the client's event loop runs meanwhile); a
  // positive `holdEndMs` answers the end of each file's transfer that late, the file whole.
  static std::unique_ptr<LocalServer> ftp(const QString& folder, const QString& user,
                                          const QString& password, int bytesPerSecond = 0,
                                          const QString& log = {}, int loginDelayMs = 0,
                                          int holdEndMs = 0);
  // aiosmtpd accepting mail and appending one JSON line per message to `record`
  // (servers/smtp_server.py: "from", "to", "login", "data", "subject", "body").
  struct SmtpOptions {
    QString user, password;    // a login the server requires; none when empty
    QString refuse;            // a recipient it refuses
    QString certificate, key;  // STARTTLS offered with this certificate
    // A slow server: each recipient is answered this many seconds late, and each mail's
    // connection first adds a line to `record` + ".connections".
    double slowSeconds = 0;
    // A server that holds the end of each message this many seconds before it answers (and
    // records it), adding a line to `record` + ".connections" once the message has arrived.
    double holdDataSeconds = 0;
  };
  static std::unique_ptr<LocalServer> smtp(const QString& record, const SmtpOptions& options);

  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  quint16 port() const { return port_; }
  // "http://127.0.0.1:N" (or with the scheme given).
  QString address(const QString& scheme = QStringLiteral("http")) const;
  // Ends the server at once, as a crash would: open connections are cut.
  void kill();

 private:
  LocalServer() = default;
  static std::unique_ptr<LocalServer> start(const QStringList& arguments, bool quiet);

  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
};

// A file an FTP server of `LocalServer::ftp` received: where under its folder, and what it
// held when it arrived.
struct FtpReceived {
  QString path;
  QByteArray data;
  bool operator==(const FtpReceived&) const = default;
};
void PrintTo(const FtpReceived& r, std::ostream* os);

// The files that server's `log` names, in the order they arrived; none when there is no log.
QList<FtpReceived> ftpReceived(const QString& log);

// The vendor's FTP site for a test: `folder` served to a login, and the vendor settings
// (host, account, password, top folder "top") pointed at it; `log` as LocalServer::ftp keeps
// it. No server when it did not start. A positive `loginDelayMs` answers each login of this
// site (and of the SMS gateway below) that late.
std::unique_ptr<LocalServer> serveVendorSite(Settings& settings, const QString& folder,
                                             const QString& log = {}, int loginDelayMs = 0);

// The SMS gateway for a test: `folder`, with its "incoming" folder made, served to a login
// that logs the files it receives to `log`, and the gateway settings (host, account, password,
// the sender "VENDOLINSMS" and the customer code "0123456789") pointed at it. No server when
// it did not start.
std::unique_ptr<LocalServer> serveSmsGateway(Settings& settings, const QString& folder,
                                             const QString& log, int loginDelayMs = 0);

}  // namespace vendolin::test
