#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

#include "common/filelock.h"
#include "common/textrecord.h"

namespace vendolin {

// The settings every window may read, one row a setting: the name of its constant in this
// namespace and its key in settings.ini. The one table of them: the constants and `knownKeys`
// are made from it. A missing setting is empty.
#define VENDOLIN_SETTINGS(ROW)                                                                  \
  ROW(kVendorFtpHost, "vendor/ftp_host")                                                        \
  ROW(kVendorFtpUser, "vendor/ftp_user")                                                        \
  ROW(kVendorFtpPassword, "vendor/ftp_password")                                                \
  ROW(kVendorTopFolder, "vendor/top_folder")                                                    \
  ROW(kVendorWebAddress, "vendor/web_address")                                                  \
  ROW(kVendorContactEmail, "vendor/contact_email")                                              \
  /* The vendor's telephone number and the name of its site, as the windows' captions and       \
     buttons show them. */                                                                      \
  ROW(kVendorContactTelephone, "vendor/contact_telephone")                                      \
  ROW(kVendorSiteName, "vendor/site_name")                                                      \
  /* The name of the vendor's edition that receives the web trading room's signals, as          \
     the MetaStock windows' help names it. */                                                   \
  ROW(kVendorWebEditionName, "vendor/web_edition_name")                                         \
  ROW(kProviderHost, "provider/host")                                                           \
  /* The signal provider's FTP site ("host" or "host:port"), the account on it and its          \
     password, which the windows' FTP test lists. */                                            \
  ROW(kProviderFtpHost, "provider/ftp_host")                                                    \
  ROW(kProviderFtpUser, "provider/ftp_user")                                                    \
  ROW(kProviderFtpPassword, "provider/ftp_password")                                            \
  /* The broker's FTP host ("host" or "host:port"), the account on it and its password:         \
     the position publisher puts its room files there too, after the vendor's site              \
     (nothing goes to a broker when the host is empty). */                                      \
  ROW(kBrokerFtpHost, "broker/ftp_host")                                                        \
  ROW(kBrokerFtpUser, "broker/ftp_user")                                                        \
  ROW(kBrokerFtpPassword, "broker/ftp_password")                                                \
  /* The SMS gateway: the sender name of every record, the customer code that closes it         \
     (10 digits), and the FTP host ("host" or "host:port"), account and password the            \
     records are put to. */                                                                     \
  ROW(kSmsSender, "sms/sender")                                                                 \
  ROW(kSmsCustomerCode, "sms/customer_code")                                                    \
  ROW(kSmsGatewayHost, "sms/gateway_host")                                                      \
  ROW(kSmsGatewayUser, "sms/gateway_user")                                                      \
  ROW(kSmsGatewayPassword, "sms/gateway_password")                                              \
  /* The signal servers' TCP port: 1001 when empty, 0 lets the system choose. */                \
  ROW(kServerPort, "server/listening_port")                                                     \
  /* The peers the signal servers accept: addresses and networks, "*" for any; empty            \
     means the loopback and private networks. */                                                \
  ROW(kServerAllowedClients, "server/allowed_clients")                                          \
  /* The signal-server client: the servers' TCP port it connects to (1001 when empty),          \
     and the address it is set to before its configuration names the server. */                 \
  ROW(kClientServerPort, "client/server_port")                                                  \
  ROW(kClientDefaultServer, "client/default_server")                                            \
  /* A program that runs Windows programs ("wine"); empty starts them directly. */              \
  ROW(kShellRunner, "shell/runner")                                                             \
  /* Time limits of transfers in seconds; empty means the default (10, 60 and 10). */           \
  ROW(kTransferConnectTimeout, "transfer/connect_timeout_seconds")                              \
  ROW(kTransferTimeout, "transfer/timeout_seconds")                                             \
  /* The blocking download of a channel file holds the window while it runs. */                 \
  ROW(kDownloadTimeout, "transfer/download_timeout_seconds")                                    \
  /* How long a driver waits for a window that its own key or click opens (an order             \
     ticket); empty means 3 seconds. */                                                         \
  ROW(kDriverWindowWait, "drivers/window_wait_seconds")                                         \
  /* The ODBC connection string of TradeStation's alerts database, "%1" standing for the        \
     database's local path; empty means MDBTools' driver ("DRIVER={MDBTools};DBQ=%1"). */       \
  ROW(kAlertsOdbcConnection, "alerts/odbc_connection")                                          \
  /* Hosts to which the mail sender may send its login in clear, when the server offers         \
     no TLS: host names or addresses as written in a window's server box, separated by          \
     commas, semicolons or blanks. Empty means none: with an account, mail goes only over       \
     TLS. */                                                                                    \
  ROW(kMailAllowClearLoginHosts, "mail/allow_clear_login_hosts")

namespace setting {

#define VENDOLIN_SETTING_CONSTANT(name, key) inline constexpr auto name = key;
VENDOLIN_SETTINGS(VENDOLIN_SETTING_CONSTANT)
#undef VENDOLIN_SETTING_CONSTANT

// Every key of the table, in its order.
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
// twice takes its last value. Groups and names are read without regard to letter case, as
// Windows reads an INI file ("[Server]" and "Allowed_Clients" are server/allowed_clients). The
// file is UTF-8.

// The value that the text after a line's "=" gives.
QString settingValueAsWritten(QStringView written);
// What is written after "=" so that the line reads back as `value`: the value itself, in
// double quotes when it begins or ends with a blank or is itself enclosed in double quotes. No
// text for a value that cannot stand on one line (a line break, a NUL, or broken UTF-16).
std::optional<QString> writtenSettingValue(const QString& value);

// A line of settings.ini that the reading does not take as a known setting.
struct SettingsLineFault {
  enum class Kind {
    UnknownKey,    // a "name=value" line whose key the program does not know
    UnknownGroup,  // a "[group]" line naming a group the program does not know
    NotAPair,      // neither a comment, a group nor "name=value"
  };
  Kind kind = Kind::UnknownKey;
  int line = 0;  // from 1
  // The key ("group/name") or the group as written; for a line that is no pair, the name it
  // seems to begin with (the text before its first ":" or blank), with its group.
  QString written;
  // The known key (or group) nearest to what is written; empty when nothing comes near.
  QString nearest;
  // The known key that the line seems meant to set: `nearest` for a key, the nearest key of
  // the name for a line that is no pair or a key of an unknown group; empty for a group line.
  QString meantKey;
};

// settings.ini's text line by line, each line kept as its bytes, so that a change rewrites
// the one line it concerns and leaves every other byte as it was.
class SettingsText {
 public:
  SettingsText() = default;
  // The reading of a file's bytes; none when they are no text (not UTF-8, or holding a NUL),
  // with the reason in `why`.
  static std::optional<SettingsText> parse(const QByteArray& bytes, QString* why = nullptr);

