#include "platform/odbcalerts.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/settings.h"

namespace vendolin {
namespace {

const QString kSelect = QStringLiteral("SELECT * FROM OpenPositions");

// The driver's own words: the database's and the driver's texts, without repeats.
QString driverWords(const QSqlError& error) {
  QStringList parts;
  for (const QString& p : {error.driverText().trimmed(), error.databaseText().trimmed()})
    if (!p.isEmpty() && !parts.contains(p)) parts.append(p);
  return parts.join(QStringLiteral("; "));
}

QString withDriverWords(const QString& what, const QSqlError& error) {
  const QString words = driverWords(error);
  return words.isEmpty() ? what : what + QStringLiteral(" (") + words + u')';
}

class OdbcAlertsDatabase final : public AlertsDatabase {
 public:
  OdbcAlertsDatabase(const Settings& settings, QString connectionName)
      : settings_(settings), name_(std::move(connectionName)) {}
  ~OdbcAlertsDatabase() override { close(); }

  bool open(const QString& localPath) override {
    close();
    path_ = localPath;
    connectString_ = alertsConnectString(
        settings_.value(QString::fromLatin1(setting::kAlertsOdbcConnection)), localPath);
    return connect();
  }

  bool reopen() override {
    close();
    if (connectString_.isEmpty()) {
      problem_ = QStringLiteral("il database non è mai stato aperto");
      return false;
    }
    return connect();
  }

  void close() override {
    if (!QSqlDatabase::contains(name_)) return;
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

  bool isOpen() const override {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
  }

  QString connectString() const override { return connectString_; }
  QString problem() const override { return problem_; }

  AlertsRead read() override {
    AlertsRead r;
    if (!isOpen()) {
      r.problem = QStringLiteral("il database non è aperto");
      return r;
    }
    // The file read is the one named: one that has gone is no database any more, even while
    // the connection still holds it open.
    if (!QFileInfo(path_).isFile()) {
      r.problem = QStringLiteral("il file non esiste più");
      return r;
    }
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.exec(kSelect)) {
      r.problem = withDriverWords(QStringLiteral("la tabella OpenPositions non si può leggere"),
                                  query.lastError());
      return r;
    }
    const QSqlRecord fields = query.record();
    QStringList names;
    for (int i = 0; i < fields.count(); ++i) names.append(fields.fieldName(i));
    if (const QString fault = alertsTableFault(names); !fault.isEmpty()) {
      r.problem = fault;
      return r;
    }
    const AlertsColumns columns = alertsColumns(names);
    const QLocale locale;
    while (query.next()) {
      QVariantList row;
      row.reserve(fields.count());
      for (int i = 0; i < fields.count(); ++i) row.append(query.value(i));
      r.records.append(alertsRecord(row, columns, locale));
    }
    // A fetch that failed ends the loop as the last record does; only the error tells them apart.
    if (query.lastError().isValid()) {
      r.records.clear();
      r.problem =
          withDriverWords(QStringLiteral("la lettura della tabella OpenPositions si è interrotta"),
                          query.lastError());
      return r;
    }
    r.ok = true;
    return r;
  }

 private:
  bool connect() {
    problem_.clear();
    if (!QFileInfo(path_).isFile()) {
      problem_ = QStringLiteral("il file non esiste");
      return false;
    }
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
      if (!db.isValid()) {
        problem_ =
            QStringLiteral("il driver ODBC di Qt non è installato (pacchetto libqt6sql6-odbc)");
      } else {
        db.setDatabaseName(connectString_);
        if (!db.open())
          problem_ = withDriverWords(QStringLiteral("connessione al database non riuscita"),
                                     db.lastError());
      }
    }
    if (problem_.isEmpty()) {
      // Opening the table, as the recordset's open does: a file that is no alerts database
      // fails here.
      const AlertsRead first = read();
      if (!first.ok) problem_ = first.problem;
    }
    if (!problem_.isEmpty()) {
      close();
      return false;
    }
    return true;
  }

  const Settings& settings_;
  const QString name_;
  QString path_;
  QString connectString_;
  QString problem_;
};

}  // namespace

std::unique_ptr<AlertsDatabase> OdbcAlertsDatabases::make(const QString& windowName) {
  // Each database its own connection, even for two of one window.
  static int made = 0;
  return std::make_unique<OdbcAlertsDatabase>(
      settings_, QStringLiteral("alerts-%1-%2").arg(windowName).arg(++made));
}

}  // namespace vendolin
