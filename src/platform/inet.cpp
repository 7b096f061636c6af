#include "platform/inet.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "common/cp1252.h"
#include "common/drivepaths.h"
#include "platform/services.h"

namespace vendolin {

std::optional<FtpCommand> parseFtpCommand(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  const QString verb = words.front().toUpper();
  const qsizetype paths = words.size() - 1;
  FtpCommand cmd;
  if (verb == u"GET" && paths == 2) {
    cmd.verb = FtpCommand::Verb::Get;
    cmd.remotePath = words[1];
    cmd.localPath = words[2];
  } else if (verb == u"PUT" && paths == 2) {
    cmd.verb = FtpCommand::Verb::Put;
    cmd.localPath = words[1];
    cmd.remotePath = words[2];
  } else if (verb == u"DIR" && paths <= 1) {
    cmd.verb = FtpCommand::Verb::Dir;
    if (paths == 1) cmd.remotePath = words[1];
  } else if (verb == u"CLOSE" && paths == 0) {
    cmd.verb = FtpCommand::Verb::Close;
  } else {
    return std::nullopt;
  }
  return cmd;
}

QString ftpAddress(const QString& site, const QString& remotePath, bool folder) {
  const QUrl url(site.trimmed(), QUrl::TolerantMode);
  if (!url.isValid() || url.scheme() != u"ftp" || url.host().isEmpty()) return QString();
  QUrl server;
  server.setScheme(QStringLiteral("ftp"));
  server.setHost(url.host());
  server.setPort(url.port());
  QString path = remotePath;
  path.replace(u'\\', u'/');
  QStringList names;
  for (const QString& name : path.split(u'/', Qt::SkipEmptyParts))
    names.append(QString::fromLatin1(QUrl::toPercentEncoding(name)));
  // curl takes "ftp://host/a" from the login folder and "ftp://host//a" from the root.
  QString address = server.toString(QUrl::FullyEncoded) + u'/';
  if (path.startsWith(u'/')) address += u'/';
  address += names.join(u'/');
  if (folder && !names.isEmpty()) address += u'/';
  return address;
}

Inet::Inet(Services& services, QObject* parent)
    : Inet(*services.transfer, services.paths, parent) {}

Inet::Inet(Transfer& transfer, const DrivePaths& paths, QObject* parent)
    : QObject(parent), paths_(paths), session_(transfer.openSession()) {
  connect(session_.get(), &TransferSession::stateChanged, this, &Inet::setState);
  connect(session_.get(), &TransferSession::finished, this, [this](const TransferResult& r) {
    executing_ = false;
    last_ = r;
    emit finished(r.ok);
  });
}

Inet::~Inet() = default;

Inet& handOverComponent(Services& services) {
  if (!services.handOverComponent) services.handOverComponent = std::make_shared<Inet>(services);
  return *static_cast<Inet*>(services.handOverComponent.get());
}

bool Inet::Execute(const QString& address, const QString& command) {
  if (executing_) return false;
  const std::optional<FtpCommand> cmd = parseFtpCommand(command);
  if (!cmd) return refuse(QStringLiteral("comando di trasferimento sconosciuto: ") + command);
  const QString site = address.isEmpty() ? url_ : address;
  if (cmd->verb == FtpCommand::Verb::Close) {
    session_->closeConnections();
    last_ = TransferResult{};
    last_.ok = true;
    setState(kStateDisconnecting);
    setState(kStateDisconnected);
    return true;
  }
  TransferRequest request;
  request.userName = userName_;
  request.password = password_;
  request.url = ftpAddress(site, cmd->remotePath, cmd->verb == FtpCommand::Verb::Dir);
  if (request.url.isEmpty()) return refuse(QStringLiteral("indirizzo FTP non valido: ") + site);
  switch (cmd->verb) {
    case FtpCommand::Verb::Get:
      request.kind = TransferKind::Get;
      request.localPath = paths_.forWriting(cmd->localPath);
      break;
    case FtpCommand::Verb::Put:
      request.kind = TransferKind::Put;
      request.localPath = paths_.toLocal(cmd->localPath);
      break;
    case FtpCommand::Verb::Dir:
    case FtpCommand::Verb::Close:
      request.kind = TransferKind::List;
      break;
  }
  return begin(request);
}

std::optional<QByteArray> Inet::OpenURLBytes(const QString& address) {
  if (executing_) return std::nullopt;
  TransferRequest request;
  request.kind = TransferKind::Fetch;
  request.url = address.isEmpty() ? url_ : address;
  request.userName = userName_;
  request.password = password_;
  if (!begin(request) || !waitWhileExecuting() || !last_.ok) return std::nullopt;
  return last_.data;
}

std::optional<QString> Inet::OpenURL(const QString& address) {
  const std::optional<QByteArray> body = OpenURLBytes(address);
  if (!body) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(*body);
  return utf8.hasError() ? fromCp1252(*body) : text;
}

bool Inet::waitWhileExecuting() {
  if (!executing_) return true;
  const QPointer<Inet> self(this);
  QEventLoop loop;
  connect(this, &Inet::finished, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  loop.exec();
  return !self.isNull();
}

Inet::Outcome Inet::executeAndWait(const QString& address, const QString& command) {
  Outcome out;
  while (executing_)
    if (!waitWhileExecuting()) {
      out.gone = true;
      return out;
    }
  // The result is taken as the transfer ends: a handler that runs during the wait may start
  // the next transfer before this wait returns.
  auto mine = std::make_shared<std::optional<TransferResult>>();
  const QMetaObject::Connection ended = connect(this, &Inet::finished, this, [this, mine] {
    if (!*mine) *mine = last_;
  });
  const bool started = Execute(address, command);
  while (started && !*mine && executing_)
    if (!waitWhileExecuting()) {
      out.gone = true;
      return out;
    }
  disconnect(ended);
  const TransferResult result = mine->value_or(last_);  // "CLOSE" ends at once
  out.started = started;
  out.ok = started && result.ok;
  out.error = result.error;
  out.siteUnreachable = result.siteUnreachable;
  out.responseCode = result.responseCode;
  return out;
}

bool Inet::begin(const TransferRequest& request) {
  QString refusal;
  if (!session_->start(request, &refusal)) return refuse(refusal);
  last_ = TransferResult{};
  executing_ = true;
  return true;
}

bool Inet::refuse(const QString& reason) {
  last_ = TransferResult{};
  last_.error = reason;
  return false;
}

void Inet::setState(int state) {
  state_ = state;
  emit StateChanged(state);
}

}  // namespace vendolin