  const QByteArray& bytes() const { return bytes_; }
  // The value of `key` ("group/name", letter case ignored) as its last line gives it; none
  // when no line gives it.
  std::optional<QString> value(const QString& key) const;
  // Every key the text gives (in lower case, "group/name" or the name alone) and its value.
  QMap<QString, QString> values() const;
  // The file's bytes with `key` set to `value`: the value after the "=" of the key's last line
  // rewritten, else a new line after the last key of its group, else a new group at the end of
  // the file; every other line as it was. None when the key has no group, or when the key or
  // the value cannot be written so that it reads back as itself.
  std::optional<QByteArray> withValue(const QString& key, const QString& value) const;
  // The lines that do not set a known key, in file order; keys of an unknown group are told
  // with their group, not one by one.
  QList<SettingsLineFault> faults(const QStringList& knownKeys) const;

 private:
  struct Line {
    enum class Kind { Blank, Comment, Group, Pair, Other };
    Kind kind = Kind::Blank;
    qsizetype begin = 0;       // its first byte
    qsizetype textEnd = 0;     // where its line end begins (its end when it has none)
    qsizetype end = 0;         // past its line end
    qsizetype valueBegin = 0;  // a pair's value: past the "=" and the blanks after it
    QString group;             // the group it lies in (a group line: its own), as written
    QString name;              // a pair's name; for other text, the name it begins with
    QString value;             // a pair's value
  };
  QByteArray bytes_;
  QList<Line> lines_;
  // The line of each key (in lower case) that gives its value: its last.
  QHash<QString, qsizetype> keys_;
};

// What the user reads of a line that is not read: "settings.ini: chiave sconosciuta ...",
// naming the file, the line and the known key nearest to it.
QString settingsFaultText(const SettingsLineFault& fault, const QString& filePath);

// <data root>/settings.ini: readable and writable by the user alone (mode 0600). A new file
// lists every known key, empty, so the user sees what can be set. The file is read again when
// it has changed, so an edit made while the program runs counts from the next value read; a
// file that does not read (not a regular file, not text) leaves the values of the last good
// reading, or none. It is read as the files of other programs are (`readRegularFileHead`): a
// symbolic link is not followed and a pipe is not waited on. Every window process writes it
// (a password sealed at its first use): a write takes the file's lock (the `locker` given, the
// platform's SharedFileLocks in the data root's turns folder), reads the file again and changes the key's own line of what it
// holds now, so a line another process wrote meanwhile stays. It replaces the file in its
// folder through a temporary file (never writing through a link, a hard one included: no other
// file's bytes or mode change) and forces it to the disk. A file that others may read is made
// private so too: a copy of mode 0600 takes its name.
//
// What goes wrong is told once through the teller, until it clears: a line or a group the
// program does not know, a file that does not read, a write that failed.
class Settings {
 public:
  // Without a `locker`, its writes take no lock across processes (a file of one process).
  explicit Settings(const QString& filePath, FileLocker locker = {},
                    FileSync& sync = systemFileSync());
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  QString value(const QString& key) const;
  // True when the value was written. False when the file could not be written, does not read
  // as it stands (it is then left as it is), another process holds it too long, or the value
  // cannot stand on a line of it.
  bool setValue(const QString& key, const QString& value);
  // The same, only while the file, read again, still gives `key` the value `expected` (a
  // password sealed in the form it was read in, never over a value written since); false,
  // with nothing written, when it does not.
  bool replaceValue(const QString& key, const QString& expected, const QString& value);
  const QString& filePath() const { return path_; }

