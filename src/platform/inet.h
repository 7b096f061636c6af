#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "platform/transfer.h"

namespace vendolin {

class DrivePaths;
class Services;

// A command of the transfer component, read from its text.
struct FtpCommand {
  enum class Verb { Get, Put, Dir, Close };
  Verb verb = Verb::Dir;
  QString remotePath;
  QString localPath;  // a Windows path, as the callers give it
};

// Reads "get  remote local", "PUT  local remote", "DIR" (optionally with a folder) and
// "CLOSE": the verb in any letter case, the paths separated by blanks (any number of them,
// also before the first). No value for any other text or a wrong number of paths.
std::optional<FtpCommand> parseFtpCommand(const QString& text);

// The address of a remote path on the FTP site `site` ("FTP://host" or "ftp://host:port";
// a path in it is not used). Backslashes count as slashes; a path that begins with one starts
// at the server's root, any other at the login folder; every name is percent-encoded.
// `folder` ends the address with a slash, as a listing needs. Empty when `site` is not an
// FTP address.
QString ftpAddress(const QString& site, const QString& remotePath, bool folder = false);

// The internet transfer component a window owns, one object per component of the window. It
// carries one request at a time: a request asked for while another runs is refused.
//
// Execute starts an FTP command and returns at once; StillExecuting stays true until the
// transfer has ended, successfully or not, while the event loop keeps running. OpenURL
// returns once the answer has arrived, window events going on meanwhile. Local paths are the
// program's Windows paths, mapped through the drive mapping. A get writes the local file only
// when the whole file has arrived; a failed get leaves the local file as it was.
class Inet : public QObject {
  Q_OBJECT
 public:
  explicit Inet(Services& services, QObject* parent = nullptr);
  Inet(Transfer& transfer, const DrivePaths& paths, QObject* parent = nullptr);
  ~Inet() override;

  const QString& URL() const { return url_; }
  void setURL(const QString& url) { url_ = url; }
  const QString& UserName() const { return userName_; }
  void setUserName(const QString& userName) { userName_ = userName; }
  const QString& Password() const { return password_; }
  void setPassword(const QString& password) { password_ = password; }

  // Starts `command` (see parseFtpCommand) on the FTP site `address`, or on URL when
  // `address` is empty. True when the transfer has started ("CLOSE": when the connections
  // were closed); false when the component is busy, or with the reason in errorText() when
  // the command cannot run.
  bool Execute(const QString& address, const QString& command);
  bool StillExecuting() const { return executing_; }

  // Requests `address` (URL when empty) and returns the body once it has arrived: as text
  // (UTF-8 when it is valid UTF-8, else Windows-1252) or as bytes. No value when the request
  // failed (errorText() says why) or the component was busy.
  std::optional<QString> OpenURL(const QString& address = QString());
  std::optional<QByteArray> OpenURLBytes(const QString& address = QString());

  // Processes window events until the running request has ended. False when the component
  // was destroyed meanwhile; its owner must not touch it then.
  bool waitWhileExecuting();

  // How one command of executeAndWait ended.
  struct Outcome {
    bool started = false;  // false: refused before any transfer (errorText says why)
    bool ok = false;
    QString error;
    bool siteUnreachable = false;  // as TransferResult says
    long responseCode = 0;
    bool gone = false;  // the component was destroyed meanwhile: its owner must not touch it
  };
  // Waits while the component is busy, starts `command` as Execute does and waits until that
  // transfer has ended, window events going on meanwhile. The outcome is that transfer's own,
  // also when an event handler starts another transfer of the component during the wait.
  Outcome executeAndWait(const QString& address, const QString& command);

  // The last state code reported (TransferState).
  int state() const { return state_; }
  // How the last request ended: whether it succeeded, why not, and what it received (body
  // or listing). A refused request counts as failed; a request refused for being busy leaves
  // these as they were.
  bool succeeded() const { return last_.ok; }
  const QString& errorText() const { return last_.error; }
  const QByteArray& responseData() const { return last_.data; }

 signals:
  void StateChanged(int state);
  // A request that had started has ended.
  void finished(bool ok);

 private:
  bool begin(const TransferRequest& request);
  bool refuse(const QString& reason);
  void setState(int state);

  const DrivePaths& paths_;
  std::unique_ptr<TransferSession> session_;
  QString url_;
  QString userName_;
  QString password_;
  bool executing_ = false;
  int state_ = kStateNone;
  TransferResult last_;
};

// The process's transfer component for what a window handed over with a component of its own
// that has gone with the window (an SMS send, room files): the work goes on with this one. Made
// at its first use and kept with the services (Services::handOverComponent).
Inet& handOverComponent(Services& services);

}  // namespace vendolin
