#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace vendolin {

// What the position scans read of one record of TradeStation's table "OpenPositions": the
// strategy and the instrument by name, the price at field position 3 and the position text
// ("Long 1", "Short 2") at field position 19, counting the first field as 0. Every value is a
// text as the system writes it: a number in the system's number form (a decimal comma under
// an Italian locale), a null field empty.
struct AlertsRecord {
  QString system;
  QString symbol;
  QString price;
  QString position;

  friend bool operator==(const AlertsRecord&, const AlertsRecord&) = default;
};

// The field positions the scans read besides the two named fields.
inline constexpr int kAlertsPriceField = 3;
inline constexpr int kAlertsPositionField = 19;

// Where "System" and "symbol" lie among a table's fields, found by name without regard to
// letter case as the database finds them; -1 for a field the table lacks.
struct AlertsColumns {
  int system = -1;
  int symbol = -1;
};
AlertsColumns alertsColumns(const QStringList& fieldNames);

// Why a table with these fields cannot give the scans their records, in Italian; empty when
// it can (both named fields and at least twenty fields).
QString alertsTableFault(const QStringList& fieldNames);

// A field's value as a text: a number as the system writes it (numberText), a text as it is,
// a null value empty.
QString alertsFieldText(const QVariant& value, const QLocale& locale = QLocale());

// One row of the table as the scans read it. The row's values stand in the table's field
// order; the columns come from the same table. A row shorter than the table says (which a
// driver should never give) reads its missing fields empty.
AlertsRecord alertsRecord(const QVariantList& row, const AlertsColumns& columns,
                          const QLocale& locale = QLocale());

// The connection string for a database's local path: the setting with "%1" standing for the
// path, or MDBTools' driver when the setting is empty.
inline constexpr auto kDefaultAlertsConnection = "DRIVER={MDBTools};DBQ=%1";
QString alertsConnectString(const QString& setting, const QString& localPath);

// Why a local path cannot stand in a connection string, in Italian; empty when it can. A ";"
// would end the path early and the rest would be read as more of the string (another file, or
// other options), and braces are the string's own quotes.
QString alertsPathFault(const QString& localPath);

// What a read of the table gave: the records in the table's order, or why it could not be read.
// An empty table reads fine with no records.
struct AlertsRead {
  bool ok = false;
  QList<AlertsRecord> records;
  QString problem;  // in Italian, the driver's own words following; empty when ok
};

// The alerts database of one window: its connection and the table "OpenPositions" read
// forward-only (the original's connection and recordset). Each window has its own.
class AlertsDatabase {
 public:
  virtual ~AlertsDatabase() = default;

  // Connects to the database file at `localPath` and reads the table once, as opening its
  // recordset does. False, with problem() saying why, when either fails; the database is then
  // closed. An open database is closed first.
  virtual bool open(const QString& localPath) = 0;
  // Closes the connection and opens it again with the same connection string and path.
  virtual bool reopen() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The connection string of the last open; empty before the first.
  virtual QString connectString() const = 0;
  // Reads the table anew, from its first record to its last. A closed database, a driver
  // error, a file that has gone or a table without the fields the scans read are failures.
  virtual AlertsRead read() = 0;
  // Why the last open failed, in Italian; empty after one that went.
  virtual QString problem() const = 0;
};

// The platform service: makes the alerts database of a window. `windowName` names the
// window's own connection.
class AlertsDatabases {
 public:
  virtual ~AlertsDatabases() = default;
  virtual std::unique_ptr<AlertsDatabase> make(const QString& windowName) = 0;
};

}  // namespace vendolin
