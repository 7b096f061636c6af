#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "platform/alertsdatabase.h"
#include "platform/failurenotice.h"

namespace vendolin {
class DrivePaths;
class Services;
class SharedFileLocks;
}  // namespace vendolin

namespace vendolin::tsservers {

// The file that remembers where TradeStation's alerts database lies: one record, one text.
inline constexpr auto kAlertsPathFile = "c:\\vendolin\\vendolin_cfg4.txt";

// Where TradeStation installs its alerts database, in the order the lookup tries them when the
// remembered path does not exist. The first stands in for an empty remembered path only.
inline const std::array<QString, 5> kAlertsCandidates = {
    QStringLiteral("C:\\Programmi\\Omega research\\mywork\\alerts11.mdb"),
    QStringLiteral("D:\\Programmi\\Omega research\\mywork\\alerts11.mdb"),
    QStringLiteral("C:\\Program Files\\Omega research\\mywork\\alerts11.mdb"),
    QStringLiteral("D:\\Program Files\\Omega research\\mywork\\alerts11.mdb"),
    QStringLiteral("C:\\Programmi\\Omega research\\mywork\\alerts11.mdb"),
};

// The database's path: the remembered one (the first candidate when it is empty) when it
// exists, else the first of the other candidates that exists; no value when none does.
// `exists` is asked about each path in that order, and no further once one exists.
std::optional<QString> findAlertsPath(const QString& remembered,
                                      const std::function<bool(const QString&)>& exists);

// Remembers the database's path `found` in the path file (a local path), which the lookup read
// as `remembered`: holding the file's lock (the other TradeStation window's load and the path
// dialog write it too), and only while the file still holds what was read, so a path saved
// meanwhile stays (the next load tries it first). What the file holds already is not written
// again. Whether the file holds `found` now.
bool rememberAlertsPath(SharedFileLocks& locks, const QString& pathFile, const QString& remembered,
                        const QString& found);

// The local file of a database path: a path beginning with "/" is this computer's own and is
// used as it stands (the database may lie anywhere, for example in a Windows compatibility
// layer's prefix); any other is a Windows path, mapped like every other ("D:\" as "c:\").
QString alertsLocalPath(const DrivePaths& paths, const QString& dbase);

// The alerts database as one TradeStation window keeps it (its `dbase`, `connectString`,
// connection and recordset): found by the lookup at the end of the window's load, read by
// every scan. A database that cannot be opened or read is told once, with its path and the
// driver's reason, as a line of the window's list and a notice, which holds no scan; the window
// stays open and its scans get nothing to read until it reads again, when a later failure is
// told anew.
class AlertsWatch {
 public:
  // `addLine` puts a line into the window's list.
  AlertsWatch(Services& services, const QString& windowName,
              std::function<void(const QString&)> addLine = {});
  ~AlertsWatch();
  AlertsWatch(const AlertsWatch&) = delete;
  AlertsWatch& operator=(const AlertsWatch&) = delete;

  // The database lookup, the last step of the window's load. Finds the database from the
  // remembered path and the candidates, remembers its path and opens it. False when none
  // exists: the path dialog `inputt` is shown, the remembered path stays as it was, nothing is
  // opened, and the window is to close itself.
  bool lookup();

  // The records of the table for one scan, read anew; no value when it cannot be read.
  std::optional<QList<AlertsRecord>> records();

  // Closes the database and opens it again with the same connection string (the signal
  // server's `Timer1_Timer`). False when it did not open.
  bool reopen();

  // How many times the database has been opened, the lookup's open and the reopens that went:
  // a scan tells from it the first read of the table after an opening.
  int opens() const { return opens_; }

  // The path in use, as remembered; empty before a lookup found one.
  const QString& dbase() const { return dbase_; }
  QString connectString() const;
  AlertsDatabase& database() { return *database_; }

 private:
  void failed(const QString& problem);

  Services& services_;
  std::unique_ptr<AlertsDatabase> database_;
  QString dbase_;
  LastingFailure failure_;
  int opens_ = 0;
};

// The message of a database that cannot be opened or read.
QString alertsFailureText(const QString& dbase, const QString& localPath, const QString& problem);

}  // namespace vendolin::tsservers
