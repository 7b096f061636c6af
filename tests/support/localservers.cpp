#include "support/localservers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

#include "common/settings.h"

namespace vendolin::test {
namespace {

// Debian's Python, which has pyftpdlib; the python3 first on PATH may be another one.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString script(const char* name) {
  return QStringLiteral(VENDOLIN_TEST_SERVERS_DIR "/") + QString::fromLatin1(name);
}

}  // namespace

std::unique_ptr<LocalServer> LocalServer::files(const QString& folder) {
  // It logs every request on its error output: dropped.
  return start({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--directory"), folder, QStringLiteral("--protocol"),
                QStringLiteral("HTTP/1.1")},
               true);
}

std::unique_ptr<LocalServer> LocalServer::promptFiles(const QString& folder) {
  return start({script("http_server.py"), QStringLiteral("--files"), folder}, false);
}

std::unique_ptr<LocalServer> LocalServer::cases() {
  return start({script("http_server.py")}, false);
}

std::unique_ptr<LocalServer> LocalServer::silent() {
  return start({script("http_server.py"), QStringLiteral("--silent")}, false);
}

std::unique_ptr<LocalServer> LocalServer::ftp(const QString& folder, const QString& user,
                                              const QString& password, int bytesPerSecond,
                                              const QString& log, int loginDelayMs,
                                              int holdEndMs) {
  QStringList args{script("ftp_server.py"), folder, user, password};
  if (holdEndMs > 0) args << QStringLiteral("--hold-end") << QString::number(holdEndMs / 1000.0);
  if (bytesPerSecond > 0) args << QStringLiteral("--rate") << QString::number(bytesPerSecond);
  if (loginDelayMs > 0)
    args << QStringLiteral("--slow-login") << QString::number(loginDelayMs / 1000.0);
  if (!log.isEmpty()) args << QStringLiteral("--log") << log;
  return start(args, false);
}

std::unique_ptr<LocalServer> LocalServer::smtp(const QString& record, const SmtpOptions& options) {
  QStringList args{script("smtp_server.py"), record};
  if (!options.user.isEmpty())
    args << QStringLiteral("--login") << options.user << options.password;
  if (!options.refuse.isEmpty()) args << QStringLiteral("--refuse") << options.refuse;
  if (!options.certificate.isEmpty())
    args << QStringLiteral("--tls") << options.certificate << options.key;
  if (options.slowSeconds > 0)
    args << QStringLiteral("--slow") << QString::number(options.slowSeconds);
  if (options.holdDataSeconds > 0)
    args << QStringLiteral("--hold-data") << QString::number(options.holdDataSeconds);
  return start(args, false);
}

std::unique_ptr<LocalServer> LocalServer::start(const QStringList& arguments, bool quiet) {
  std::unique_ptr<LocalServer> server(new LocalServer);
  server->process_ = std::make_unique<QProcess>();
  QProcess& p = *server->process_;
  if (quiet)
    p.setStandardErrorFile(QProcess::nullDevice());
  else
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(kPython, arguments);
  static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
  QByteArray seen;
  QDeadlineTimer deadline(10'000);
  while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(100);
    seen += p.readAllStandardOutput();
    const QRegularExpressionMatch m = portLine.match(QString::fromUtf8(seen));
    if (m.hasMatch()) {
      server->port_ = static_cast<quint16>(m.captured(1).toUInt());
      return server;
    }
  }
  std::fprintf(stderr, "test server %s did not start: %s\n",
               arguments.join(u' ').toLocal8Bit().constData(), seen.constData());
  return nullptr;
}

LocalServer::~LocalServer() { kill(); }

QString LocalServer::address(const QString& scheme) const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_);
}

void LocalServer::kill() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->kill();
  process_->waitForFinished(5000);
}

void PrintTo(const FtpReceived& r, std::ostream* os) {
  *os << r.path.toStdString() << " \"" << r.data.toStdString() << '"';
}

QList<FtpReceived> ftpReceived(const QString& log) {
  QList<FtpReceived> out;
  QFile f(log);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    out.append({o.value(u"path").toString(), o.value(u"data").toString().toLatin1()});
  }
  return out;
}

std::unique_ptr<LocalServer> serveVendorSite(Settings& settings, const QString& folder,
                                             const QString& log, int loginDelayMs) {
  std::unique_ptr<LocalServer> ftp = LocalServer::ftp(folder, QStringLiteral("vendor"),
                                                      QStringLiteral("pw"), 0, log, loginDelayMs);
  if (!ftp) return ftp;
  settings.setValue(QString::fromLatin1(setting::kVendorFtpHost),
                    QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
  settings.setValue(QString::fromLatin1(setting::kVendorFtpUser), QStringLiteral("vendor"));
  settings.setValue(QString::fromLatin1(setting::kVendorFtpPassword), QStringLiteral("pw"));
  settings.setValue(QString::fromLatin1(setting::kVendorTopFolder), QStringLiteral("top"));
  return ftp;
}

std::unique_ptr<LocalServer> serveSmsGateway(Settings& settings, const QString& folder,
                                             const QString& log, int loginDelayMs) {
  if (!QDir(folder).mkpath(QStringLiteral("incoming"))) return nullptr;
  std::unique_ptr<LocalServer> ftp =
      LocalServer::ftp(folder, QStringLiteral("sms"), QStringLiteral("pw"), 0, log, loginDelayMs);
  if (!ftp) return ftp;
  const auto set = [&settings](const char* key, const QString& value) {
    settings.setValue(QString::fromLatin1(key), value);
  };
  set(setting::kSmsGatewayHost, QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
  set(setting::kSmsGatewayUser, QStringLiteral("sms"));
  set(setting::kSmsGatewayPassword, QStringLiteral("pw"));
  set(setting::kSmsSender, QStringLiteral("VENDOLINSMS"));
  set(setting::kSmsCustomerCode, QStringLiteral("0123456789"));
  return ftp;
}

}  // namespace vendolin::test
