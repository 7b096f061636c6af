#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace vendolin::test {

// The ODBC connection string of SQLite's driver, as the tests set `alerts/odbc_connection`.
inline constexpr auto kSqliteAlertsConnection = "DRIVER={SQLite3};Database=%1";

// A table "OpenPositions" shaped as TradeStation's (twenty fields: "System" and "symbol" named,
// the price at position 3 a REAL, the position text at position 19), in a SQLite file written
// through Qt's ODBC driver on a connection of its own, as another program would write it.
class AlertsTable {
 public:
  // Makes the file and the table (empty).
  explicit AlertsTable(QString path);
  ~AlertsTable();
  AlertsTable(const AlertsTable&) = delete;
  AlertsTable& operator=(const AlertsTable&) = delete;

  // Appends a record; a null QVariant makes a null field.
  void add(const QString& system, const QString& symbol, const QVariant& price,
           const QVariant& position);
  void setPosition(const QString& system, const QString& position);
  void clear();
  // The changes `changes` makes, committed together as one transaction.
  void inOneCommit(const std::function<void()>& changes);
  void drop();
  void create();

  const QString& path() const { return path_; }
  // What the last statement's driver said; empty when it went.
  QString lastError() const { return error_; }

 private:
  bool exec(const QString& sql, const QVariantList& values = {});
  QString path_;
  QString name_;
  QString error_;
  int next_ = 1;
};

// The field names of the table, in order.
QStringList alertsFieldNames();

}  // namespace vendolin::test
