#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

class QSettings;

namespace vendolin {

// Names of the settings every window may read. A missing setting is empty.
namespace setting {
inline constexpr auto kVendorFtpHost = "vendor/ftp_host";
inline constexpr auto kVendorFtpUser = "vendor/ftp_user";
inline constexpr auto kVendorFtpPassword = "vendor/ftp_password";
inline constexpr auto kVendorTopFolder = "vendor/top_folder";
inline constexpr auto kVendorWebAddress = "vendor/web_address";
inline constexpr auto kVendorContactEmail = "vendor/contact_email";
// The vendor's telephone number and the name of its site, as the windows' captions and
// buttons show them.
inline constexpr auto kVendorContactTelephone = "vendor/contact_telephone";
inline constexpr auto kVendorSiteName = "vendor/site_name";
// The name of the vendor's edition that receives the web trading room's signals, as the
// MetaStock windows' help names it.
inline constexpr auto kVendorWebEditionName = "vendor/web_edition_name";
inline constexpr auto kProviderHost = "provider/host";
// The signal provider's FTP site ("host" or "host:port"), the account on it and its password,
// which the windows' FTP test lists.
inline constexpr auto kProviderFtpHost = "provider/ftp_host";
inline constexpr auto kProviderFtpUser = "provider/ftp_user";
inline constexpr auto kProviderFtpPassword = "provider/ftp_password";
// The broker's FTP host ("host" or "host:port"), the account on it and its password: the
// position publisher puts its room files there too, after the vendor's site (nothing goes to
// a broker when the host is empty).
inline constexpr auto kBrokerFtpHost = "broker/ftp_host";
inline constexpr auto kBrokerFtpUser = "broker/ftp_user";
inline constexpr auto kBrokerFtpPassword = "broker/ftp_password";
// The SMS gateway: the sender name of every record, the customer code that closes it (10
// digits), and the FTP host ("host" or "host:port"), account and password the records are put to.
inline constexpr auto kSmsSender = "sms/sender";
inline constexpr auto kSmsCustomerCode = "sms/customer_code";
inline constexpr auto kSmsGatewayHost = "sms/gateway_host";
inline constexpr auto kSmsGatewayUser = "sms/gateway_user";
inline constexpr auto kSmsGatewayPassword = "sms/gateway_password";
// The signal servers' TCP port: 1001 when empty, 0 lets the system choose.
inline constexpr auto kServerPort = "server/listening_port";
// The peers the signal servers accept: addresses and networks, "*" for any; empty means the
// loopback and private networks.
inline constexpr auto kServerAllowedClients = "server/allowed_clients";
// The signal-server client: the servers' TCP port it connects to (1001 when empty), and the
// address it is set to before its configuration names the server.
inline constexpr auto kClientServerPort = "client/server_port";
inline constexpr auto kClientDefaultServer = "client/default_server";
// A program that runs Windows programs ("wine"); empty starts them directly.
inline constexpr auto kShellRunner = "shell/runner";
// Time limits of transfers in seconds; empty means the default (10, 60 and 10).
inline constexpr auto kTransferConnectTimeout = "transfer/connect_timeout_seconds";
inline constexpr auto kTransferTimeout = "transfer/timeout_seconds";
// The blocking download of a channel file holds the window while it runs.
inline constexpr auto kDownloadTimeout = "transfer/download_timeout_seconds";
// How long a driver waits for a window that its own key or click opens (an order ticket);
// empty means 3 seconds.
inline constexpr auto kDriverWindowWait = "drivers/window_wait_seconds";
// The ODBC connection string of TradeStation's alerts database, "%1" standing for the
// database's local path; empty means MDBTools' driver ("DRIVER={MDBTools};DBQ=%1").
inline constexpr auto kAlertsOdbcConnection = "alerts/odbc_connection";

// Hosts to which the mail sender may send its login in clear, when the server offers no TLS:
// host names or addresses as written in a window's server box, separated by commas,
// semicolons or blanks. Empty means none: with an account, mail goes only over TLS.
inline constexpr auto kMailAllowClearLoginHosts = "mail/allow_clear_login_hosts";

// Every key above, in the order a new settings file lists them.
QStringList knownKeys();
// Keys whose values are secrets: kept protected in the file.
bool isSecret(const QString& key);
}  // namespace setting

// settings.ini is a file people edit by hand, so each value is read as it is written on its
// line: "[group]" lines name the group of the "name=value" lines below them ("General" or no
// group line for keys without a group), lines beginning with ";" or "#" are comments, and the
// value is the text after the first "=", blanks around it dropped and then one pair of double
// quotes enclosing it. Nothing else is taken out: commas, semicolons, braces, backslashes and
// quotes inside a value stay, and a value is never a list or read with escapes. A key given
// twice takes its last value. The file is UTF-8.

// The value that the text after a line's "=" gives.
QString settingValueAsWritten(QStringView written);
// What is written after "=" so that the line reads back as `value`: the value itself, in
// double quotes when it begins or ends with a blank or is itself enclosed in double quotes. No
// text for a value that cannot stand on one line (a line break, or broken UTF-16).
std::optional<QString> writtenSettingValue(const QString& value);
// The keys ("group/name") and values of a settings file's text.
QMap<QString, QString> readSettingsText(QStringView text);
// A settings file holding exactly these keys and values, a group after the other; no file when
// a key or a value cannot be written so that it reads back as itself.
std::optional<QByteArray> settingsFileBytes(const QMap<QString, QString>& values);

// <data root>/settings.ini: readable and writable by the user alone (mode 0600). A new file
// lists every known key, empty, so the user sees what can be set.
class Settings {
 public:
  explicit Settings(const QString& filePath);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  QString value(const QString& key) const;
  // False when the file could not be written, or the value cannot stand on a line of it.
  bool setValue(const QString& key, const QString& value);
  const QString& filePath() const { return path_; }

 private:
  bool sync();
  QString path_;
  std::unique_ptr<QSettings> ini_;
};

// A time limit set in seconds (fractions allowed), in milliseconds: `defaultMs` when the
// setting is empty, not a number, not above 0 or beyond a day (taken as a typing mistake).
int secondsSettingMs(const Settings& settings, const char* key, int defaultMs);

}  // namespace vendolin