  // Whether the user may have set `key` in a form that was not read: the file does not read,
  // or a line that is not read seems meant to set it while no line sets it. A security setting
  // that reads empty then must not be taken as unset (an empty allow-list allows the whole
  // local network).
  bool mayBeMisread(const QString& key) const;

  // Where problems are told: `tell` returns whether it could tell (the program's windows may
  // not be up yet); a problem not told is offered again at the next reading. Each problem comes
  // with what names it while it stands (`id`: the file and the line's fault, never its line
  // number, which an edit above it moves), and `cleared` hears of the id of a problem told
  // that no longer stands.
  using Teller = std::function<bool(const QString& text, const QString& id)>;
  using Cleared = std::function<void(const QString& id)>;
  void setTeller(Teller tell, Cleared cleared = {});
  // The problems told that still stand, in the order they were found.
  QStringList toldProblems() const;
  // Reads the file again if it has changed, and tells the problems not told yet.
  void refresh() const;

  // The file system steps of a write (tests put their own in place).
  void setFileSync(FileSync& sync) { sync_ = &sync; }

 private:
  struct State;
  // Tells the problems that stand and were not told yet.
  void tellProblems() const;
  // Reads the file when it has changed (`again`: in any case).
  void read(bool again) const;
  // Sets `key` under the file's lock, on the file as it is then (`expected`: only while the key
  // holds that value).
  bool change(const QString& key, const QString& value, const std::optional<QString>& expected);
  // Makes a file that others may read private, by replacing it with a copy.
  void keepPrivate();
  // Puts `bytes` in the file's place and takes them as its reading; `key` is what was set
  // (none for a new file), for the user should it fail. Called holding the file's lock.
  bool write(const QByteArray& bytes, const QString& key = {});
  // The file's lock across processes, held while what it returns lives; none when not taken.
  FileLock lock() const;
  QString path_;
  FileSync* sync_;
  std::unique_ptr<State> state_;
};
// A time limit set in seconds (fractions allowed), in milliseconds: `defaultMs` when the
// setting is empty, not a number, not above 0 or beyond a day (taken as a typing mistake).
int secondsSettingMs(const Settings& settings, const char* key, int defaultMs);

}  // namespace vendolin
